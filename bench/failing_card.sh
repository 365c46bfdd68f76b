#!/usr/bin/env bash
# Failing cards, served by the tests' failing medium (a FUSE file system answering EIO where told,
# each failed read taking as long as a card's retries): for each layout, our run's wall time,
# failed reads, frames and the bytes it reported unreadable, beside `ddrescue -n` on the same card
# in the same run, and how many 4 KiB pieces ddrescue read that our run did not. Each run is cut
# off after 200 s. Needs root, /dev/fuse, fusermount3, Debian's python3 with fusepy, and ddrescue
# (Debian package gddrescue). A row whose name holds "-s" makes a self-contained movie; its
# frames are those of the reference movie's row before it.
#
#   bench/failing_card.sh [BUILD_DIR [ROWS]]   (default: build-bench; ROWS: a grep pattern that
#                                               picks the rows to run by name, default all)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
rows=${2:-}
tool=$(realpath "$build/tarnwick")

if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/fuse ] || ! command -v fusermount3 > /dev/null ||
   ! /usr/bin/python3 -c "import fusepy" 2> /dev/null || ! command -v ddrescue > /dev/null; then
  echo "failing card: skipped, needs root, /dev/fuse, fusermount3, python3-fusepy and ddrescue"
  exit 0
fi

work=$(mktemp -d)
server=
# A server whose client was cut off by the timeout in the middle of a read may miss the unmount:
# it is given a few seconds, then ended.
unmount() {
  mountpoint -q "$work/card" && fusermount3 -u "$work/card"
  if [ -n "$server" ]; then
    for _ in $(seq 50); do kill -0 "$server" 2> /dev/null || break; sleep 0.1; done
    kill "$server" 2> /dev/null || true
    wait "$server" 2> /dev/null || true
  fi
  server=
}
trap 'unmount; rm -rf "$work"' EXIT
mkdir "$work/backing" "$work/card"
mb=1000000
mib=$((1024 * 1024))

# mount DELAY LOG BAD...: serves the backing folder, each BAD a BEGIN-END range of card.mov.
mount_card() {
  local delay=$1 log=$2
  shift 2
  local bad=()
  for range in "$@"; do bad+=(--bad "card.mov:$range"); done
  : > "$log"
  /usr/bin/python3 tests/support/failing_media.py "$work/backing" "$work/card" "${bad[@]}" \
    --log "$log" --delay "$delay" &
  server=$!
  for _ in $(seq 100); do mountpoint -q "$work/card" && break; sleep 0.1; done
}

seconds_since() {
  awk -v start="$1" -v now="$(date +%s.%N)" 'BEGIN { printf "%.2f", now - start }'
}

# The 4 KiB pieces ddrescue finished ("+" in its map file) that no good read of ours covered.
missed_pieces() {
  /usr/bin/python3 - "$1" "$2" << 'EOF'
import sys
piece = 4096
ours = []
for line in open(sys.argv[1]):
    state, offset, size = line.split()
    if state == "ok":
        ours.append((int(offset), int(offset) + int(size)))
ours.sort()
merged = []
for begin, end in ours:
    if merged and begin <= merged[-1][1]:
        merged[-1][1] = max(merged[-1][1], end)
    else:
        merged.append([begin, end])
def covered(begin, end):
    lo, hi = 0, len(merged)
    while lo < hi:
        mid = (lo + hi) // 2
        if merged[mid][1] <= begin:
            lo = mid + 1
        else:
            hi = mid
    return lo < len(merged) and merged[lo][0] <= begin and end <= merged[lo][1]
missed = 0
lines = [line.split() for line in open(sys.argv[2]) if not line.startswith("#")]
for parts in lines[1:]:  # the first line is ddrescue's own state
    if len(parts) != 3 or parts[2] != "+":
        continue
    begin, end = int(parts[0], 0), int(parts[0], 0) + int(parts[1], 0)
    first = (begin + piece - 1) // piece * piece
    for at in range(first, end - piece + 1, piece):
        missed += 0 if covered(at, at + piece) else 1
print(missed)
EOF
}

