#!/bin/sh
# Runs the widget demonstration on the GL and on the reference device and
# counts, for every picture, the pixels that differ by more than 2 % in a
# channel (ImageMagick's absolute error count). Each picture must differ in
# under 0.5 % of its pixels.
#
#     compare_widget_frames.sh <rodadu_widget_demo> <scratch folder>
set -eu
demo=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
"$demo" --device gl --out "$scratch/gl" > "$scratch/gl.log"
"$demo" --device reference --out "$scratch/reference" > "$scratch/reference.log"
status=0
count=0
for gl in "$scratch"/gl/frame_*.png; do
  name=$(basename "$gl")
  ref="$scratch/reference/$name"
  if [ ! -f "$ref" ]; then
    echo "$name: no reference picture"
    status=1
    continue
  fi
  size=$(identify -format '%w %h' "$gl")
  pixels=$(echo "$size" | awk '{ print $1 * $2 }')
  # compare exits 1 when the pictures differ at all; the count is on stderr.
  differing=$(compare -metric AE -fuzz 2% "$gl" "$ref" null: 2>&1 || true)
  limit=$(awk -v p="$pixels" 'BEGIN { print int(p * 0.005) }')
  echo "$name: $differing of $pixels pixels differ (limit under $limit)"
  if ! awk -v d="$differing" -v l="$limit" 'BEGIN { exit !(d + 0 < l + 0 && d ~ /^[0-9.e+]+$/) }'; then
    status=1
  fi
  count=$((count + 1))
done
if [ "$count" -eq 0 ]; then
  echo "no pictures were written"
  status=1
fi
[ "$status" -eq 0 ] && rm -rf "$scratch"
exit $status
