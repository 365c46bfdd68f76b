#!/usr/bin/env bash
# The whole run of this build against another build of the tool (an earlier commit built into a
# folder of its own) on bench's 1.5 GB take, from the page cache: PAIRS runs of each, alternating,
# the first of each pair changing sides so that neither always runs second. Prints both medians
# and the median of the pairs' ratios (this build ÷ the other). Machines shared with other work
# swing the ratio from round to round: run several rounds.
#
#   bench/compare_builds.sh OTHER_BUILD_DIR [PAIRS] [BUILD_DIR]   (default: 101, build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
other=$1
pairs=${2:-101}
build=${3:-build-bench}
. bench/common.sh

movie=$(whole_run_movie)
# One run of the tool of build folder $1 over the take; prints its seconds.
run_of() {
    local seconds
    read -r seconds _ < <(measure "$1/tarnwick" 1920 1080 25000 "$movie")
    echo "$seconds"
}

ours=() others=() ratios=()
for ((pair = 1; pair <= pairs; pair++)); do
    if ((pair % 2)); then
        mine=$(run_of "$build") theirs=$(run_of "$other")
    else
        theirs=$(run_of "$other") mine=$(run_of "$build")
    fi
    ours+=("$mine") others+=("$theirs")
    ratios+=("$(awk -v a="$mine" -v b="$theirs" 'BEGIN { printf "%.4f", a / b }')")
done
echo "this build median $(median "${ours[@]}")s, $other median $(median "${others[@]}")s"
echo "median ratio of $pairs pairs: $(median "${ratios[@]}")"
