// The demo panel through the real programs (servo, datahub, gui and the simulated PLC driver), each
// case one run of many changes with manual time, its spread in the counters (milliseconds: p50,
// p90, p99, max) beside what a bare client sees of the same change:
//  - a PLC bit set in the driver's memory until the lamp's pixels in dev/fb0 change, beside a bare
//    RegPack block-read client polling datahub at the block thread's pass period;
//  - a tap on the inverting switch written to the touch FIFO until the bit changes in the driver's
//    memory, beside a code-5 write sent straight to datahub;
//  - the same for a PLC word until the word lamp's pixels change, and a tap on the word switch
//    until the next state's value is in the driver's memory;
//  - servo started until the base screen is painted (three pixels of its pattern away from every
//    component, found in the built project), beside servo started until gui's pid stands at
//    segment byte 40.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shared/byteio.h"
#include "shared/regpack.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/demo_screen.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/windows.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using datahub_it::Bytes;
using gui_program_test::DemoRun;

constexpr int kChanges = 200;
constexpr int kBoots = 20;
// The block thread's pass over one client: its item gap (10 ms) and its pass gap (20 ms).
constexpr auto kBlockPass = 30ms;

const gui_program_test::DemoPrograms kPrograms{SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER,
                                               MACRO_SIM};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// p50, p90, p99 and the maximum of `v` (milliseconds) as counters named prefix_p50 and so on.
void spread(benchmark::State& state, const std::string& prefix, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * double(v.size())))]; };
  state.counters[prefix + "_p50"] = at(0.50);
  state.counters[prefix + "_p90"] = at(0.90);
  state.counters[prefix + "_p99"] = at(0.99);
  state.counters[prefix + "_max"] = v.back();
}

void fail(benchmark::State& state, const std::string& why) {
  for (auto _ : state) {
    state.SkipWithError(why.c_str());
    break;
  }
}

template <class F>
bool waitUntil(F done, Clock::duration timeout, Clock::time_point* when) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (done()) {
      *when = Clock::now();
      return true;
    }
    std::this_thread::sleep_for(200us);
  }
  return false;
}

// The data bytes of a block-read answer of one register.
std::optional<Bytes> dataOf(const std::optional<Bytes>& frame) {
  if (!frame) return std::nullopt;
  const auto a = regpack::decodeAnswer(*frame);
  if (!a || a->subs.size() != 1 || a->subs[0].kind != regpack::SubAnswer::Kind::Data ||
      a->subs[0].data.empty())
    return std::nullopt;
  return Bytes(a->subs[0].data.begin(), a->subs[0].data.end());
}

// Change i written into the driver's memory (set) until the lamp's pixels show it (shown), beside
// the bare client that block-reads `reg` until its value is change i's (seen).
template <class Set, class Shown, class Seen>
void lampAfterPlc(benchmark::State& state, DemoRun& demo, const VRegAddr& reg, Set set, Shown shown,
                  Seen seen) {
  datahub_it::Client client;
  if (!client.connect(demo.datahubPort) ||
      !client.ask(regpack::encodeRequest(regpack::Request::list(regpack::REG_REGISTER, {&reg, 1}))))
    return fail(state, "bare client");
  const Bytes poll = regpack::encodeRequest(regpack::Request::list(regpack::BLOCK_READ, {&reg, 1}));

  // The bare client polls in its own thread; each round it notes when it first sees the new value.
  std::atomic<int> want{-1};
  std::atomic<int64_t> seenAt{0};
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    while (!stop.load()) {
      const int w = want.load();
      const std::optional<Bytes> v = dataOf(client.ask(poll));
      if (w >= 0 && v && seen(*v, w) && seenAt.load() == 0)
        seenAt.store(Clock::now().time_since_epoch().count());
      std::this_thread::sleep_for(kBlockPass);
    }
  });
  std::vector<double> lamp, bare;
  std::mt19937 rng(1);
  for (auto _ : state) {
    for (int i = 0; i < kChanges; ++i) {
      seenAt.store(0);
      want.store(i);
      const Clock::time_point t0 = Clock::now();
      if (!set(i)) break;
      Clock::time_point at;
      if (!waitUntil([&] { return shown(i); }, 3s, &at)) break;
      lamp.push_back(ms(at - t0));
      const auto end = Clock::now() + 3s;
      while (seenAt.load() == 0 && Clock::now() < end) std::this_thread::sleep_for(1ms);
      if (seenAt.load() != 0) bare.push_back(ms(Clock::time_point(Clock::duration(seenAt.load())) - t0));
      want.store(-1);
      // Off the poll's phase.
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 30));
    }
    double total = 0;
    for (double d : lamp) total += d;
    state.SetIterationTime(total / 1000.0);
  }
  stop.store(true);
  poller.join();
  if (lamp.size() != size_t(kChanges)) state.SkipWithError("a lamp change was not seen");
  spread(state, "lamp", lamp);
  spread(state, "bare", bare);
}

