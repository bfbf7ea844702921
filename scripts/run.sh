#!/usr/bin/env bash
# Installs what is missing, builds, makes a simulated board and boots the panel on it: the built
# programs and a demo project go into the board's work folder and servo starts there.
#   scripts/run.sh [BOARD_DIR] [--model N] [--fb WxHxBPP] [--seconds S]
# BOARD_DIR defaults to build/board-sim. The board folder stands in for the panel's root file system;
# nothing outside it is touched by the programs. Ctrl-C ends the panel (or --seconds S after S
# seconds); servo then stops the programs it started and removes its shared memory and semaphore.
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")/.."
board_dir=build/board-sim
make_args=()
seconds=
while [[ $# -gt 0 ]]; do
  case "$1" in
    --model|--fb)
      [[ $# -ge 2 ]] || { echo "run.sh: $1 needs a value" >&2; exit 2; }
      make_args+=("$1" "$2"); shift 2 ;;
    --seconds)
      [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || { echo "run.sh: --seconds needs a number" >&2; exit 2; }
      seconds=$2; shift 2 ;;
    -h|--help)
      sed -n '2,7p' "$0"; exit 0 ;;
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
work=$board_abs/work

# The programs, copied so that the board holds what it runs; gui once it is built.
for prog in servo datahub gui; do
  src=$build/$prog/$prog
  if [[ -x $src ]]; then
    cp -f "$src" "$work/$prog"
    echo "installed $prog"
  else
    echo "no $prog built ($src): servo reports it missing"
  fi
done

# The demo project: two device ports, each driven by its own copy of the simulated PLC driver.
ports=2
$build/tools/demo/demo_project "$work/HMI0.hmi" --ports $ports
for ((p = 0; p < ports; p++)); do
  cp -f "$build/plugins/sim_plc/sim_drv.so" "$work/drv_p$p.so"
  cp -f "$build/plugins/sim_plc/sim_drv.so" "$work/sim_drv_p$p.so"
done
echo "installed drv_p0-$((ports - 1)).so and sim_drv_p0-$((ports - 1)).so (simulated PLC driver, memory in $board_abs/plc)"

echo
echo "Look at its screen:  $tool dump $board_abs screen.png"
echo "Touch it:            $tool tap $board_abs X Y"
echo "Starting servo in $work with PANEL_ROOT=$board_abs${seconds:+ for $seconds s}; Ctrl-C ends it."
echo

cd "$work"
status=0
# servo runs in the foreground: Ctrl-C reaches it (and the programs it started), and it ends after
# stopping them and removing its shared memory and semaphore.
if [[ -n $seconds ]]; then
  PANEL_ROOT=$board_abs timeout --foreground -s TERM "$seconds" ./servo || status=$?
  [[ $status -eq 124 ]] && status=0
else
  PANEL_ROOT=$board_abs ./servo || status=$?
fi
echo "servo ended (status $status)"
exit $status
