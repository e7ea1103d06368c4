#!/usr/bin/env bash
# Fails, naming the files, when a C++ file differs from what .clang-format
# makes of it. Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
format="${TAVRO_CLANG_FORMAT:-clang-format}"
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
bad=()
for f in "${files[@]}"; do
    [[ -f "$f" ]] || continue
    if ! "$format" --dry-run --Werror "$f" >/dev/null 2>&1; then
        bad+=("$f")
    fi
done
if ((${#bad[@]})); then
    printf 'not formatted: %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "${#files[@]} files formatted"
