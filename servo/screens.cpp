/*
 * Draws the launcher's full-screen notices and progress bars straight into the frame buffer held
 * in the state. set_progress_bar_geometry must run first, since the bars and the texts alike are
 * placed from the bar_* fields it computes. A download starts with download_bar_start, then packet
 * and block calls turn their counts into a target column and hand it to advance_bar, which paints
 * just the part not yet black. The mode screens stop the child programs before they reopen and
 * clear the frame buffer.
 */
#include "servo/screens.h"

#include <algorithm>

#include "servo/board_io.h"
#include "servo/fb.h"
#include "servo/process.h"

namespace servo {
namespace {

void stop_running(ServoState& st) {
  if (st.gui_running) kill_gui_process(st);
  if (st.datahub_running) kill_datahub_process(st);
}

// Opens the frame buffer and clears it to white; false with "open frame buffer error".
bool open_white_screen(ServoState& st) {
  if (!fb_open(st.fb)) {
    console("open frame buffer error\n");
    return false;
  }
  clr_screen(st.fb, kWhite);
  return true;
}

void two_lines(ServoState& st, const char* upper, const char* lower) {
  if (upper != nullptr) draw_str(st.fb, st.bar_left, st.bar_top - 40, upper, kBlack, kWhite);
  draw_str(st.fb, st.bar_left, st.bar_top - 20, lower, kBlack, kWhite);
}

// Fills the bar from bar_last_pos to target, kept inside the frame.
void advance_bar(ServoState& st, int64_t target) {
  if (st.gui_running) return;
  const int64_t inner_right = int64_t(st.bar_left) + st.bar_width - 2;
  target = std::clamp<int64_t>(target, st.bar_left, inner_right);
  // bar_last_pos is the next column to paint, so a repeated or late packet falls below it and
  // draws nothing; the fill never shrinks.
  if (target < st.bar_last_pos) return;
  // The target column is included. On an 800-point screen the bar starts at 50 and is 700 wide:
  // with bar_last_pos 51 and target 748, w is 698, which ends just inside the right frame at 749.
  const int w = int(target - st.bar_last_pos + 1);
  drawRect(st.fb, st.bar_last_pos, st.bar_top + 1, w, st.bar_height - 2, kBlack, kBlack);
  st.bar_last_pos += w;
}

}  // namespace

void set_progress_bar_geometry(ServoState& st) {
  const int w = int(st.fb.width), h = int(st.fb.height);
  st.bar_left = w / 16;
  st.bar_top = h / 2;
  st.bar_width = w * 14 / 16;
  st.bar_height = h / 8;
}

void DrawLoadPrjBar(ServoState& st, int percent) {
  if (percent <= 0) {
    drawRect(st.fb, st.bar_left, st.bar_top, st.bar_width, st.bar_height, kBlack, kWhite);
    return;
  }
  const int inner = st.bar_width - 2;
  const int fill = percent > 100 ? inner : int(int64_t(percent) * inner / 100);
  // Drawn from the left edge on each call, without bar_last_pos. A smaller percentage leaves the
  // longer fill standing; a call with 0 or less empties the bar.
  drawRect(st.fb, st.bar_left, st.bar_top + 1, fill, st.bar_height - 2, kBlack, kBlack);
}

void download_bar_start(ServoState& st) {
  if (st.gui_running) return;
  drawRect(st.fb, st.bar_left, st.bar_top, st.bar_width, st.bar_height, kBlack, kWhite);
  st.bar_last_pos = st.bar_left + 1;
}

void download_bar_packet(ServoState& st, int p, int n) {
  // Both numbers come from the PC: no division by n - 2 <= 0, and a packet past the last one
  // stops at the bar's end.
  const int64_t inner = st.bar_width - 2;
  // With inner 698, left 50 and n = 10, packet 4 gives 4 * 698 / 8 + 50 = 399. The 64-bit product
  // keeps large packet numbers from overflowing.
  const int64_t target = n <= 2 ? st.bar_left + inner : int64_t(p) * inner / (n - 2) + st.bar_left;
  advance_bar(st, target);
}

void download_bar_block(ServoState& st, int index, int blocks) {
  const int64_t inner = st.bar_width - 2;
  const int64_t target = blocks <= 0 ? st.bar_left + inner : int64_t(index) * inner / blocks + st.bar_left;
  advance_bar(st, target);
}

int CheckLoadResult(ServoState& st, int result) {
  clr_screen(st.fb, kWhite);
  draw_str(st.fb, st.bar_width / 2, st.bar_top - 20, result >= 0 ? "LOAD PKG OK!" : "LOAD PKG ERROR!", kBlack,
           kWhite);
  console("%s\n", result >= 0 ? "LOAD PKG OK!" : "LOAD PKG ERROR!");
  return result;
}

void enter_downloading_mode(ServoState& st) {
  back_light(st, true, st.model);
  stop_running(st);
  if (!open_white_screen(st)) return;
  two_lines(st, nullptr, "DOWNLOAD/SIM MODE");
}

void enter_simulation_mode(ServoState& st) {
  back_light(st, true, st.model);
  kill_gui_process(st);
  kill_datahub_process(st);
  if (!open_white_screen(st)) return;
  two_lines(st, nullptr, "SIMULATION MODE");
  // Comes last, after the old datahub has been killed; when the frame buffer does not open, the
  // early return means datahub is not started.
  launch_datahub_process(st, 1);
}

void enter_version_illegal_mode(ServoState& st) {
  back_light(st, true, st.model);
  stop_running(st);
  if (!open_white_screen(st)) return;
  two_lines(st, "QX7300 version too low!", "Please use v1.3.1.0 or higher!");
}

void enter_straight_mode(ServoState& st) {
  back_light(st, true, st.model);
  stop_running(st);
  if (!open_white_screen(st)) return;
  two_lines(st, nullptr, "STRAIGHT MODE");
}

}  // namespace servo
