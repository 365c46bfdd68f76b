#!/usr/bin/env bash
# Runs every test: the native suite, a clang build of everything, the native suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets, and the Windows suite under
# wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_dependencies.sh
jobs=$(nproc)

echo "== native"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== clang: everything, tests and benchmarks included, builds with -Werror"
# Its own folder, kept between runs, so that only what changed is compiled again. The suite ran
# above as g++ built it; here a quick part of it runs once more as clang built it: the frame scan,
# the command line, the repair job and the movie writer, and the built tool's answers.
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=ON \
  >/dev/null
cmake --build build-clang -j"$jobs"
ctest --test-dir build-clang --output-on-failure -j"$jobs" --no-tests=error \
  -R '^(bitstream_tests\.|ParseCommandLine|ParseLenientNumber|MakeOutputPath|SetFrameRate|RepairJob|RepairReport|SoundFormat|Layouts/SoundSearchTest|QuickTimeMovieTest|StoredMovie|CommandLineRun)'

echo "== native under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== fuzzing (clang, libFuzzer): each target for 30 s from a scratch copy of its seeds"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
fuzz_scratch=$(mktemp -d)
trap 'rm -rf "$fuzz_scratch"' EXIT
for target in build-fuzz/fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus="$fuzz_scratch/$name"
  cp -r "fuzz/corpus/${name#fuzz_}" "$corpus"
  echo "-- $name"
  # A crash, a failed check or a leak ends the run with a nonzero status, and so the script.
  TMPDIR="$fuzz_scratch" "$target" -max_total_time=30 -print_final_stats=1 \
    -artifact_prefix="$fuzz_scratch/$name-" "$corpus" 2>"$fuzz_scratch/$name.log" || {
    tail -n 60 "$fuzz_scratch/$name.log"
    echo "$name failed; the input that shows it is copied to build-fuzz/" >&2
    cp "$fuzz_scratch/$name"-* build-fuzz/ 2>/dev/null || true
    exit 1
  }
  grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units)" "$fuzz_scratch/$name.log" || true
done

echo "== Windows (under wine)"
# Configuring finds out, by running one, whether this machine runs 32-bit x86 programs, and says so.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake |
  sed -n 's/^-- Windows suite: /Windows suite: /p'
cmake --build build-win -j"$jobs"
windows_log="$fuzz_scratch/windows-ctest.log"
ctest --test-dir build-win --output-on-failure -j"$jobs" | tee "$windows_log"

echo "== summary"
echo "Every test that ran passed."
windows_details=build-win/Testing/Temporary/LastTest.log
not_run=$(grep -c '(Skipped)$' "$windows_log" || true)
if [ "$not_run" -gt 0 ]; then
  why=$(sed -n 's/^Skipped: //p' "$windows_details" | head -n 1)
  echo "Windows: $not_run tests did not run: ${why:-see $windows_details}"
fi
# Wine hangs and crashes that the watchdog (tests/windows/wine_watchdog.sh) ended before it tried
# again: facts about this machine, said so that they are seen.
watchdog=$(sed -n 's/^Watchdog: /  /p' "$windows_details")
if [ -n "$watchdog" ]; then
  echo "Windows: the watchdog stepped in $(echo "$watchdog" | wc -l) times:"
  echo "$watchdog"
fi
