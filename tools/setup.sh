#!/usr/bin/env bash
# Installs what Tavro needs to build and test on Debian 12, then the page's npm
# packages. Safe to rerun: it only installs what is missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config git
  juce-modules-source juce-tools
  libwebkit2gtk-4.0-dev libgtk-3-dev libasound2-dev libjack-jackd2-dev jackd2
  libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev
  zlib1g-dev libboost-dev libssl-dev python3-numpy
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick chromium python3-xlib
  clang-14 libclang-rt-14-dev clang-format zenity nlohmann-json3-dev ccache sox python3-mido
  lilv-utils jalv libqt5x11extras5 desktop-file-utils appstream dpkg-dev
  python3-jack-client python3-gi gir1.2-gtk-3.0 gir1.2-webkit2-4.0 gdb
  libsndfile1-dev libsoxr-dev libarchive-dev libsox-fmt-mp3
)

# Node.js and npm may come from a newer package that bundles npm; only ask
# Debian for them when the commands are missing.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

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

if [[ -f "$root/web/package-lock.json" ]]; then
  stamp="$root/web/node_modules/.tavro-lock"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$root/web/package-lock.json" "$stamp"; then
    (cd "$root/web" && npm ci --no-audit --no-fund)
    cp "$root/web/package-lock.json" "$stamp"
  fi
fi
