#!/usr/bin/env bash
# Every benchmark: builds the tool and the benchmarks into build-bench/, then runs the frame
# search's micro-benchmarks, its finders on blocks just read, the whole run, the per-frame run,
# the self-contained movie, a take longer than a movie holds, the sound search and the run on a
# dead card.
#
#   bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
bash scripts/install_dependencies.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=ON -DTARNWICK_TESTS=OFF > /dev/null
cmake --build "$build" -j2 > /dev/null

"$build/bench/frame_search_bench" --benchmark_counters_tabular=true
. bench/common.sh
"$build/bench/search_after_read" "$(whole_run_movie)"
bash bench/whole_run.sh "$build"
bash bench/per_frame.sh "$build"
bash bench/self_contained.sh "$build"
bash bench/full_movie.sh "$build"
bash bench/sound_search.sh "$build"
bash bench/failing_card.sh "$build"
