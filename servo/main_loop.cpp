#include "servo/main_loop.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/board.h"
#include "servo/board_io.h"
#include "servo/fb.h"
#include "servo/file_transfer.h"
#include "servo/i2c.h"
#include "servo/network.h"
#include "servo/package.h"
#include "servo/pc_link.h"
#include "servo/process.h"
#include "servo/screens.h"
#include "servo/serial.h"
#include "servo/share_mem.h"
#include "servo/storage.h"
#include "servo/touch.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"
#include "shared/system_registers.h"

namespace servo {
namespace {

constexpr uint64_t kSecondUs = 1000000;
constexpr uint64_t kDatahubRestartPauseUs = 2000000;
constexpr uint64_t kSetupPauseUs = 1000;
constexpr uint64_t kShortestLoopPauseUs = 10;
constexpr int64_t kStreamingLedUs = 1000;
constexpr int kMountAttempts = 3;
constexpr int kLoadRetries = 3;
constexpr uint32_t kGpio7DirectionBit = 0x80;
constexpr int kGpio7 = 7;
constexpr unsigned long kUsbReconnect = 0x7F01;
constexpr unsigned long kUsbStatus = 0x80047F00;
constexpr unsigned long kUsbReconnectOld = 1;
constexpr unsigned long kUsbStatusOld = 0;
constexpr const char* kUsbDev = "/dev/ttygserial";

bool no_start_keys(int model) { return model == 232 || (model >= 52 && model <= 55); }
bool inverted_keys(int model) { return model == 233 || model == 234; }

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// A key line that cannot be read counts as released.
int key_level(const ServoState& st, int line) {
  const int v = read_gpio(st, line);
  if (v < 0) return inverted_keys(st.model) ? 0 : 1;
  return v;
}

bool coprocessor_answers(ServoState& st) {
  const bool ok = init_i2c_device(st) && i2c_probe(st);
  close_i2c_device(st);
  return ok;
}

void read_eeprom_image(ServoState& st) {
  for (;;) {
    if (get_ee_shadow(st, 1)) return;
    if (stop_requested()) return;
    if (coprocessor_answers(st)) {
      console("EEPROM image read incomplete\n");
      return;
    }
    console("i2c not probed, reset device\n");
    st.ops.sleep_us(kSecondUs);
  }
}

void calibrate_until_done(ServoState& st) {
  while (!stop_requested() && calibrate_ads7846(st) != 1) st.ops.sleep_us(kSecondUs);
}

void close_fd(int* fd) {
  if (*fd >= 0) board::close_device(*fd);
  *fd = -1;
}

void serve_usb(ServoState& st) {
  const bool new_link = in(st.model, 90, 229);
  const unsigned long reconnect = new_link ? kUsbReconnect : kUsbReconnectOld;
  const unsigned long status_request = new_link ? kUsbStatus : kUsbStatusOld;
  if (st.usb_fd < 0) {
    if (IsOperUsb(st) && init_usb(st)) {
      board::device_ioctl(st.usb_fd, kUsbDev, reconnect, nullptr);
      st.usb_suspended = false;
    }
    return;
  }
  int status = 0;
  if (board::device_ioctl(st.usb_fd, kUsbDev, status_request, &status) == 0 && status == 1 &&
      !st.usb_suspended) {
    // The frame number the controller stands at now; the link is back once it moves on.
    st.usb_suspended = true;
    is_suspend(st);
    return;
  }
  if (st.usb_suspended) {
    // The host stopped the link; it is back once the controller's frame number moves again.
    if (is_suspend(st) == 0) {
      if (init_usb(st)) board::device_ioctl(st.usb_fd, kUsbDev, reconnect, nullptr);
      st.usb_suspended = false;
    }
    return;
  }
  pc_link(st).receiveUsb(st);
}

void state_launch(ServoState& st) {
  console("Launch datahub & gui\n");
  fb_close(st.fb);
  if (CheckGuiVersion(st)) {
    st.main_status = MAIN_VERSION_ILLEGAL;
    return;
  }
  if (st.container_check_pending && !ParseExSoFiles(st)) {
    st.main_status = MAIN_DOWNLOAD;
    return;
  }
  st.container_check_pending = false;
  SetUserDatVersion(st);
  init_shared_info_area(st, 0);
  set_system_ip_address(st, 0);
  if (st.gui_running) kill_gui_process(st);
  if (st.datahub_running) {
    kill_datahub_process(st);
    st.ops.sleep_us(kDatahubRestartPauseUs);
  }
  launch_datahub_process(st, 0);
  launch_gui_process(st, 0);
  st.HostSlaveMode = 1;
  st.main_status = MAIN_SERVE;
}

void state_serve(ServoState& st) {
  PcLinkService& link = pc_link(st);
  link.receive(st);
  serve_usb(st);
  link.dispatch(st);
}

void state_download(ServoState& st) {
  console("enter downloading mode\n");
  enter_downloading_mode(st);
  st.HostSlaveMode = 0;
  st.container_check_pending = true;
  st.main_status = MAIN_SERVE;
}

void state_simulation(ServoState& st) {
  console("enter simulation mode\n");
  back_light(st, true, st.model);
  enter_simulation_mode(st);
  st.HostSlaveMode = 0;
  st.container_check_pending = false;
  st.main_status = MAIN_SERVE;
}

void state_adjust(ServoState& st) {
  console("adjusting tp...\n");
  calibrate_until_done(st);
  if (!stop_requested()) st.main_status = MAIN_LAUNCH;
}

void state_setup(ServoState& st) {
  console("SETUP: lauch gui with 1 mode \n");
  back_light(st, true, st.model);
  if (st.gui_running) kill_gui_process(st);
  if (st.datahub_running) {
    kill_datahub_process(st);
    st.ops.sleep_us(kSetupPauseUs);
  }
  clr_screen(st.fb, kWhite);
  fb_close(st.fb);
  init_shared_info_area(st, 1);
  set_system_ip_address(st, 0);
  launch_datahub_process(st, 0);
  launch_gui_process(st, 1);
  st.main_status = MAIN_SERVE;
}

void state_load_project(ServoState& st) {
  console("enter ldprj mode\n");
  enter_downloading_mode(st);
  PackageLoader& loader = package_loader(st);
  const int r = loader.LoadPrj(st, st.package, st.HmiNo);
  if (r < 0 && st.ldprj_retries < kLoadRetries) {
    ++st.ldprj_retries;
    return;
  }
  CheckLoadResult(st, r);
  st.HmiNo = 0;
  loader.closePackage(st, st.package);
  st.ldprj_retries = 0;
  st.container_check_pending = true;
  st.main_status = MAIN_LAUNCH;
}

void state_version_illegal(ServoState& st) {
  console("enter version illegal\n");
  enter_version_illegal_mode(st);
  st.main_status = MAIN_SERVE;
}

void state_straight(ServoState& st) {
  console("enter straight mode\n");
  close_fd(&st.pc_com_fd);
  const ComPortRecord& pc_side = st.DirectComInfs[0];
  const ComPortRecord& device_side = st.DirectComInfs[1];
  if (pc_side.workingMode <= 3) {
    st.pc_com_fd = OpenComDev(st, pc_side);
  } else if (device_side.deviceNo != 2) {
    st.pc_com_fd = OpenComDev(st, DefComInf());
  }
  close_fd(&st.straight_fd);
  st.straight_fd = OpenComDev(st, device_side);
  enter_straight_mode(st);
  st.HostSlaveMode = 0;
  st.main_status = MAIN_SERVE;
}

void note_stop(int) { request_stop(); }

void install_stop_handlers() {
  struct sigaction sa {};
  sa.sa_handler = note_stop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking call returns and the loop sees the stop
  // A closed terminal sends SIGHUP to the run command; SIGQUIT is the terminal's other stop key.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

int32_t start_mode(ServoState& st) {
  if (no_start_keys(st.model)) {
    const uint16_t word = read_sram_u16(SramMap::kStartModeWord);
    console("start mode word %u\n", unsigned(word));
    return word == 1 ? MAIN_SETUP : MAIN_LAUNCH;
  }
  int a = key_level(st, st.consts.start_key_a);
  int b = key_level(st, st.consts.start_key_b);
  if (inverted_keys(st.model)) {
    a = !a;
    b = !b;
  }
  st.switch_condition = a * 16 + b;
  console("switch_condition=%d\n", st.switch_condition);
  if (st.switch_condition == 0) return MAIN_SETUP;
  if (st.switch_condition == 16) return MAIN_ADJUST_TP;
  return MAIN_LAUNCH;
}

int servo_startup(ServoState& st) {
  // 1-2: the frame buffer, its palette and the progress bar.
  st.upload_password_failures = 0;
  if (!fb_open(st.fb)) {
    console("open frame buffer error\n");
    return -1;
  }
  if (st.fb.bits_per_pixel == 4) {
    console("4bpp\n");
    init_4bpp_grayscale_palette(st.fb.fd);
  } else if (st.fb.bits_per_pixel == 8) {
    console("8bpp, 256 grayscale\n");
    init_8bpp_grayscale_palette(st.fb.fd);
  }
  set_progress_bar_geometry(st);

  // 3: the EEPROM image, into SRAM and back.
  read_eeprom_image(st);
  if (stop_requested()) return -1;
  // Before anything writes SRAM: a short file would otherwise only grow as far as those writes.
  extend_short_sram(st.eeprom_shadow[SramMap::kModelCode]);
  ee_shadow_to_sram(st);

  // 4-5: the model first, so that the PC-link port's line drivers are the model's own.
  set_panel_model(st, st.eeprom_shadow[SramMap::kModelCode]);
  console("panel model %d\n", st.model);
  const int board_version = byteio::get_u16le(st.eeprom_shadow.data() + SramMap::kBoardVersion);
  st.fb.flip = IsHwFlip(st.model, board_version);
  st.pc_com_fd = OpenComDev(st, DefComInf());
  back_light(st, true, st.model);
  for (int line : st.consts.cleared_at_start) clr_gpio(st, line);
  i2c_beep_enable(st);
  st.rtc_opened = SetRtcDev(st) == 1;

  // 6: the start mode.
  st.main_status = start_mode(st);

  // 7: the stored touch calibration.
  if (!inverted_keys(st.model)) {
    const int tp = apply_touch_calibration(st);
    if (tp < 0) return -1;
    if (tp == 0) calibrate_until_done(st);
    if (stop_requested()) return -1;
  }

  // 8: the disks, and what transfers cut by the last stop left on them.
  close_fd(&st.sock_descriptor);
  RmvExDirs();
  for (int i = 0; i < kMountAttempts && !MountFs(st); ++i) st.ops.sleep_us(kSecondUs);
  remove_stale_downloads(".", true);
  if (const int target = load_target(); target >= 1 && target <= 3)
    remove_stale_downloads(board::path(DirName_UsbLocals[size_t(target - 1)]));

  // 9: GPIO 7 an output, low.
  const uint32_t direction = GPDR[size_t(gpio_bank(st, 0))];
  uint32_t value = 0;
  if (read_reg(direction, &value)) write_reg(direction, value | kGpio7DirectionBit);
  clr_gpio(st, kGpio7);

  // 10: shared memory and semaphore.
  if (!create_shared_memory(st) || !create_semaphore(st)) return -1;
  if (!st.rtc_opened) SetLB(st, sysreg::kLbRaiseMsg32);

  // 11: the loop's own state.
  pc_link(st).resetReceivers(st);
  st.loop_usleep_time = kLoopIdleUsec;
  st.IsSerialCom = 0;
  st.usb_suspended = false;
  st.ufnr_known = false;
  st.oper_usb_calls = 0;
  st.gui_running = 0;
  st.datahub_running = 0;

  // 12: the network, then the setup projects of other models.
  set_system_ip_address(st, 1);
  DelOtherHmiFiles(st.model);
  return 0;
}

void run_state(ServoState& st) {
  switch (st.main_status) {
    case MAIN_LAUNCH:
      state_launch(st);
      break;
    case MAIN_SERVE:
      state_serve(st);
      break;
    case MAIN_DOWNLOAD:
      state_download(st);
      break;
    case MAIN_SIMULATION:
      state_simulation(st);
      break;
    case MAIN_ADJUST_TP:
      state_adjust(st);
      break;
    case MAIN_SETUP:
      state_setup(st);
      break;
    case MAIN_LDPRJ:
      state_load_project(st);
      break;
    case MAIN_VERSION_ILLEGAL:
      state_version_illegal(st);
      break;
    case MAIN_STRAIGHT:
      state_straight(st);
      break;
    default:
      // A value no case knows (a command's fault): serve the PC link, which can set it again.
      console("unknown main_status %d\n", int(st.main_status));
      st.main_status = MAIN_SERVE;
      break;
  }
}

void blink_cpu_led(ServoState& st) {
  auto drive = [&st](int line) {
    if (st.cpu_status & 1)
      set_gpio(st, line);
    else
      clr_gpio(st, line);
    st.cpu_status ^= 1;
  };
  const int m = st.model;
  if (m == 112 || m == 113)
    drive(37);
  else if (in(m, 16, 31) || in(m, 36, 51) || in(m, 56, 89) || in(m, 110, 229))
    drive(19);
  if (in(m, 90, 109)) drive(27);
}

// The pause of a turn. While the PC is connected the next frame on a link ends it at once, so that a
// transfer runs at the pace of the PC rather than of the timer.
// The descriptors it found without input are not read in the turn that follows.
void pause_turn(ServoState& st) {
  st.quiet_fds.clear();
  if (st.loop_usleep_time > kLoopBusyUsec) {
    st.ops.sleep_us(st.loop_usleep_time);
    return;
  }
  std::vector<int>& fds = st.waited_fds;
  fds.clear();
  for (int fd : {st.sock_descriptor, st.pc_com_fd, st.usb_fd, st.FifoRd, st.straight_fd})
    if (fd >= 0) fds.push_back(fd);
  if (!st.ops.wait_input || fds.empty()) {
    st.ops.sleep_us(kShortestLoopPauseUs);
    return;
  }
  const uint32_t ready = st.ops.wait_input(fds, kShortestLoopPauseUs);
  for (size_t i = 0; i < fds.size(); ++i)
    if ((ready >> i & 1u) == 0) st.quiet_fds.push_back(fds[i]);
}

namespace {

// While a download streams the loop turns once a frame, tens of thousands of times a second: the
// LED then changes at most once a millisecond, which looks the same and spares the GPIO driver a
// request per frame.
bool cpu_led_due(ServoState& st) {
  if (st.download.download_status != FileDownload::Phase::kReceiving) return true;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const int64_t now = int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  if (now - st.cpu_led_driven_us < kStreamingLedUs) return false;
  st.cpu_led_driven_us = now;
  return true;
}

}  // namespace

// The pause comes last: a frame that ends it is read and answered before anything else is done.
void housekeeping(ServoState& st) {
  if (ReadLB(st, sysreg::kLbCpuLedOff)) st.cpu_status = 0;
  if (cpu_led_due(st)) blink_cpu_led(st);
  TestGui(st);
  reap_children(st);
  pause_turn(st);
}

void turn(ServoState& st) {
  const uint64_t held = console_held_lines();
  run_state(st);
  // The lines of a stream of frames go out together; once the stream pauses, at once.
  if (console_held_lines() == held || console_held_too_long()) flush_console();
  housekeeping(st);
}

void run_loop(ServoState& st) {
  while (!stop_requested()) turn(st);
}

void servo_shutdown(ServoState& st) {
  console("servo: stopping\n");
  kill_all_children(st);
  closeFifo(st);
  for (int* fd : {&st.pc_com_fd, &st.usb_fd, &st.straight_fd}) close_fd(fd);
  if (st.sock_descriptor >= 0) ::close(st.sock_descriptor);
  st.sock_descriptor = -1;
  st.seg.reset();
  st.shm_attach.reset();
  if (st.shmid >= 0) ShareMemSeg::removeSegment(st.shmid);
  if (st.semid >= 0) ShareMemSem::remove(st.semid);
  st.shmid = st.semid = -1;
  fb_release(st.fb);
  console("servo: stopped\n");
}

int servo_main() {
  ::signal(SIGPIPE, SIG_IGN);
  // A panel keeps running until it is switched off; a simulated board ends on SIGINT, SIGTERM,
  // SIGHUP or SIGQUIT.
  if (board::simulated()) install_stop_handlers();
  ServoState st;
  int rc = servo_startup(st);
  if (rc == 0) run_loop(st);
  if (board::simulated()) {
    servo_shutdown(st);
    if (stop_requested()) rc = 0;  // asked to end, also while still starting: not a failure
  }
  return rc;
}

}  // namespace servo
