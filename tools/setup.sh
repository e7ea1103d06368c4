#!/usr/bin/env bash
# Installs what Tavro needs on Debian 12. Safe to rerun: it only installs
# what is missing.
#
#   tools/setup.sh            everything: building, running, the tests and the
#                             developer probes, then the page's npm packages
#                             (./test)
#   tools/setup.sh --program  only what building and running the program need
#                             (./run): the page is built already, in resources/
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

program_only=0
case "${1:-}" in
    "") ;;
    --program) program_only=1 ;;
    *)
        echo "usage: tools/setup.sh [--program]" >&2
        exit 2
        ;;
esac

# Building the program, its plug-ins and tavro-render, and packaging them
# (cpack needs dpkg-shlibdeps and file).
build_packages=(
    build-essential cmake pkg-config patch ccache dpkg-dev file
    juce-modules-source juce-tools
    libwebkit2gtk-4.0-dev libgtk-3-dev libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev libssl-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev
    zlib1g-dev libboost-dev nlohmann-json3-dev
    libsndfile1-dev libsoxr-dev libarchive-dev
)

# Running it: a JACK server, the system's file dialogs, and xdg-open for a
# release page.
run_packages=(
    jackd2 zenity xdg-utils
)

# The test suites of ./test: GoogleTest and Google Benchmark, the source
# checks, the page in headless Chromium, the program under Xvfb, the plug-ins
# in LV2 hosts (jalv, a GTK 2 host of the tests' own on lilv and suil) and
# in Ardour, the Debian package's validators, JACK clients and sound tools.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev git clang-format
    xvfb xdotool x11-utils imagemagick chromium python3-xlib
    python3-numpy python3-mido python3-jack-client sox libsox-fmt-mp3
    lilv-utils jalv libqt5x11extras5 desktop-file-utils appstream jack-midi-clock
    ardour libgtk2.0-dev liblilv-dev libsuil-dev
)

# Developer probes beside the tests: the fuzzers (clang with libFuzzer), the
# soak's stack dumps (gdb), the page-memory probe's own WebKitGTK view.
probe_packages=(
    clang-14 libclang-rt-14-dev gdb
    python3-gi gir1.2-gtk-3.0 gir1.2-webkit2-4.0
)

packages=("${build_packages[@]}" "${run_packages[@]}")
if ((!program_only)); then
    packages+=("${test_packages[@]}" "${probe_packages[@]}")
    # Node.js and npm build the page and run its tests. They may come from a
    # newer package that bundles npm; only ask Debian for them when the
    # commands are missing.
    command -v node >/dev/null 2>&1 || packages+=(nodejs)
    command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    if [[ $(id -u) -eq 0 ]]; then sudo_cmd=(); else sudo_cmd=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ((!program_only)) && [[ -f "$root/web/package-lock.json" ]]; then
    stamp="$root/web/node_modules/.tavro-lock"
    if [[ ! -f "$stamp" ]] || ! cmp -s "$root/web/package-lock.json" "$stamp"; then
        (cd "$root/web" && npm ci --no-audit --no-fund)
        cp "$root/web/package-lock.json" "$stamp"
    fi
fi
