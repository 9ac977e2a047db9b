#!/usr/bin/env bash
# Runs the options window demonstration in a window on a private X server,
# its script going in as SDL2 events, and checks that its record is the
# approved one, that the screenshot of the display shows the frame (the
# title strip's amber and the client's dark blue where the layout puts
# them, within 8 of 255 a channel), and that the saved scheme is valid
# under our schema. Without the X tools it exits 77, which the test
# registration reads as skipped.
#
#     run_in_window.sh <rodadu_options_demo> <approved record> <scheme.xsd> <scratch folder>
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 <rodadu_options_demo> <approved record> <scheme.xsd> <scratch folder>" >&2
  exit 2
fi
demo=$(realpath "$1")
golden=$(realpath "$2")
schema=$(realpath "$3")
scratch=$(realpath -m "$4")

if [ -z "${OPTIONS_RUN_INNER:-}" ]; then
  for tool in Xvfb import convert xmllint; do
    command -v "$tool" >/dev/null || {
      echo "$tool is missing: bash scripts/setup.sh installs it" >&2
      exit 77
    }
  done
  rm -rf "$scratch"
  mkdir -p "$scratch"
  OPTIONS_RUN_INNER=1 exec bash "$(dirname "$0")/../../../../scripts/on_virtual_display.sh" "1280x720x24" bash "$0" "$@"
fi

"$demo" --window --out "$scratch" >"$scratch/record.txt" 2>"$scratch/errors.txt" || {
  echo "the demonstration failed:" >&2
  tail -20 "$scratch/errors.txt" >&2
  exit 1
}
diff -u "$golden" "$scratch/record.txt"

# A pixel of the screenshot as "r g b", 0 to 255.
pixel() {
  convert "$scratch/screenshot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
near() {
  local got=$1 want=$2 what=$3
  if ! awk -v g="$got" -v w="$want" 'BEGIN { split(g, a, " "); split(w, b, " ");
         for (i = 1; i <= 3; i++) { d = a[i] - b[i]; if (d < -8 || d > 8) exit 1 } }'; then
    echo "$what shows $got, not $want" >&2
    exit 1
  fi
}
# The title strip (0.85, 0.65, 0.2) and the client plate (0.11, 0.13, 0.2) over the clear colour.
near "$(pixel 370 62)" "207 160 50" "the title strip"
near "$(pixel 380 560)" "28 33 50" "the client"
near "$(pixel 100 100)" "24 32 48" "the screen beside the frame"
xmllint --noout --schema "$schema" "$scratch/scheme.xml"
rm -rf "$scratch"
