#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh            host build, all tests
#   scripts/test.sh --sanitize host build with AddressSanitizer and UndefinedBehaviorSanitizer
#   scripts/test.sh --armhf    cross build for the 32-bit ARM panel, unit tests under qemu
#   scripts/test.sh --tsan [REGEX]  host build with ThreadSanitizer, the tests whose names match
#                              REGEX (default: the threaded ring and reader tests, the sound player
#                              and its requests)
#   scripts/test.sh --soak N   host build, the integration tests N times, as many at once as there
#                              are cores, each round beside a CPU load of one stress-ng worker a
#                              core; prints each test that failed in any round
set -euo pipefail
cd "$(dirname "$0")/.."
mode=host
[[ "${1:-}" == "--sanitize" ]] && mode=sanitize
[[ "${1:-}" == "--armhf" ]] && mode=armhf
[[ "${1:-}" == "--tsan" ]] && mode=tsan
[[ "${1:-}" == "--soak" ]] && mode=soak
jobs=$(nproc)
if [[ $mode == armhf ]]; then
  scripts/deps.sh --armhf
  build=build/armhf
  cmake -S . -B $build -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake -DPANEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build $build -j"$jobs"
  # The leak checker does not run under qemu.
  ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $build -L unit --output-on-failure -j"$jobs"
elif [[ $mode == soak ]]; then
  rounds=${2:-}
  [[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/test.sh --soak ROUNDS" >&2; exit 2; }
  scripts/deps.sh
  build=build/host
  cmake -S . -B $build -DPANEL_SANITIZE=OFF
  cmake --build $build -j"$jobs"
  log=$build/soak
  rm -rf $log
  mkdir -p $log
  load=""
  trap '[[ -n $load ]] && kill "$load" 2>/dev/null; wait 2>/dev/null' EXIT
  start=$SECONDS
  tests=0
  for ((round = 1; round <= rounds; ++round)); do
    stress-ng --cpu "$jobs" --quiet &
    load=$!
    round_start=$SECONDS
    ctest --test-dir $build -L integration -j"$jobs" --output-on-failure >$log/round$round.txt 2>&1 || true
    kill "$load" 2>/dev/null || true
    wait "$load" 2>/dev/null || true
    load=""
    # ctest's own summary: "N% tests passed, F tests failed out of T".
    summary=$(grep -E 'tests passed.*out of' $log/round$round.txt || echo "no summary")
    total=$(sed -nE 's/.* out of ([0-9]+).*/\1/p' <<<"$summary")
    tests=$((tests + ${total:-0}))
    grep -E '^[[:space:]]+[0-9]+ - .* \((Failed|Timeout|SEGFAULT|Subprocess aborted|Not Run|Exception)' \
      $log/round$round.txt | sed -E 's/^[[:space:]]+[0-9]+ - //' | sed "s/^/round $round: /" >>$log/failed.txt || true
    echo "soak: round $round of $rounds, $((SECONDS - round_start)) s: $summary"
  done
  echo "soak: $rounds rounds, $tests tests run, $((SECONDS - start)) s (output in $log)"
  if [[ -s $log/failed.txt ]]; then
    echo "soak: FAILED:"
    cat $log/failed.txt
    exit 1
  fi
  echo "soak: no test failed in any round"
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
