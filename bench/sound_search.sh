#!/usr/bin/env bash
# What the sound search costs: a whole run over a take of about 1.1 GB with 24-bit stereo sound
# at 48 kHz in a chunk per frame (10,183 frames and chunks, as a camera writes them), from the
# page cache, against the same run with --no-sound, in 21 alternating pairs. The run with sound
# also writes the sound track. The take is kept between runs.
#
#   bench/sound_search.sh [BUILD_DIR]        (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
. bench/common.sh
tool="$build/tarnwick"

movie=$(prepare_movie sound_search.mov --frames 10183 --frame-bytes 96000 --junk-bytes 0 \
    --sound 48000:2:s24le)
echo "sound search: $movie, $(($(stat -c %s "$movie") / 1000000)) MB"

withSound=() without=() ratios=()
for pair in $(seq 1 21); do
    read -r run _ < <(measure "$tool" 1920 1080 25000 "$movie")
    read -r plain _ < <(measure "$tool" --no-sound 1920 1080 25000 "$movie")
    withSound+=("$run") without+=("$plain")
    ratios+=("$(awk -v r="$run" -v p="$plain" 'BEGIN { printf "%.3f", r / p }')")
done
echo "with sound median $(median "${withSound[@]}")s, --no-sound median $(median "${without[@]}")s"
echo "median run/--no-sound:     $(median "${ratios[@]}")"
