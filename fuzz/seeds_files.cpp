// Seeds of the targets over files the panel reads back: the setup-project list, CSV rows, the
// account space, recipe files and fonts.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/seeds.h"
#include "gui/registers/VErwObj.h"
#include "gui/registers/VInComObj.h"
#include "gui/services/VUserFile.h"

namespace fuzz::seeds {

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

void idmaps() {
  put("idmap", "models", text("$100,setup100.hmi\r\n$200,setup200.hmi\r\n#\r\n$300,after.hmi\r\n"));
  // Each entry breaks the plain form in its own way: text before the dollar sign, a number that is
  // no digit, no comma, a name that climbs a folder, and an end mark with no line break before it.
  put("idmap", "noise", text("junk $12,a\n$x,b\n$100\n$100,../up\n$9999,ok.hmi#"));
  put("idmap", "long", text("$100," + std::string(80, 'n') + "\n$100,second.hmi\n"));
  put("idmap", "empty", Bytes{});
}

// Low byte first behind the mark FF FE; the high byte is a fixed zero, so this holds for ASCII
// text only: 'T' becomes 54 00.
Bytes utf16(const std::string& s) {
  Bytes b{0xFF, 0xFE};
  for (char c : s) b.insert(b.end(), {static_cast<uint8_t>(c), 0});
  return b;
}

void csvs() {
  const std::string title = "TIME,ACT ,CONTENT,\n";
  const std::string dated =
      title + "08:15:02,3,Pump on\n23:59:59,1,late\n00:00:01,2," + std::string(300, 'L') + "\n";
  // The leading byte goes with the layout: 0 before rows that start with the time, 1 before those
  // with a count line and a DATE column.
  put("csv", "dated", cat({Bytes{0}, text(dated)}));
  put("csv", "dated_utf16", cat({Bytes{0}, utf16(dated)}));
  std::string lines;
  for (int i = 0; i < 5; ++i) lines += "2027-03-05,08:15:0" + std::to_string(i) + ",1,x\n";
  // The count line must agree with the five rows built above.
  const std::string fixed = "00000005,\nDATE," + title + lines;
  put("csv", "fixed", cat({Bytes{1}, text(fixed)}));
  put("csv", "fixed_utf16", cat({Bytes{1}, utf16(fixed)}));
  put("csv", "no_end", cat({Bytes{0}, text(title + "08:15:02,3,Pump")}));
  put("csv", "bad_time", cat({Bytes{0}, text(title + "8:1:2,x\n08:15:02;3;Pump\n")}));
}

// The account space as gui itself stores it, in the board's flash recipe file.
void accounts() {
  fuzz::board();
  VInComObj::loadEeHwInfo();
  const std::string path = fuzz::board() + "/work/" + VFrwObj::kFileName;
  for (int users : {0, 1, 3, 32}) {
    // Without this, a store that wrote nothing would leave the previous round's file to be read
    // back and saved under the wrong user count.
    unlink(path.c_str());
    VUserItem items[VUserFile::kItems];
    for (int i = 0; i < users; ++i) {
      items[i].flags = VUserItem::kFlagValid;
      items[i].setName("user" + std::to_string(i));
      items[i].password = 1000 + static_cast<uint32_t>(i);
      // One bit per user, from 1 for user0 to 0x80000000 for user31, which is why the shifted one
      // is unsigned.
      items[i].rights = 1u << (i % 32);
    }
    VUserFile::Instance().storeInf(VUserHead{static_cast<uint32_t>(users), VUserItem::kSize}, items);
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!file.empty()) put("account", "users" + std::to_string(users), file);
  }
  unlink(path.c_str());
}

void recipes() {
  Bytes b(4096);
  // 13 is odd, so all 256 byte values occur before the pattern repeats; index 20 gives 260, stored
  // as 4.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13);
  put("recipe", "short", Bytes(b.begin(), b.begin() + 10));
  put("recipe", "page", b);
  put("recipe", "empty", Bytes{});
}

// Parameters: mode, height, style, flags, gap, count, codes; the font follows in mode 0.
Bytes ttfParams(uint8_t mode, uint8_t height, uint8_t style, uint8_t flags, const std::u16string& text) {
  // The count is cut to one byte, so it matches the codes only for texts of up to 255 units.
  Bytes b{mode, height, style, flags, 2, static_cast<uint8_t>(text.size())};
  for (char16_t c : text) b = cat({b, le16(c)});
  return b;
}

void ttfs() {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::ifstream in(dejavu, std::ios::binary);
  // If the font cannot be opened this stays empty: font_head is then left out, while the mode 1
  // seeds, which hold parameters alone, are still written.
  const Bytes font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int n = 0;
  for (uint8_t height : {8, 20, 64, 0, 255})
    for (uint8_t style : {0, 1, 2, 3}) {
      // With four styles per height, a flag on every third seed shifts between styles: 0 and 3 at
      // height 8, 2 at height 20.
      const Bytes p = ttfParams(1, height, style, n % 3 == 0 ? 0x10 : 0, u"Hg\u00e9W\u4e2d ");
      put("ttf", "dejavu" + std::to_string(n++), p);
    }
  // The font itself fuzzed: a small part of it, since the whole face is 700 KB.
  if (font.size() > 65536)
    put("ttf", "font_head", cat({ttfParams(0, 20, 0, 0, u"Ag"), Bytes(font.begin(), font.begin() + 65536)}));
}

}  // namespace

void fileSeeds() {
  ttfs();
  idmaps();
  csvs();
  accounts();
  recipes();
}

}  // namespace fuzz::seeds
