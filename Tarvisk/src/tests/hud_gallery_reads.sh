#!/bin/sh
# The screens drawn through their HUDs, read by an OCR engine none of us wrote: each must say what its HUD hands
# its movie (the lobby its name, slots, classes and buttons; the results, pause, race end and waiting screens
# their lines).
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
check() {
    name=$1
    shift
    # Enlarged and made grey first, once cut at half brightness and once inverted: the OCR engine reads dark
    # words on light ground best.
    convert "$gallery/$name.png" -resize 300% -colorspace Gray -threshold 50% "$gallery/${name}_cut.png"
    convert "$gallery/$name.png" -resize 300% -colorspace Gray -negate "$gallery/${name}_inverted.png"
    tesseract "$gallery/${name}_cut.png" "$gallery/${name}_cut" --psm 11 >/dev/null 2>&1
    tesseract "$gallery/${name}_inverted.png" "$gallery/${name}_inverted" --psm 11 >/dev/null 2>&1
    cat "$gallery/${name}_cut.txt" "$gallery/${name}_inverted.txt" >"$gallery/$name.txt"
    for words in "$@"; do
        if grep -qi "$words" "$gallery/$name.txt"; then
            echo "$name: reads \"$words\""
        else
            echo "$name: \"$words\" not read; it read:"
            cat "$gallery/$name.txt"
            status=1
        fi
    done
}
check lobby "Ridge run" "Vel" "Driver" "Shooter" "open" "Ready" "Leave"
check results "RESULTS" "Continue" "Next race in 10"
check pause "PAUSED" "Continue"
check race_end "Place 2" "1:02.34"
check waiting "Waiting for players"
exit $status
