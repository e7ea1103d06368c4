#!/usr/bin/env bash
# Configures (once) and builds the Release tree in build/. ccache, when
# installed, keeps rebuilds of unchanged sources (JUCE's above all) short.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -f build/CMakeCache.txt ]]; then
    launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
fi
cmake --build build --parallel "$(nproc)"
