#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh            host build, all tests
#   scripts/test.sh --sanitize host build with AddressSanitizer and UndefinedBehaviorSanitizer
#   scripts/test.sh --armhf    cross build for the 32-bit ARM panel, unit tests under qemu
#   scripts/test.sh --tsan [REGEX]  host build with ThreadSanitizer, the tests whose names match
#                              REGEX (default: the threaded ring and reader tests, the sound player
#                              and its requests)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=host
[[ "${1:-}" == "--sanitize" ]] && mode=sanitize
[[ "${1:-}" == "--armhf" ]] && mode=armhf
[[ "${1:-}" == "--tsan" ]] && mode=tsan
jobs=$(nproc)
if [[ $mode == armhf ]]; then
  scripts/deps.sh --armhf
  build=build/armhf
  cmake -S . -B $build -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake -DPANEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build $build -j"$jobs"
  # The leak checker does not run under qemu.
  ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $build -L unit --output-on-failure -j"$jobs"
elif [[ $mode == tsan ]]; then
  scripts/deps.sh
  build=build/tsan
  cmake -S . -B $build -DPANEL_TSAN=ON
  cmake --build $build -j"$jobs"
  ctest --test-dir $build -R "${2:-KeyRing|KeyReader|MouseReader|Player\.|SoundRequests}" --output-on-failure -j"$jobs"
else
  scripts/deps.sh
  build=build/$mode
  san=OFF
  [[ $mode == sanitize ]] && san=ON
  cmake -S . -B $build -DPANEL_SANITIZE=$san
  cmake --build $build -j"$jobs"
  ctest --test-dir $build --output-on-failure -j"$jobs"
fi
