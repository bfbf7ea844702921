// The settings form at start-up, the countdowns, the beeper and the small settings.
#include <filesystem>

#include "gui/regcomm/VExComObj.h"
#include "gui/registers/VInComObj.h"
#include "tests/gui_settings/settings_board.h"

namespace settings_test {
namespace {

using F = AppendGlobInfoSRAM;

// Follows the panel settings between the project's block in glob_append_info, the form kept in
// SRAM with its stamp and check word, and the running countdowns, beeper and FTP commands. The
// start-up tests load a project, call init() as a start does, change the form and then call init,
// update or loadFromSRam to see which side wins. loadProject has to come before init(), because it
// fills both the working block and the unchanged copy glob_append_info_init. Effects outside the
// block are read from hookLog and from the simulated board's logs.
class Settings : public SettingsBoard {};

TEST_F(Settings, FirstInitWritesFormStampAndCheckWord) {
  const pb::Project p = project(0x12345678);
  loadProject(p);
  glob_append_info.init();
  EXPECT_EQ(sramU32(SramMap::kProjectStamp), 0x12345678u);
  EXPECT_EQ(VInComObj::checkSram(), 1);
  const F f = storedForm();
  EXPECT_EQ(f.startBaseWin, 3);
  EXPECT_EQ(f.saverMinutes, 2);
  EXPECT_EQ(f.language, 1);
  EXPECT_EQ(f.beepOption, 1);
  // The address of the project, least significant byte first, one byte per word.
  EXPECT_EQ(sramBytes(SramMap::kIpOctets, 8), (std::vector<uint8_t>{20, 0, 1, 0, 168, 0, 192, 0}));
  EXPECT_EQ(hookLog.clearUsers, 1);
  // The countdown runs in ticks, 600 to the minute, so the project's 2 minutes are 1200.
  EXPECT_EQ(curScreenSaveTime(), 2 * 600);
  const auto cmds = logLines("commands.log");
  // init() also runs the FTP commands; project() sets no FTP tag, so the server is switched off.
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "/etc/ftp/ftpd off"), cmds.end());
}

// Operators change language, start window and saver time (the words of the form); a restart with
// the same project keeps them, a project with another stamp brings its own back and resets the mask.
TEST_F(Settings, SameProjectKeepsChangesAnotherRestoresItsOwn) {
  loadProject(project(0x1111));
  glob_append_info.init();
  setLw(sysreg::kLwSettingsFirst, 7);      // start window
  setLw(sysreg::kLwSettingsFirst + 1, 9);  // saver minutes
  setLw(sysreg::kLwLibLanguage, 2);        // language
  // A pattern other than zero, so that a kept mask can be told from a reset one.
  const std::vector<uint8_t> mask(SramMap::kPlcMaskSize, 0xA5);
  ASSERT_EQ(lw().writePlcMaskStore(mask.data()), 1);
  ASSERT_EQ(VInComObj::checkSram(), 1);  // single-word writes keep the check word current

  // Loading puts the project's 3, 2 and 1 back into the block, so the 7, 9 and 2 found after
  // init() can only have come from the form.
  loadProject(project(0x1111));
  glob_append_info.init();
  EXPECT_EQ(glob_append_info.u32At(glob_field::kBaseWinNo), 7u);
  EXPECT_EQ(glob_append_info.u32At(glob_field::kSaverMinutes), 9u);
  EXPECT_EQ(glob_append_info.u16At(glob_field::kLanguage), 2);
  EXPECT_EQ(curScreenSaveTime(), 9 * 600);
  EXPECT_EQ(hookLog.clearUsers, 1);  // only the first start cleared the users
  EXPECT_EQ(sramBytes(SramMap::kPlcMask, 1)[0], 0xA5);

  // The form is intact here and only its stamp, 0x1111, differs; that alone makes init() drop the
  // changes, clear the users again and zero the mask.
  loadProject(project(0x2222));
  glob_append_info.init();
  EXPECT_EQ(glob_append_info.u32At(glob_field::kBaseWinNo), 3u);
  EXPECT_EQ(glob_append_info.u32At(glob_field::kSaverMinutes), 2u);
  EXPECT_EQ(glob_append_info.u16At(glob_field::kLanguage), 1);
  EXPECT_EQ(storedForm().startBaseWin, 3);
  EXPECT_EQ(sramU32(SramMap::kProjectStamp), 0x2222u);
  EXPECT_EQ(hookLog.clearUsers, 2);
  EXPECT_EQ(sramBytes(SramMap::kPlcMask, SramMap::kPlcMaskSize),
            std::vector<uint8_t>(SramMap::kPlcMaskSize, 0));
  // Filled with 0xFF first, so the zeros must come from the read.
  std::vector<uint8_t> working(SramMap::kPlcMaskSize, 0xFF);
  ASSERT_EQ(lw().readPlcMaskOper(working.data()), 1);
  EXPECT_EQ(working, std::vector<uint8_t>(SramMap::kPlcMaskSize, 0));
}

