#!/usr/bin/env bash
# A dead card: a source of 1 GiB whose every read after its first MiB fails, served by the tests'
# failing medium (a FUSE file system answering EIO). The run must end in bounded time: wall time,
# the reads the file system was asked for and how many failed, and the tool's last lines.
# Needs root, /dev/fuse, fusermount3 and Debian's python3 with fusepy.
#
#   bench/failing_card.sh [BUILD_DIR]        (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
. bench/common.sh
tool=$(realpath "$build/tarnwick")

if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/fuse ] || ! command -v fusermount3 > /dev/null ||
   ! /usr/bin/python3 -c "import fusepy" 2> /dev/null; then
  echo "failing card: skipped, needs root, /dev/fuse, fusermount3 and python3-fusepy"
  exit 0
fi

work=$(mktemp -d)
server=
finish() {
  mountpoint -q "$work/card" && fusermount3 -u "$work/card"
  [ -n "$server" ] && wait "$server" 2> /dev/null
  rm -rf "$work"
}
trap finish EXIT
mkdir "$work/backing" "$work/card"
size=$((1024 * 1024 * 1024))
mib=$((1024 * 1024))
# Frames in the first MiB and beyond it; the rest of the GiB is a hole.
"$build/tools/make_damaged_movie" "$work/backing/card.mov" --frames 64 --frame-bytes 32768 \
  --junk-bytes 0 > /dev/null
truncate -s $size "$work/backing/card.mov"
/usr/bin/python3 tests/support/failing_media.py "$work/backing" "$work/card" \
  --bad "card.mov:$mib-$size" --log "$work/reads.log" &
server=$!
for _ in $(seq 100); do mountpoint -q "$work/card" && break; sleep 0.1; done

read -r seconds _ < <(measure "$tool" 1920 1080 25000 "$work/card/card.mov")
reads=$(wc -l < "$work/reads.log")
failed=$(grep -c '^EIO' "$work/reads.log" || true)
(cd "$work/card" && "$tool" 1920 1080 25000 card.mov | tail -2 | sed 's/^/  /') || true
echo "failing card: 1 GiB, every read after the first MiB fails"
echo "  run ${seconds}s, $reads reads asked of the file system, $failed of them failed"
