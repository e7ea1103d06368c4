#!/usr/bin/env bash
# Copies the screenshots the documentation shows from a test run's output
# (build/test-output, written by the page's browser tests and the evening
# test) into docs/images, under the names the documents use. The images are
# committed; run this after a change that alters what the page looks like.
#
#   tools/copy_doc_images.sh [--run-tests] [BUILD-FOLDER]
#
# --run-tests runs the tests that take the screenshots first (a few minutes).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
run_tests=0
build="$root/build"
for arg in "$@"; do
    case "$arg" in
        --run-tests) run_tests=1 ;;
        -h | --help)
            sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        -*)
            echo "copy_doc_images: unknown option $arg" >&2
            exit 2
            ;;
        *) build="$(cd "$arg" && pwd)" ;;
    esac
done

# docs/images/<name>   <- test-output/<screenshot>   (the test that takes it)
images=(
    "tavro.png           page-playing.png              page.instrument-e2e"
    "look-lumen.png      page-lumen-zoom-1.png         page.instrument-e2e"
    "look-keypad.png     page-keypad-zoom-1.png        page.instrument-e2e"
    "look-glyph.png      page-glyph-zoom-1.png         page.instrument-e2e"
    "look-blocks.png     page-blocks-zoom-1.png        page.instrument-e2e"
    "compact-pattern.png page-lumen-zoom-0.5.png       page.instrument-e2e"
    "compact-mix.png     page-lumen-zoom-0.5-mix.png   page.instrument-e2e"
    "song.png            songs-lumen-wide.png          page.songs-e2e"
    "kit-menu.png        evening-08-kit-menu.png       e2e.evening"
)

output="$build/test-output"
if ((run_tests)); then
    tests=$(printf '%s\n' "${images[@]}" | awk '{print $3}' | sort -u | paste -sd '|')
    (cd "$build" && ctest --output-on-failure -R "^(${tests//./\\.})\$")
fi

missing=()
for entry in "${images[@]}"; do
    read -r _ shot test <<<"$entry"
    [[ -f "$output/$shot" ]] || missing+=("$shot (from $test)")
done
if ((${#missing[@]})); then
    echo "copy_doc_images: no such screenshot in $output:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    echo "run the tests that take them first (or pass --run-tests)" >&2
    exit 1
fi

mkdir -p "$root/docs/images"
for entry in "${images[@]}"; do
    read -r name shot _ <<<"$entry"
    cp "$output/$shot" "$root/docs/images/$name"
    echo "docs/images/$name <- $shot"
done