// A damaged form is loaded in start mode 1 but not repaired, so the next normal start replaces it.
TEST_F(Settings, DamagedFormSurvivesModeOneAndIsReplacedNext) {
  loadProject(project(0x3333));
  glob_append_info.init();
  // putSram writes the bytes without refreshing the check word, unlike setLw, so the form now
  // counts as damaged.
  putSram(SramMap::kAppendInfo + F::kSaverMinutes, {44, 0});  // behind the check word's back

  VLwObj::mode = 1;
  loadProject(project(0x3333));
  glob_append_info.init();
  EXPECT_EQ(glob_append_info.u32At(glob_field::kSaverMinutes), 44u);
  EXPECT_EQ(glob_append_info.u32At(glob_field::kBaseWinNo), 3u);  // mode 1 keeps the start window
  EXPECT_EQ(storedForm().saverMinutes, 44);
  // Still 1 from the first start: the start in mode 1 did not go through the replacement that
  // clears the users.
  EXPECT_EQ(hookLog.clearUsers, 1);
  // Nothing repaired the check word: the form still reads as damaged.
  const auto guarded = sramBytes(SramMap::kCheckedFirst, SramMap::kCheckedEnd - SramMap::kCheckedFirst);
  // The check word is worked out afresh from the guarded bytes and must differ from the stored
  // one; a match would mean that mode 1 had made the damaged form look valid.
  EXPECT_NE(sramU16(SramMap::kCheckWord), VInComObj::settingsCheckWord(guarded.data()));

  // The same stamp in mode 0: now the check word decides, the project's 2 minutes replace the 44,
  // and the users are cleared a second time.
  VLwObj::mode = 0;
  loadProject(project(0x3333));
  glob_append_info.init();
  EXPECT_EQ(glob_append_info.u32At(glob_field::kSaverMinutes), 2u);
  EXPECT_EQ(storedForm().saverMinutes, 2);
  EXPECT_EQ(hookLog.clearUsers, 2);
  EXPECT_EQ(VInComObj::checkSram(), 1);
}

TEST_F(Settings, ModeOneTakesTheNormalProjectsUploadBlock) {
  pb::Project normal = project(0x4444);
  pb::setUploadPassword(normal, "Normal-001", 5);
  loadProject(normal);
  glob_append_info.init();
  // The setup project runs with a block of its own.
  VLwObj::mode = 1;
  AppendGlobInfo setup = glob_append_info;
  pb::Project other;
  pb::setUploadPassword(other, "Setup-0002", 6);
  // Bytes 32 to 95 of the settings block are the 64-byte upload block; just these are exchanged,
  // so the rest of the block still equals the normal project's.
  std::copy(other.settingsBlock.begin() + 32, other.settingsBlock.begin() + 96, setup.data() + 32);
  glob_append_info = setup;
  // HMI0.hmi and glob_append_info_init still hold the normal project, and init() in mode 1 must
  // bring its upload block back over the setup project's.
  glob_append_info.init();
  EXPECT_TRUE(std::equal(glob_append_info.data() + 32, glob_append_info.data() + 96,
                         normal.settingsBlock.begin() + 32));
}