void BM_LampAfterPlcBit(benchmark::State& state) {
  DemoRun demo;
  std::string error;
  if (!demo.boot(kPrograms, false, &error)) return fail(state, error);
  if (!demo.showsState(demo::kLampPlc0, 0, 20s)) return fail(state, "lamp never drawn");
  auto on = [](int i) { return (i & 1) == 0; };
  lampAfterPlc(
      state, demo, demo::plcBit(0), [&](int i) { return demo.setPlcBit(0, on(i)); },
      [&](int i) { return demo.cornerPixel(demo::kLampPlc0) == DemoRun::stateColour(on(i)); },
      [&](const Bytes& d, int i) { return ((d[0] & 1) != 0) == on(i); });
}
BENCHMARK(BM_LampAfterPlcBit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The word lamp through states 1, 2, 0, 1, ... of its table.
void BM_WordLampAfterPlcWord(benchmark::State& state) {
  DemoRun demo;
  std::string error;
  if (!demo.boot(kPrograms, false, &error)) return fail(state, error);
  const demo::Place lampAt{demo::kWordLampX, demo::kWordY};
  auto stateOf = [](int i) { return (i + 1) % demo::kWordStates; };
  auto setWord = [&](uint32_t v) {
    return demo.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, demo::kWordPlc,
                                 {static_cast<uint16_t>(v)});
  };
  Clock::time_point drawn;
  if (!setWord(demo::kWordValues[0]) ||
      !waitUntil([&] { return demo.cornerPixel(lampAt) == demo::kWordColours[0]; }, 20s, &drawn))
    return fail(state, "word lamp never drawn");
  lampAfterPlc(
      state, demo, demo::plcWord(demo::kWordPlc),
      [&](int i) { return setWord(demo::kWordValues[stateOf(i)]); },
      [&](int i) { return demo.cornerPixel(lampAt) == demo::kWordColours[stateOf(i)]; },
      [&](const Bytes& d, int i) {
        return d.size() >= 2 && uint32_t(d[0] | d[1] << 8) == demo::kWordValues[stateOf(i)];
      });
}
BENCHMARK(BM_WordLampAfterPlcWord)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TapToPlcBit(benchmark::State& state) {
  DemoRun demo;
  std::string error;
  if (!demo.boot(kPrograms, false, &error)) return fail(state, error);
  const VRegAddr bit0 = demo::plcBit(0);
  datahub_it::Client client;
  if (!client.connect(demo.datahubPort)) return fail(state, "bare client");
  if (!demo.showsState(demo::kSwitchPlc0, 0, 20s)) return fail(state, "switch never drawn");
  std::vector<double> tap, bare;
  for (auto _ : state) {
    bool value = false;
    for (int i = 0; i < kChanges; ++i) {
      // The tap inverts the bit; the switch shows it before the next change.
      value = !value;
      Clock::time_point t0 = Clock::now(), t1;
      if (!demo.tap(demo::kSwitchPlc0)) break;
      if (!waitUntil([&] { return demo.plcBit(0) == value; }, 3s, &t1)) break;
      tap.push_back(ms(t1 - t0));
      if (!demo.showsState(demo::kSwitchPlc0, value, 3s)) break;
      // The bare write sets it back.
      value = !value;
      const uint8_t data[] = {static_cast<uint8_t>(value)};
      t0 = Clock::now();
      if (!client.send(regpack::encodeRequest(regpack::Request::write(bit0, data)))) break;
      if (!waitUntil([&] { return demo.plcBit(0) == value; }, 3s, &t1)) break;
      bare.push_back(ms(t1 - t0));
      client.answer();
      if (!demo.showsState(demo::kSwitchPlc0, value, 3s)) break;
    }
    double total = 0;
    for (double d : tap) total += d;
    state.SetIterationTime(total / 1000.0);
  }
  if (tap.size() != size_t(kChanges)) state.SkipWithError("a tap was not written");
  spread(state, "tap", tap);
  spread(state, "bare", bare);
}
BENCHMARK(BM_TapToPlcBit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A tap on the word switch until the next state's value is in the driver's memory, and its face
// shown before the next tap.
void BM_TapToPlcWord(benchmark::State& state) {
  DemoRun demo;
  std::string error;
  if (!demo.boot(kPrograms, false, &error)) return fail(state, error);
  const demo::Place switchAt{demo::kWordSwitchX, demo::kWordY};
  auto word = [&] {
    const auto w =
        demo.plc->read_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, demo::kWordPlc, 1);
    return w && !w->empty() ? int((*w)[0]) : -1;
  };
  if (!demo.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, demo::kWordPlc,
                             {static_cast<uint16_t>(demo::kWordValues[0])}))
    return fail(state, "PLC word");
  Clock::time_point drawn;
  if (!waitUntil([&] { return demo.cornerPixel(switchAt) == demo::kWordColours[0]; }, 20s, &drawn))
    return fail(state, "word switch never drawn");
  std::vector<double> tap;
  for (auto _ : state) {
    for (int i = 0; i < kChanges; ++i) {
      const int next = (i + 1) % demo::kWordStates;
      Clock::time_point t0 = Clock::now(), t1, t2;
      if (!demo.tap(switchAt)) break;
      if (!waitUntil([&] { return word() == int(demo::kWordValues[next]); }, 3s, &t1)) break;
      tap.push_back(ms(t1 - t0));
      if (!waitUntil([&] { return demo.cornerPixel(switchAt) == demo::kWordColours[next]; }, 3s, &t2)) break;
    }
    double total = 0;
    for (double d : tap) total += d;
    state.SetIterationTime(total / 1000.0);
  }
  if (tap.size() != size_t(kChanges))
    state.SkipWithError(("tap " + std::to_string(tap.size()) + " was not written").c_str());
  spread(state, "tap", tap);
}
BENCHMARK(BM_TapToPlcWord)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The rectangles (screen coordinates, edges inside) of the components of window `number` and of
// the windows it includes, as the built project file holds them: each component record starts
// with its rectangle in window coordinates.
struct Rect {
  int left, top, right, bottom;
};
void componentRects(const std::vector<uint8_t>& file, uint32_t winTable, int number, int depth,
                    std::vector<Rect>& out) {
  auto fits = [&](uint64_t at, uint64_t n) { return at + n <= file.size(); };
  const uint64_t entry = uint64_t{winTable} + 4u * uint64_t(number);
  if (number < 0 || depth > 3 || !fits(entry, 4)) return;
  const int32_t win = byteio::get_i32le(file.data() + entry);
  if (win <= 0 || !fits(uint32_t(win), project_builder::kWinHeadSize)) return;
  const uint8_t* w = file.data() + win;
  const int wx = byteio::get_i16le(w), wy = byteio::get_i16le(w + 2);
  const int count = byteio::get_i16le(w + 34);
  for (int i = 0; i < count && fits(uint64_t(win) + project_builder::kWinHeadSize + 8u * (i + 1), 0); ++i) {
    const int32_t at = byteio::get_i32le(w + project_builder::kWinHeadSize + 8 * i + 4);
    if (at <= 0 || !fits(uint32_t(at), 8)) continue;
    const uint8_t* r = file.data() + at;
    out.push_back({wx + byteio::get_i16le(r), wy + byteio::get_i16le(r + 2), wx + byteio::get_i16le(r + 4),
                   wy + byteio::get_i16le(r + 6)});
  }
  for (int i = 0; i < 3; ++i)
    componentRects(file, winTable, byteio::get_i16le(w + 28 + 2 * i), depth + 1, out);
}

