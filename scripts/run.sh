#!/usr/bin/env bash
# Installs what is missing, builds, and makes a simulated board to run the panel on.
#   scripts/run.sh [BOARD_DIR] [--model N] [--fb WxHxBPP]
# BOARD_DIR defaults to build/board-sim. The board folder stands in for the panel's root file system;
# nothing outside it is touched by the programs.
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")/.."
board_dir=build/board-sim
make_args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --model|--fb)
      [[ $# -ge 2 ]] || { echo "run.sh: $1 needs a value" >&2; exit 2; }
      make_args+=("$1" "$2"); shift 2 ;;
    -h|--help)
      sed -n '2,5p' "$0"; exit 0 ;;
    -*)
      echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *)
      # A folder given is taken from where the command was typed.
      if [[ $1 == /* ]]; then board_dir=$1; else board_dir=$caller_dir/$1; fi
      shift ;;
  esac
done

scripts/deps.sh
build=${PANEL_BUILD_DIR:-build/host}
cmake -S . -B $build -DPANEL_SANITIZE=OFF
cmake --build $build -j"$(nproc)"

$build/tools/board/board make "$board_dir" "${make_args[@]}"
board_abs=$(cd "$board_dir" && pwd)
tool=$PWD/$build/tools/board/board
echo
echo "The panel runs on this board with PANEL_ROOT=$board_abs in $board_abs/work."
echo "Look at its screen:  $tool dump $board_abs screen.png"
echo "Touch it:            $tool tap $board_abs X Y"