TEST_F(Settings, UsersAlphaAndExternalClockFromTheBlock) {
  pb::Project p = project();
  // The count of 40 exceeds the 32 offsets in the block, so the hook must be handed 32, from 1000
  // to 1031, and nothing read from behind the table.
  p.setSetting32(glob_field::kUserCount, 40);  // more than the project can hold
  for (unsigned i = 0; i < glob_field::kMaxUsers; ++i)
    p.setSetting32(glob_field::kUserOffsets + 4 * i, 1000 + i);
  std::copy_n("alph", 4, p.settingsBlock.begin() + glob_field::kAlphTag);
  p.setSetting32(glob_field::kClockSource, 1);
  loadProject(p);
  glob_append_info.init();
  EXPECT_EQ(hookLog.alphaOn, 1);
  ASSERT_EQ(hookLog.users.size(), glob_field::kMaxUsers);
  EXPECT_EQ(hookLog.users.front(), 1000u);
  EXPECT_EQ(hookLog.users.back(), 1000u + glob_field::kMaxUsers - 1);
  EXPECT_EQ(glob_append_info.isExRtc(), 1);
  EXPECT_EQ(storedForm().clockSource, 1);
  // Word 2 of the start area is the format version; at 24 the clock source is not honoured, though
  // the block still says 1.
  glob_start_area.words[2] = 24;
  EXPECT_EQ(glob_append_info.isExRtc(), 0);
  // Up to the 64 account slots the block's 32 offsets are handed; a larger count is no table.
  for (const auto& [count, handed] : {std::pair{64u, 32u}, std::pair{65u, 0u}, std::pair{70u, 0u}}) {
    glob_append_info.setU32(glob_field::kUserCount, count);
    glob_append_info.init();
    // The round with 64 leaves 32 entries in the log, so an empty list at 65 shows that the hook
    // was called with a count of 0 and not merely skipped.
    EXPECT_EQ(hookLog.users.size(), handed) << count;
  }
}

TEST_F(Settings, LanguageNotBelowTheCountBecomesZero) {
  loadProject(project());
  glob_append_info.init();
  // The project has 3 languages, so 0 to 2 are valid: 2 stays, while 3 and 200 fall back to 0.
  for (const auto& [stored, expected] : {std::pair{2, 2}, std::pair{3, 0}, std::pair{200, 0}}) {
    setLw(sysreg::kLwLibLanguage, static_cast<uint16_t>(stored));
    ASSERT_EQ(glob_append_info.loadFromSRam(), 1);
    EXPECT_EQ(glob_append_info.u16At(glob_field::kLanguage), expected) << stored;
  }
}

// update takes the saver time, the beep option, the grade passwords and the kept bytes of the form.
TEST_F(Settings, UpdateTakesOverTheFormsSettings) {
  loadProject(project());
  glob_append_info.init();
  setLw(sysreg::kLwSettingsFirst + 1, 5);
  // The form has one 16-bit word for this option and the block has 32 bits: 0xFFFF must arrive
  // sign-extended as -1, not as 65535.
  setLw(sysreg::kLwBeepOption, 0xFFFF);
  setLw(sysreg::kLwGradePasswords, 0x1234);
  putSram(SramMap::kAppendInfo + F::kExtra, {0xAB, 0xCD});
  ASSERT_EQ(glob_append_info.update(), 1);
  EXPECT_EQ(glob_append_info.u32At(glob_field::kSaverMinutes), 5u);
  EXPECT_EQ(curScreenSaveTime(), 5 * 600);
  EXPECT_EQ(glob_append_info.i32At(glob_field::kBeepOption), -1);
  EXPECT_EQ(glob_append_info.u32At(glob_field::kGradePasswords), 0x1234u);
  EXPECT_EQ(glob_append_info.byteAt(glob_field::kExtraFirst), 0xAB);
  EXPECT_EQ(glob_append_info.byteAt(glob_field::kExtraFirst + 1), 0xCD);
  // A running countdown is restarted only when the minutes change.
  glob_append_info.saveScreen();
  // One saveScreen has taken the countdown from 3000 to 2999; an update with the same 5 minutes
  // must not put it back to 3000, or regular updates would keep the screen from ever going dark.
  ASSERT_EQ(glob_append_info.update(), 1);
  EXPECT_EQ(curScreenSaveTime(), 5 * 600 - 1);
}

// storeToSRam stores the project's own block over whatever the form holds.
TEST_F(Settings, StoreToSramWritesTheProjectsBlock) {
  loadProject(project(0x5555));
  glob_append_info.init();
  // Start window 12 and a zeroed stamp make the form differ from the project, so the 3 and the
  // 0x5555 below must come from the store.
  setLw(sysreg::kLwSettingsFirst, 12);
  putSram(SramMap::kProjectStamp, {0, 0, 0, 0});
  ASSERT_EQ(glob_append_info_init.storeToSRam(), 1);
  EXPECT_EQ(storedForm().startBaseWin, 3);
  EXPECT_EQ(sramU32(SramMap::kProjectStamp), 0x5555u);
  EXPECT_EQ(VInComObj::checkSram(), 1);
}

