#!/usr/bin/env bash
# The self-contained movie (--self-contained): a whole run over the damaged movie of about 1.5 GB
# of whole_run.sh against `cp` of the same file into the same folder, in five alternating pairs
# with the page cache warm, each writing a new file that is removed again before the next; the
# copy with its data forced to the disk is timed too, since the tool syncs its movie before it
# takes its name. Then the peak resident memory of runs over frames of 64 MiB and over one
# million frames. The damaged movies are kept between runs.
#
#   bench/self_contained.sh [BUILD_DIR]   (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
. bench/common.sh
tool="$build/tarnwick"

movie=$(whole_run_movie)
folder=$(dirname "$movie")
output="$folder/whole_run-new.mov"
copy="$folder/whole_run-copy.mov"
echo "self-contained whole run: $movie, $(($(stat -c %s "$movie") / 1000000)) MB"

runs=() cps=() synced=() ratios=() peak=0
for pair in 1 2 3 4 5; do
    rm -f "$output" "$copy"
    read -r run rss < <(measure "$tool" --self-contained 1920 1080 25000 "$movie")
    rm -f "$output"
    read -r cp _ < <(measure cp "$movie" "$copy")
    rm -f "$copy"
    read -r cpsync _ < <(measure sh -c 'cp "$1" "$2" && sync "$2"' cp "$movie" "$copy")
    rm -f "$copy"
    runs+=("$run") cps+=("$cp") synced+=("$cpsync")
    ratios+=("$(awk -v r="$run" -v c="$cp" 'BEGIN { printf "%.3f", r / c }')")
    peak=$((rss > peak ? rss : peak))
    echo "  pair $pair: tarnwick -s ${run}s  cp ${cp}s  cp and sync ${cpsync}s  peak ${rss} KiB"
done
run=$(median "${runs[@]}")
echo "tarnwick -s median ${run}s, cp median $(median "${cps[@]}")s," \
     "cp and sync median $(median "${synced[@]}")s"
echo "median run/cp:             $(median "${ratios[@]}")"
echo "run/(cp and sync):         $(awk -v r="$run" -v c="$(median "${synced[@]}")" 'BEGIN { printf "%.3f", r / c }')"
echo "peak resident memory:      $((peak / 1024)) MiB ($peak KiB)"

large=$(prepare_movie large_frames.mov --frames 8 --frame-bytes 67108864 --junk-bytes 1000)
read -r seconds rss < <(measure "$tool" -s 1920 1080 25000 "$large")
rm -f "${large%.mov}-new.mov"
echo "frames of 64 MiB (8): ${seconds}s, peak resident memory $((rss / 1024)) MiB ($rss KiB)"

many=$(per_frame_movie)
read -r seconds rss < <(measure "$tool" -s 1920 1080 25000 "$many")
rm -f "${many%.mov}-new.mov"
echo "one million frames: ${seconds}s, peak resident memory $((rss / 1024)) MiB ($rss KiB)"
