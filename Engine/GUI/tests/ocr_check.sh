# The OCR check the screen galleries share, sourced by their scripts: check <picture name> <words>... reads
# $gallery/<name>.png and sets status=1 for each of the words it does not find.
# The OCR engine and ImageMagick run one thread a picture: the OCR engine's OpenMP team, one thread a core, waits
# spinning for threads a busy machine does not run (one picture took 98 s and 20 processor-seconds instead of 0.2 s).
export OMP_THREAD_LIMIT=1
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