// The event-history words are written as 0 by every save; the port records come from the project.
TEST_F(Settings, SaveZeroesEventWordsAndFillsPortRecords) {
  loadProject(project());
  ComPortRecord port0 = ComPortRecord::launcherDefault(0);
  port0.baud = 19200;
  // One record means port 0 only; port 1 then has to keep the bytes of the previous form.
  glob_com_info = {VComInfo(port0)};
  // save() takes the download port and the bytes of ports without a record from the previous form,
  // but not its event words, which is why these start at 7 and 3 here.
  AppendGlobInfoSRAM previous;
  previous.eventCount = 7;
  previous.eventNext = 3;
  previous.downloadPort = 4661;
  previous.ports[1].bytes.fill(0x5A);
  AppendGlobInfoSRAM f;
  f.save(glob_append_info, &previous);
  EXPECT_EQ(f.eventCount, 0);
  EXPECT_EQ(f.eventNext, 0);
  EXPECT_EQ(f.downloadPort, 4661);
  EXPECT_EQ(byteio::get_u32le(f.ports[0].bytes.data() + 2), 19200u);
  EXPECT_EQ(f.ports[1].bytes, previous.ports[1].bytes);  // port 1 has no record
  uint8_t bytes[F::kSize];
  f.encode(bytes);
  AppendGlobInfoSRAM back;
  // Encoding, decoding and encoding again must give the same bytes; a field that decode dropped or
  // misplaced would show as a difference.
  back.decode(bytes);
  uint8_t again[F::kSize];
  back.encode(again);
  EXPECT_TRUE(std::equal(bytes, bytes + F::kSize, again));
  EXPECT_EQ(byteio::get_u16le(bytes + F::kDownloadPort), 4661);
  EXPECT_EQ(bytes[F::kIpWords], 20);
  EXPECT_EQ(bytes[F::kIpWords + 6], 192);
  EXPECT_EQ(bytes[F::kMaskWords + 0], 0);
  EXPECT_EQ(bytes[F::kMaskWords + 2], 255);
}

// ---- countdowns ----

TEST_F(Settings, SaverZeroNeverDarkensOneMinuteDarkensAfter600Ticks) {
  loadProject(project());
  // 0 minutes switches the saver off; 2000 ticks are more than three minutes, and the light must
  // still be on.
  glob_append_info.setU32(glob_field::kSaverMinutes, 0);
  glob_append_info.initCurScrSaveTime();
  for (int i = 0; i < 2000; ++i) {
    ++timer_info;
    BfTimer();
  }
  EXPECT_EQ(backLightState(), 1);

  glob_append_info.setU32(glob_field::kSaverMinutes, 1);
  glob_append_info.initCurScrSaveTime();
  for (int i = 0; i < 300; ++i) {
    ++timer_info;
    BfTimer();
  }
  // 300 of the 600 ticks are used up by now; after the restart the light must last the full 600
  // and go out exactly on the last one.
  glob_append_info.initCurScrSaveTime();  // an input restarts it
  for (int i = 1; i <= 600; ++i) {
    ++timer_info;
    BfTimer();
    ASSERT_EQ(backLightState(), i < 600 ? 1 : 0) << i;
  }
  EXPECT_EQ(lb(sysreg::kLbBacklightOff), 1);
  // Further ticks in the dark must not report again: the log ends with one message for the whole
  // test.
  for (int i = 0; i < 700; ++i) {
    ++timer_info;
    BfTimer();
  }
  EXPECT_EQ(hookLog.modeSetMsgs.size(), 1u);
}

TEST_F(Settings, WindowReturnRemembersAndComesBack) {
  loadProject(project());
  glob_append_info.setU32(glob_field::kReturnMinutes, 1);
  glob_append_info.setU32(glob_field::kReturnWin, 2);
  glob_append_info.setU32(glob_field::kRememberWin, 1);
  glob_append_info.initCurWinSaveTime();
  // One minute is 600 calls: 599 must do nothing, and the next one switches from the current
  // window 5 to window 2.
  for (int i = 0; i < 599; ++i) glob_append_info.saveWin();
  EXPECT_TRUE(hookLog.switches.empty());
  glob_append_info.saveWin();
  ASSERT_EQ(hookLog.switches.size(), 1u);
  EXPECT_EQ(hookLog.switches[0], std::make_pair(5, 2));
  EXPECT_EQ(srcretBaseWinNo(), 5);
  glob_append_info.initCurWinSaveTime();  // the operator touches: back to window 5
  ASSERT_EQ(hookLog.switches.size(), 2u);
  EXPECT_EQ(hookLog.switches[1], std::make_pair(2, 5));
  // -1 means that no window is remembered, so a further touch has nowhere to return to.
  EXPECT_EQ(srcretBaseWinNo(), -1);

  // Before format version 24 the window return does nothing.
  glob_start_area.words[2] = 23;
  glob_append_info.initCurWinSaveTime();
  for (int i = 0; i < 700; ++i) glob_append_info.saveWin();
  EXPECT_EQ(hookLog.switches.size(), 2u);
}

