#!/bin/sh
# The screen gallery checked by tools none of us wrote: an OCR engine reads the GL device's pictures of the start
# screen, the menu and the loading screen, which must say what their movies say, and ImageMagick's compare bounds
# how far each screen on the GL device lies from the same screen on the reference device.
# Usage: gallery_reads.sh <GUITests>. Skips (77) without tesseract or ImageMagick.
set -u
command -v tesseract >/dev/null 2>&1 || { echo "no tesseract: skipped"; exit 77; }
command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
gallery=$(mktemp -d /tmp/movie_gallery_XXXXXX)
trap 'rm -rf "$gallery"' EXIT
TARVISK_GALLERY_DIR="$gallery" "$1" --gtest_filter='*ScaleformGalleryTest*' >"$gallery/run.log" 2>&1 || {
    cat "$gallery/run.log"
    exit 1
}
status=0
. "$(dirname "$0")/ocr_check.sh"
# One line of a screen, cut out at its place (WxH+X+Y) and read as a single line: on the lit button the words
# stand on their dark plate inside the light frame, which the whole-screen reading takes for one block.
check_line() {
    name=$1
    place=$2
    words=$3
    convert "$gallery/$name.png" -crop "$place" +repage -resize 300% -colorspace Gray -negate "$gallery/${name}_line_cut.png"
    tesseract "$gallery/${name}_line_cut.png" "$gallery/${name}_line" --psm 7 >/dev/null 2>&1
    if grep -qi "$words" "$gallery/${name}_line.txt"; then
        echo "$name: reads \"$words\" at $place"
    else
        echo "$name: \"$words\" not read at $place; it read:"
        cat "$gallery/${name}_line.txt"
        status=1
    fi
}
check KRV_MAIN "TARVISK" "Press Start"
check frontend_menu "MAIN MENU" "Find Games" "Exit"
check_line frontend_menu 180x24+230+101 "Host Game"
check loading_hud "LOADING"
# At most 2% of the pixels differ by more than a tenth of the range (edges of glyphs and frames rounded apart).
bound=$((640 * 360 / 50))
for gl in "$gallery"/*.png; do
    case "$gl" in *_reference.png | *_cut.png | *_inverted.png) continue ;; esac
    reference="${gl%.png}_reference.png"
    [ -f "$reference" ] || { echo "$(basename "$gl"): no reference picture"; status=1; continue; }
    differing=$(compare -metric AE -fuzz 10% "$gl" "$reference" null: 2>&1 | cut -d' ' -f1)
    case "${differing%.*}" in '' | *[!0-9]*)
        echo "$(basename "$gl"): compare gave no count: $differing"
        status=1
        continue
        ;;
    esac
    if [ "${differing%.*}" -gt "$bound" ]; then
        echo "$(basename "$gl"): $differing pixels differ from the reference device (at most $bound)"
        status=1
    else
        echo "$(basename "$gl"): $differing pixels differ from the reference device"
    fi
done
exit $status
