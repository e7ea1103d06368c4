#!/usr/bin/env bash
# Configures (once) and builds the Release tree in build/. ccache, when
# installed, keeps rebuilds of unchanged sources (JUCE's above all) short.
#
#   tools/build.sh            everything: the product, the tests, the
#                             benchmarks and the developer tools (./test)
#   tools/build.sh --program  the product only (./run): the program, the LV2
#                             and VST3 plug-ins and tavro-render, all that the
#                             Debian package holds; a tree configured by it
#                             needs no test packages
set -euo pipefail
cd "$(dirname "$0")/.."

program_only=0
case "${1:-}" in
    "") ;;
    --program) program_only=1 ;;
    *)
        echo "usage: tools/build.sh [--program]" >&2
        exit 2
        ;;
esac

if ((program_only)); then tests=OFF; else tests=ON; fi
if [[ ! -f build/CMakeCache.txt ]]; then
    launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTAVRO_TESTS="$tests" "${launcher[@]}"
elif ((!program_only)) && grep -q '^TAVRO_TESTS:BOOL=OFF$' build/CMakeCache.txt; then
    # A tree ./run configured: the tests come in now.
    cmake -S . -B build -DTAVRO_TESTS=ON
fi

if ((program_only)); then
    cmake --build build --parallel "$(nproc)" --target Tavro_Standalone Tavro_LV2 Tavro_VST3 tavro-render
else
    cmake --build build --parallel "$(nproc)"
fi