// ---- beeper ----

TEST_F(Settings, LoopBeepPulsesFor30TicksAndLb9141StopsIt) {
  const int line = beepLine(100, 1);
  ASSERT_EQ(line, 95);
  // A pulse drives the line up and down again, which makes two changes.
  auto pulses = [&] { return *board::sim::gpio_line_changes(0, line) / 2; };
  timer_info = 1000;
  AppendGlobInfo::gpio_loopbeep(3);
  std::vector<uint32_t> pulsedAt{timer_info.load()};
  for (int t = 1; t <= 40; ++t) {
    // The argument 3 starts the loop, and 0 on later ticks carries it on. Started at tick 1000, it
    // pulses on each tick up to 1030, which with the start makes 31 entries, and is silent from
    // 1031 to 1040.
    ++timer_info;
    const uint32_t before = pulses();
    AppendGlobInfo::gpio_loopbeep(0);
    if (pulses() != before) pulsedAt.push_back(timer_info.load());
  }
  ASSERT_EQ(pulsedAt.size(), 31u);
  EXPECT_EQ(pulsedAt.back(), 1030u);

  AppendGlobInfo::gpio_loopbeep(3);
  AppendGlobInfo::gpio_loopbeep(0);
  // The stop bit is a one-time request: the next loop call ends the beeping and clears the bit
  // itself, as the check below the loop shows.
  setLb(sysreg::kLbStopBeep, true);
  const uint32_t before = pulses();
  for (int t = 0; t < 5; ++t) {
    ++timer_info;
    AppendGlobInfo::gpio_loopbeep(0);
  }
  EXPECT_EQ(pulses(), before);
  EXPECT_EQ(lb(sysreg::kLbStopBeep), 0);
  AppendGlobInfo::gpio_loopbeep(5);
  AppendGlobInfo::gpio_loopbeep(-1);
  // The calls with 5 and -1 together add exactly one pulse.
  EXPECT_EQ(pulses(), before + 1);
}

TEST_F(Settings, BeepLinesPerModelRow) {
  struct Row {
    int model, unit, kind1, kind2;
  };
  for (const Row& r : {Row{50, 0, 9, 4}, Row{3, 0, 9, 17}, Row{100, 0, 95, 101}, Row{110, 0, 77, 78},
                       Row{112, 1, 34, 35}, Row{233, 0, 100, 101}, Row{250, 0, 9, 4}}) {
    useModel(r.model);
    // Emptied for each row, so the log holds this model's beeps and nothing else.
    clearLog("gpio.log");
    AppendGlobInfo::gpio_beep(1, 1);
    AppendGlobInfo::gpio_beep(2, 1);
    AppendGlobInfo::gpio_beep(1, 0);  // beeping off
    AppendGlobInfo::gpio_beep(3, 1);  // a kind without a line
    const std::string u = std::to_string(r.unit) + ".";
    // Each beep is logged as the line going to 1 and back to 0. Comparing the whole log also
    // proves that the call with beeping off and the one with kind 3 touched no line.
    EXPECT_EQ(logLines("gpio.log"), (std::vector<std::string>{"gpio " + u + std::to_string(r.kind1) + " 1",
                                                              "gpio " + u + std::to_string(r.kind1) + " 0",
                                                              "gpio " + u + std::to_string(r.kind2) + " 1",
                                                              "gpio " + u + std::to_string(r.kind2) + " 0"}))
        << "model " << r.model;
  }
}

// ---- small settings ----

TEST_F(Settings, ScrollBarWidth) {
  AppendGlobInfo s;
  EXPECT_EQ(s.loadSysScrBarWd(), 20);
  s.setTag(glob_field::kSwdTag, "swd");
  s.setByte(glob_field::kScrollBarWidth, 12);
  // The tag alone is not enough: a width of 12 is refused and the default of 20 stands, while 31
  // is taken.
  EXPECT_EQ(s.loadSysScrBarWd(), 20);
  s.setByte(glob_field::kScrollBarWidth, 31);
  EXPECT_EQ(s.loadSysScrBarWd(), 31);
  // The width byte is still 31, but one wrong letter in the tag makes it count as unset.
  s.setTag(glob_field::kSwdTag, "swx");
  EXPECT_EQ(s.loadSysScrBarWd(), 20);
}

