#!/usr/bin/env bash
# A take longer than one movie holds: 2,200,000 small frames at 59.94 fps, whose media duration
# (1001 units of 1/60000 s a frame, 32 bits) is full after 2,145,338 frames, about 9.9 hours. The
# run places what fits, names the frames left out in one ERROR line and exits with 1; ffprobe
# counts the packets of the stored movie. The source is kept between runs.
#
#   bench/full_movie.sh [BUILD_DIR]        (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
. bench/common.sh
tool="$build/tarnwick"

frames=2200000
movie=$(prepare_movie full_movie.mov --frames $frames --frame-bytes 36 --junk-bytes 0)
echo "full movie: $movie, $frames frames, $(($(stat -c %s "$movie") / 1000000)) MB"

console="$build/bench-data/full_movie.console"
start=$(date +%s.%N)
status=0
"$tool" 1920 1080 59940 "$movie" > "$console" || status=$?
end=$(date +%s.%N)
echo "run $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')s, exit status $status"
grep '^ERROR:' "$console" || echo "no ERROR line"
tail -n 1 "$console"
packets=$(ffprobe -v error -enable_drefs 1 -select_streams v:0 -count_packets \
    -show_entries stream=nb_read_packets -of csv=p=0 "${movie%.mov}-new.mov")
echo "packets in the movie (ffprobe): $packets"
