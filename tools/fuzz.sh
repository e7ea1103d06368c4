#!/usr/bin/env bash
# Runs one libFuzzer target for a while on a copy of its committed seeds.
#   tools/fuzz.sh <target> [seconds]      (default 600)
# Builds build-fuzz/ (clang-14, ASan + UBSan + libFuzzer) on first use. New
# inputs land in build-fuzz/corpus/<target>; copy the ones worth keeping (a
# crash's reproducer above all) into tests/fuzz/corpus/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: tools/fuzz.sh <target> [seconds]}
seconds=${2:-600}
if [[ ! -f build-fuzz/CMakeCache.txt ]]; then
    launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DTAVRO_FUZZ=ON -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
fi
cmake --build build-fuzz --parallel "$(nproc)" --target "$target"
corpus=build-fuzz/corpus/$target
mkdir -p "$corpus"
cp -n tests/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
dict=tests/fuzz/json.dict
case $target in
    state_reader_fuzz | document_fuzz | preset_document_fuzz | sound_document_fuzz) dict=tests/fuzz/xml.dict ;;
    midi_import_fuzz) dict=tests/fuzz/midi.dict ;;
    kit_bundle_fuzz) dict=tests/fuzz/zip.dict ;;
    sample_decoder_fuzz)
        dict=tests/fuzz/audio.dict
        export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/sample_decoder_fuzz.supp
        ;;
    midi_clock_fuzz) dict=tests/fuzz/midi_clock.dict ;;
esac
exec ./build-fuzz/fuzz/"$target" "$corpus" -dict="$dict" -max_total_time="$seconds" -max_len=100000 \
    -print_final_stats=1