TEST_F(Settings, FtpCommandsMaskThePassword) {
  AppendGlobInfo s;
  s.setTag(glob_field::kFtpTag, "ftp1");
  s.setTag(glob_field::kFtpPassword, "pa ss;12");  // 8 characters, no NUL behind them
  s.setTag(glob_field::kFtpPassword + 8, "XYZ");   // the next field must not leak into it
  const auto before = logLines("commands.log").size();
  EXPECT_EQ(s.exeFtpCmd(), 1);
  const auto cmds = logLines("commands.log");
  ASSERT_EQ(cmds.size(), before + 2);
  EXPECT_EQ(cmds[before], "/etc/ftp/ftpd on");
  // The log shows asterisks where the command itself carries the password, as the argv check below
  // confirms.
  EXPECT_EQ(cmds[before + 1], "/etc/ftp/chgftppwd ***");
  // The password is one argument of its own, so the blank and the semicolon in it stay plain
  // characters and split nothing.
  const std::vector<std::string> want{"/etc/ftp/chgftppwd", "pa ss;12"};
  EXPECT_EQ(ftpCommandLines(s).back().argv, want);

  // The length is given because a string_view built from the literal alone would end at the first
  // NUL. A shorter password ends at its NUL, leaving "ab".
  s.setTag(glob_field::kFtpPassword, std::string_view("ab\0\0\0\0\0\0", 8));
  EXPECT_EQ(ftpCommandLines(s).back().argv, (std::vector<std::string>{"/etc/ftp/chgftppwd", "ab"}));
  // With the FTP tag off, the password is not sent at all: a single command remains.
  s.setTag(glob_field::kFtpTag, "ftp0");
  const auto off = ftpCommandLines(s);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].argv, (std::vector<std::string>{"/etc/ftp/ftpd", "off"}));
}

TEST_F(Settings, ProjectFileSettingsBlockAndCutFile) {
  pb::Project p = project();
  p.setSetting32(glob_field::kUploadAllowed, 1);
  loadProject(p);
  AppendGlobInfo got;
  ASSERT_EQ(LoadHmiGlibInf(&got), 1);
  EXPECT_TRUE(std::equal(got.data(), got.data() + AppendGlobInfo::kSize, p.settingsBlock.begin()));
  EXPECT_EQ(CanPrjUpload(), 1);

  const std::string file = board_.workDir() + "/HMI0.hmi";
  const auto bytes = *p.build();
  // The block is found through three offsets: header byte 20 gives the segment, the segment's
  // first word gives the next table, and byte 16 of that gives the settings block.
  const uint32_t seg = byteio::get_u32le(bytes.data() + 20);
  const uint32_t glob = byteio::get_u32le(bytes.data() + seg);
  const uint32_t block = byteio::get_u32le(bytes.data() + glob + 16);
  AppendGlobInfo stale;
  stale.setU32(0, 0xDEADBEEF);
  // The cuts fall inside the settings block, before the table's offset at byte 16, and before the
  // header's offset at byte 20. They go from long to short because the same file is cut again each
  // time, and resizing upwards would fill it with zeros.
  for (uint64_t cut : {uint64_t{block} + 100, uint64_t{glob} + 10, uint64_t{10}}) {
    std::filesystem::resize_file(file, cut);
    // The marker in the first word must survive, as a failed load may not leave a half-filled
    // block behind.
    AppendGlobInfo out = stale;
    EXPECT_EQ(LoadHmiGlibInf(&out), 0) << cut;
    EXPECT_EQ(out.u32At(0), 0xDEADBEEFu);
    EXPECT_EQ(CanPrjUpload(), 0);
  }
  // An offset that leads outside the file.
  std::vector<uint8_t> bad = bytes;
  // The block would now begin 100 bytes before the end of the file, which is less than it needs,
  // so the load must refuse the offset.
  byteio::put_u32le(bad.data() + glob + 16, static_cast<uint32_t>(bad.size()) - 100);
  ASSERT_TRUE(pb::writeProjectBytes(bad, file));
  AppendGlobInfo out;
  EXPECT_EQ(LoadHmiGlibInf(&out), 0);
  std::filesystem::remove(file);
  EXPECT_EQ(LoadHmiGlibInf(&out), 0);
}

}  // namespace
}  // namespace settings_test