# The bytes ddrescue's map file does not mark finished.
not_rescued() {
  /usr/bin/python3 - "$1" << 'EOF'
import sys
total = 0
lines = [line.split() for line in open(sys.argv[1]) if not line.startswith("#")]
for parts in lines[1:]:  # the first line is ddrescue's own state
    if len(parts) == 3 and parts[2] != "+":
        total += int(parts[1], 0)
print(total)
EOF
}

# layout NAME DELAY BAD...: our run, then ddrescue -n, each on a freshly mounted card.
layout() {
  local name=$1 delay=$2
  shift 2
  if [ -n "$rows" ] && ! grep -q -e "$rows" <<< "$name"; then return; fi
  local options=()
  [[ $name != *-s* ]] || options=(--self-contained)
  mount_card "$delay" "$work/ours.log" "$@"
  local start
  start=$(date +%s.%N)
  (cd "$work/card" && timeout 200 "$tool" "${options[@]}" 1920 1080 25000 card.mov 2> /dev/null) \
    > "$work/ours.out" || true
  local ours
  ours=$(seconds_since "$start")
  unmount
  rm -f "$work/backing/card-new.mov"
  mount_card "$delay" "$work/ddrescue.log" "$@"
  rm -f "$work/image" "$work/map"
  start=$(date +%s.%N)
  timeout 200 ddrescue -n -q "$work/card/card.mov" "$work/image" "$work/map" || true
  local theirs
  theirs=$(seconds_since "$start")
  unmount
  local frames reported
  frames=$(sed -n 's/^ProcessQT extracted: \([0-9]*\) frames$/\1/p' "$work/ours.out")
  reported=$(sed -n 's/^ERROR:  Could not read \([0-9]*\) bytes.*/\1/p' "$work/ours.out")
  echo "$name (${delay}s per failed read)"
  echo "  tarnwick:    ${ours}s, $(grep -c '^EIO' "$work/ours.log" || true) failed reads," \
       "${frames:-0} frames, ${reported:-0} bytes reported unreadable"
  echo "  ddrescue -n: ${theirs}s, $(grep -c '^EIO' "$work/ddrescue.log" || true) failed reads," \
       "$(not_rescued "$work/map") bytes not rescued"
  echo "  pieces ddrescue read that tarnwick did not: $(missed_pieces "$work/ours.log" "$work/map")"
}

# movie NAME FRAMES FRAME_BYTES [SIZE]: the card's movie, frames back to back, then a hole to SIZE.
movie() {
  "$build/tools/make_damaged_movie" "$work/backing/card.mov" --frames "$2" --frame-bytes "$3" \
    --junk-bytes 0 > /dev/null
  [ -z "${4:-}" ] || truncate -s "$4" "$work/backing/card.mov"
}

movie small 4000 1024
layout "two bad sectors 64 KiB apart, 4,000 frames of 1 KiB" 0.02 \
  1003520-1003524 1069056-1069060
sectors=()
for i in $(seq 0 30); do
  at=$((mib + i * 65536))
  sectors+=("$at-$((at + 4))")
done
layout "31 bad sectors 64 KiB apart over 2 MB" 0.02 "${sectors[@]}"
isolated=()
for i in 0 1 2 3 4 5; do
  at=$((200000 + i * 600000))
  isolated+=("$at-$((at + 4))")
done
layout "six isolated bad sectors" 0.2 "${isolated[@]}"

movie island 400 409600 $((1040 * mb))
layout "bad 100-134 MB and 160 MB-end of 1.04 GB" 0.02 \
  $((100 * mb))-$((134 * mb)) $((160 * mb))-$((1040 * mb))

layout "bad 100-134 MB and 160 MB-end of 1.04 GB, self-contained (-s)" 0.02 \
  $((100 * mb))-$((134 * mb)) $((160 * mb))-$((1040 * mb))

movie dead 300 409600 $((1024 * mib))
layout "dead 1 GiB card, every read after 100 MB fails" 0.02 $((100 * mb))-$((1024 * mib))

movie dead 300 409600 $((8 * 1024 * mib))
layout "dead 8 GiB card, every read after 100 MB fails" 0.02 $((100 * mb))-$((8 * 1024 * mib))
