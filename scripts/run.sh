#!/usr/bin/env bash
# Installs what is missing, builds, makes a simulated board and boots the panel on it: the built
# programs and a demo project go into the board's work folder and servo starts there; the demo
# project with its files also goes into a package (BOARD_DIR/demo.pkg) for a download.
#   scripts/run.sh [BOARD_DIR] [--model N] [--fb WxHxBPP] [--seconds S] [--no-build] [--web PORT]
# BOARD_DIR defaults to build/board-sim. The board folder stands in for the panel's root file system;
# nothing outside it is touched by the programs. Ctrl-C ends the panel (or --seconds S after S
# seconds); servo then stops the programs it started and removes its shared memory and semaphore.
# --no-build takes the programs as they are in $PANEL_BUILD_DIR (default build/host).
# --web PORT serves the board's web view on http://127.0.0.1:PORT/ (LB 9910 switches it on).
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")/.."
board_dir=build/board-sim
make_args=()
seconds=
build_it=1
web_port=
while [[ $# -gt 0 ]]; do
  case "$1" in
    --model|--fb)
      [[ $# -ge 2 ]] || { echo "run.sh: $1 needs a value" >&2; exit 2; }
      make_args+=("$1" "$2"); shift 2 ;;
    --seconds)
      [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || { echo "run.sh: --seconds needs a number" >&2; exit 2; }
      seconds=$2; shift 2 ;;
    --no-build)
      build_it=; shift ;;
    --web)
      [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || { echo "run.sh: --web needs a port number" >&2; exit 2; }
      web_port=$2; shift 2 ;;
    -h|--help)
      sed -n '2,10p' "$0"; exit 0 ;;
    -*)
      echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *)
      # A folder given is taken from where the command was typed.
      if [[ $1 == /* ]]; then board_dir=$1; else board_dir=$caller_dir/$1; fi
      shift ;;
  esac
done

build=${PANEL_BUILD_DIR:-build/host}
if [[ -n $build_it ]]; then
  scripts/deps.sh
  cmake -S . -B $build -DPANEL_SANITIZE=OFF
  cmake --build $build -j"$(nproc)"
fi

# The ports of this panel: the demo's datahub port 4660 (TCP) and PC-link port 4661 (UDP), unless
# another panel on this machine has them. Each run claims the ports it chose (a file named after
# the port, holding its pid) until it ends, so that two runs started at once choose apart.
claims=${PANEL_RUN_CLAIMS:-${XDG_RUNTIME_DIR:-/tmp}/panel-run-ports}
claims=$(mkdir -p "$claims" && cd "$claims" && pwd)
ports=$($build/tools/board/board claim-ports "$claims" $$)
read -r datahub_port pclink_port <<< "$ports"
if [[ $datahub_port != 4660 || $pclink_port != 4661 ]]; then
  echo "Ports 4660/4661 are taken on this machine: this panel's datahub listens on port $datahub_port, its PC link on UDP port $pclink_port"
fi

# A board made afresh, its RAM folder var/ emptied as at a power-on: no page or picture of an
# earlier session is left for the web view.
$build/tools/board/board make "$board_dir" "${make_args[@]}" --datahub-port "$datahub_port" --pclink-port "$pclink_port"
# A USB camera at dev/video0 for the demo's video screen: a file of a moving test pattern.
$build/tools/board/board camera "$board_dir" --node 0
board_abs=$(cd "$board_dir" && pwd)
build_abs=$(cd "$build" && pwd)
tool=$build_abs/tools/board/board
work=$board_abs/work

# The programs, copied so that the board holds what it runs.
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
$build/tools/demo/demo_project "$work/HMI0.hmi" --ports $ports --datahub-port "$datahub_port"
for ((p = 0; p < ports; p++)); do
  cp -f "$build/plugins/sim_plc/sim_drv.so" "$work/drv_p$p.so"
  cp -f "$build/plugins/sim_plc/sim_drv.so" "$work/sim_drv_p$p.so"
done
echo "installed drv_p0-$((ports - 1)).so and sim_drv_p0-$((ports - 1)).so (simulated PLC driver, memory in $board_abs/plc)"
# The demo's texts in TrueType font 1 and the macro its vector-face button runs.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [[ -f $font ]]; then cp -f "$font" "$work/font_1.ttf"; echo "installed font_1.ttf (DejaVuSans)"; else echo "no $font: the demo's texts stay blank"; fi
# The GB2312 glyph files of the pinyin screen's Chinese text, made from unifont.
python3 tools/hzkfont/hzkfont.py "$work" || echo "no hzk16/hzk24: Chinese text stays blank, pinyin input raises a system message"
if [[ -f $build/plugins/macro_sim/macro_sim.so ]]; then
  cp -f "$build/plugins/macro_sim/macro_sim.so" "$work/macro_7.so"
  echo "installed macro_7.so (the test macro)"
fi
# The printer: the project's plug-in as the demo's printer model 5 on the parallel port, whose
# device dev/lp0 is a file that collects the prints (PBM pictures).
if [[ -f $build/plugins/lpt_sim/lpt_drv.so ]]; then
  cp -f "$build/plugins/lpt_sim/lpt_drv.so" "$work/lpt_drv.so"
  printf 'id=5\nw_amplifies=1\nh_amplifies=1\nw_divisor=1\nh_divisor=1\nprint_mode=0\n' > "$work/lpt_drv.conf"
  : > "$board_abs/dev/lp0"
  echo "installed lpt_drv.so (the simulated printer: PRINT leaves its pages in $board_abs/dev/lp0)"
fi

# The same project and files as a package, as the configuration software would download it.
pclink=$build_abs/tools/pclink/pclink
pack_files=("$work/HMI0.hmi" "$work"/drv_p*.so "$work"/sim_drv_p*.so)
for f in "$work"/font_*.ttf "$work"/macro_*.so "$work"/lpt_drv.so; do [[ -f $f ]] && pack_files+=("$f"); done
"$pclink" pack "$board_abs/demo.pkg" "${pack_files[@]}"

# USB disk 1 for the file browser (screen FILES): a medium with a few folders, a recipe file and
# the demo's package, listed in the partitions so that gui's disk watcher mounts it at /disk/usb1.
usb1=$board_abs/media/sda1
mkdir -p "$usb1/projects" "$usb1/recipes/line1" "$usb1/recipes/line2"
cp -f "$board_abs/demo.pkg" "$usb1/projects/demo.pkg"
printf 'the recipes of line 1\n' > "$usb1/recipes/line1/mix.rcp"
grep -q ' sda1$' "$board_abs/proc/partitions" 2>/dev/null || printf '   8     1    3915744 sda1\n' >> "$board_abs/proc/partitions"
echo "inserted USB disk 1 (media/sda1: projects/demo.pkg, recipes/line1/mix.rcp)"

echo
echo "Look at its screen:  $tool dump $board_abs screen.png"
echo "Touch it:            $tool tap $board_abs X Y"
echo "Download a package:  $pclink --udp 127.0.0.1:$pclink_port download && $pclink --udp 127.0.0.1:$pclink_port download $board_abs/demo.pkg"
if [[ -n $web_port ]]; then
  # The stand-in web server ends with the board's other processes (it carries PANEL_ROOT too).
  PANEL_ROOT=$board_abs python3 tools/webview/webview.py "$board_abs" --port "$web_port" &
  echo "Its web view:        http://127.0.0.1:$web_port/ (set LB 9910 to switch it on)"
fi
echo "Starting servo in $work with PANEL_ROOT=$board_abs${seconds:+ for $seconds s}; Ctrl-C ends it."
echo

# After servo has ended, by any means: whatever it left of its shared memory and semaphore, and
# whatever still runs on this board, goes too. A servo that stopped cleanly left nothing.
console=$board_abs/log/servo.console
servo_pid() { sed -n 's/^servo pid \([0-9]*\).*/\1/p' "$console" 2>/dev/null | head -n 1; }
cleanup() {
  "$tool" release-ports "$claims" "$datahub_port" "$pclink_port" || true
  "$tool" clean-up "$board_abs" "$console" --except $$ || true
  return 0
}
trap cleanup EXIT

cd "$work"
mkdir -p "$board_abs/log"
: > "$console"
# servo runs beside this script in its process group: Ctrl-C and a closed terminal (SIGHUP) reach
# it as they reach this script, which passes on what it is sent itself, waits for servo to end and
# then cleans up. servo ends after stopping the programs it started and removing its shared memory
# and semaphore. Its console also goes to a file.
launch=(sh -c 'echo "servo pid $$ (board $PANEL_ROOT)"; exec ./servo')
[[ -n $seconds ]] && launch=(timeout --foreground -s TERM "$seconds" "${launch[@]}")
(
  status=0
  PANEL_ROOT=$board_abs "${launch[@]}" 2>&1 | tee -i "$console" || status=${PIPESTATUS[0]}
  exit "$status"
) &
runner=$!
pass_on() {
  local pid
  pid=$(servo_pid)
  [[ -n $pid ]] && kill -"$1" "$pid" 2>/dev/null
  return 0
}
for sig in HUP INT QUIT TERM; do trap "pass_on $sig" $sig; done
status=0
while :; do
  wait "$runner" && status=0 || status=$?
  kill -0 "$runner" 2>/dev/null || break
done
[[ -n $seconds && $status -eq 124 ]] && status=0
echo "servo ended (status $status)"
exit $status
