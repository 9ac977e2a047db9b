#!/bin/sh
# The screens drawn through their HUDs, read by an OCR engine none of us wrote: each must say what its HUD hands
# its movie (the lobby its name, slots, classes and buttons; the results their racers, times and points; the pause,
# race end and waiting screens their lines; the shooter its reload, while its lock frame is checked by pixel, the
# small red lock line reading too poorly).
# Usage: hud_gallery_reads.sh <TarviskLibTests>. Skips (77) without tesseract or ImageMagick.
set -u
command -v tesseract >/dev/null 2>&1 || { echo "no tesseract: skipped"; exit 77; }
command -v convert >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
gallery=$(mktemp -d /tmp/hud_gallery_XXXXXX)
trap 'rm -rf "$gallery"' EXIT
TARVISK_GALLERY_DIR="$gallery" "$1" --gtest_filter='HUDScreenGalleryTest.*' >"$gallery/run.log" 2>&1 || {
    cat "$gallery/run.log"
    exit 1
}
status=0
. "$(dirname "$0")/../../../Engine/GUI/tests/ocr_check.sh"
check lobby "Ridge run" "Vel" "Driver" "Shooter" "open" "Ready" "Leave"
check results "RESULTS" "Continue" "Next race in 10" "Vel" "Ruska" "Marlo" "01:02:34" "01:03:50" "01:10:02" "3 pts"
check pause "PAUSED" "Continue"
check race_end "Place 2" "1:02.34"
check waiting "Waiting for players"
check shooter_lock "RELOAD 45"
exit $status
