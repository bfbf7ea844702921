#!/usr/bin/env bash
# Builds the picture fuzzers with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each for 60 s (or the seconds given). An input that crashes is kept under fuzz_fixtures/, where
# the unit test replays it from then on, and the script fails.
#   tests/gui_graphics_pictures/fuzz.sh [seconds]
set -euo pipefail
here=tests/gui_graphics_pictures
cd "$(dirname "$0")/../.."
secs=${1:-60}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B $build -DPANEL_FUZZ=ON -DPANEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build $build -j"$(nproc)" --target pictures_fuzz_readbgdata pictures_fuzz_loadbmp
status=0
for target in readbgdata loadbmp; do
  corpus=$build/fuzz_corpus/$target
  crashes=$build/fuzz_crashes/$target
  mkdir -p "$corpus" "$crashes"
  if ! "$build/$here/pictures_fuzz_$target" -max_total_time="$secs" -close_fd_mask=1 -rss_limit_mb=2048 \
      -artifact_prefix="$crashes/" "$corpus" "$here/fuzz_fixtures/$target"; then
    status=1
  fi
  for f in "$crashes"/*; do
    [[ -f $f ]] || continue
    cp "$f" "$here/fuzz_fixtures/$target/"
    echo "kept $here/fuzz_fixtures/$target/$(basename "$f")"
  done
done
exit $status
