#!/usr/bin/env bash
# Installs the Debian packages the build needs. As root it runs apt-get; otherwise it prints the
# command for someone who may. Usage: deps.sh [--armhf]
set -euo pipefail
# lame: the sound tests encode their MP3 streams with it at build time.
pkgs=(cmake make g++ pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
      libgif-dev libjpeg-dev libfreetype-dev libmad0-dev libpng-dev libpixman-1-dev clang-format
      clang libclang-rt-14-dev libmodbus-dev fonts-dejavu-core iproute2 linux-libc-dev python3 lame
      chromium chromium-driver python3-selenium unifont stress-ng)
arch=()
if [[ "${1:-}" == "--armhf" ]]; then
  pkgs+=(g++-arm-linux-gnueabihf qemu-user)
  # The target's own run-time libraries, so qemu runs the programs with one consistent C library.
  arch=(libgif-dev:armhf libjpeg-dev:armhf libpng-dev:armhf libfreetype-dev:armhf libmad0:armhf
        libstdc++6:armhf libasan8:armhf libubsan1:armhf)
fi
missing=()
for p in "${pkgs[@]}" "${arch[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages. Run as root:"
    [[ ${#arch[@]} -gt 0 ]] && echo "  dpkg --add-architecture armhf"
    echo "  apt-get update && apt-get install -y ${missing[*]}"
    exit 1
  fi
  [[ ${#arch[@]} -gt 0 ]] && dpkg --add-architecture armhf
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [[ ${#arch[@]} -gt 0 ]]; then
  # libmad0-dev cannot be installed for both architectures, and mad.h differs between them (its
  # fixed-point macros and type sizes), so the armhf header comes from the armhf package unpacked
  # into build/deps/armhf, matching the installed run-time library; cmake/armhf.cmake points there.
  dest="$(cd "$(dirname "$0")/.." && pwd)/build/deps/armhf"
  version=$(dpkg-query -W -f='${Version}' libmad0:armhf)
  if [[ "$(cat "$dest/libmad0-dev.version" 2>/dev/null)" != "$version" ]]; then
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    # apt's download sandbox user must be able to write there.
    [[ $(id -u) -eq 0 ]] && id _apt >/dev/null 2>&1 && chown _apt "$tmp"
    (cd "$tmp" && apt-get download -q "libmad0-dev:armhf=$version")
    rm -rf "$dest/usr"
    mkdir -p "$dest"
    dpkg-deb -x "$tmp"/libmad0-dev_*_armhf.deb "$dest"
    echo "$version" >"$dest/libmad0-dev.version"
  fi
fi
