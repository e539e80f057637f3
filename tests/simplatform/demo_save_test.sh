#!/usr/bin/env bash
# The demo against the simulated platform with its clip:
#   demo_save_test.sh RUNNER SIMPLATFORM DEMO CLIP
# qovra-demo --save writes a file that ffprobe reads as H.264 in MPEG-TS,
# and the demo names that content from the stream's own tables. Skipped
# (77) where ffprobe or the clip is missing.
set -uo pipefail
runner=$1 server=$2 demo=$3 clip=$4

command -v ffprobe >/dev/null || { echo "no ffprobe"; exit 77; }
[ -s "$clip" ] || { echo "no clip at $clip"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$("$runner" "$server" --clip "$clip" -- "$demo" --save "$work/live.ts" 2>&1) || { echo "$out"; exit 1; }
grep -q '^stream: MPEG-TS, H.264 video' <<<"$out" || { echo "demo did not name the stream: $out"; exit 1; }
[ -s "$work/live.ts" ] || { echo "nothing saved: $out"; exit 1; }
probe=$(ffprobe -v error -show_entries format=format_name:stream=codec_name,width,height -of default=nw=1 \
        "$work/live.ts" 2>&1) || { echo "ffprobe refused the saved file: $probe"; exit 1; }
for want in format_name=mpegts codec_name=h264 width=320 height=240; do
  grep -qx "$want" <<<"$probe" || { echo "ffprobe: no $want in: $probe"; exit 1; }
done

# The filler is not video, and the demo claims none.
out=$("$runner" "$server" --no-clip -- "$demo" 2>&1) || { echo "$out"; exit 1; }
grep -q '^simulated platform: .*video filler' <<<"$out" || { echo "no filler line: $out"; exit 1; }
grep -q '^stream: TS packets with no program association table' <<<"$out" || { echo "filler named: $out"; exit 1; }
if grep -q 'H.264' <<<"$out"; then
  echo "H.264 claimed for filler: $out"
  exit 1
fi
exit 0