// Three pixels of the base screen's frame and pattern away from every component of the start
// screen and above the task bar, spread over the screen: what the painted screen and the start
// screen drawn from the rules have alike, whatever components the demo holds.
std::vector<std::pair<int, int>> bootProbes(const std::string& projectFile, std::string* error) {
  std::ifstream in(projectFile, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto chain = project_builder::readChain(file);
  if (!chain) {
    *error = "no window table in " + projectFile;
    return {};
  }
  std::vector<Rect> rects;
  componentRects(file, chain->winTable, demo::kBaseWin, 0, rects);
  constexpr int kGrid = 8, kMargin = 4;
  std::vector<std::pair<int, int>> free;
  for (int y = 1; y < demo::kScreenH - demo::kBarH - kMargin; y += kGrid)
    for (int x = 1; x < demo::kScreenW; x += kGrid) {
      bool clear = true;
      for (const Rect& r : rects)
        if (x >= r.left - kMargin && x <= r.right + kMargin && y >= r.top - kMargin &&
            y <= r.bottom + kMargin)
          clear = false;
      if (clear) free.emplace_back(x, y);
    }
  if (free.size() < 3) {
    *error = "no room between the components of the base screen";
    return {};
  }
  return {free.front(), free[free.size() / 2], free.back()};
}

void BM_Boot(benchmark::State& state) {
  const std::vector<uint16_t> reference = test_support::demoStartScreen();
  std::vector<std::pair<int, int>> probes;
  std::vector<double> screen, pid;
  for (auto _ : state) {
    for (int i = 0; i < kBoots; ++i) {
      DemoRun demo;
      std::string error;
      Clock::time_point t0;
      if (!demo.boot(kPrograms, false, &error, &t0, false)) {
        state.SkipWithError(error.c_str());
        break;
      }
      if (probes.empty()) probes = bootProbes(demo.board.workDir() + "/HMI0.hmi", &error);
      if (probes.empty()) {
        state.SkipWithError(error.c_str());
        break;
      }
      Clock::time_point t1, t2;
      if (!waitUntil([&] { return demo.panel->guiPid() != 0; }, 20s, &t1)) break;
      // The base screen's frame and pattern, away from the components, as the start screen has them.
      auto painted = [&] {
        for (const auto& [x, y] : probes)
          if (demo.pixel(x, y) != reference[static_cast<size_t>(y * demo::kScreenW + x)]) return false;
        return true;
      };
      if (!waitUntil(painted, 20s, &t2)) break;
      pid.push_back(ms(t1 - t0));
      screen.push_back(ms(t2 - t0));
    }
    double total = 0;
    for (double d : screen) total += d;
    state.SetIterationTime(total / 1000.0);
  }
  if (screen.size() != size_t(kBoots)) state.SkipWithError("a boot did not paint");
  for (size_t i = 0; i < probes.size(); ++i) {
    state.counters["probe" + std::to_string(i) + "_x"] = probes[i].first;
    state.counters["probe" + std::to_string(i) + "_y"] = probes[i].second;
  }
  spread(state, "screen", screen);
  spread(state, "guipid", pid);
}
BENCHMARK(BM_Boot)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
