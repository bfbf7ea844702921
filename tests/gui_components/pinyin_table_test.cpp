// The built-in pinyin index as the generator wrote it: the 439 syllables in their order, each
// head letter's list from the empty tail on, whole GB2312 pairs of the Hanzi rows only, no
// character twice in a list, i, u and v empty, partial syllables sharing a full syllable's list;
// and the lookups on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gui/components/VPinyinIndex.h"

namespace {

// The pieces join into one literal, so each line but the last ends in a space; without it two
// syllables would fuse and the count of 439 would fail. The order matters too, since the list is
// compared element by element.
const char kSyllables[] =
    "a ai an ang ao b ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu c ca cai can cang "
    "cao ce cen ceng ch cha chai chan chang chao che chen cheng chi chon chong chou chu chuai chuan "
    "chuang chui chun chuo ci con cong cou cu cuan cui cun cuo d da dai dan dang dao de deng di dian diao "
    "die ding diu don dong dou du duan dui dun duo e en er f fa fan fang fei fen feng fo fou fu g ga gai "
    "gan gang gao ge gei gen geng gon gong gou gu gua guai guan guang gui gun guo h ha hai han hang hao "
    "he hei hen heng hon hong hou hu hua huai huan huang hui hun huo i j ji jia jian jiang jiao jie jin "
    "jing jion jiong jiu ju juan jue jun k ka kai kan kang kao ke ken keng kon kong kou ku kua kuai kuan "
    "kuang kui kun kuo l la lai lan lang lao le lei leng li lian liang liao lie lin ling liu lon long "
    "lou lu luan lue lun luo lv m ma mai man mang mao me mei men meng mi mian miao mie min ming miu mo "
    "mou mu n na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu non nong nu nuan "
    "nue nuo nv o ou p pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu q qi qia qian "
    "qiang qiao qie qin qing qiong qiu qu quan que qun r ran rang rao re ren reng ri ron rong rou ru "
    "ruan rui run ruo s sa sai san sang sao se sen seng sh sha shai shan shang shao she shen sheng shi "
    "shou shu shua shuai shuan shuang shui shun shuo si son song sou su suan sui sun suo t ta tai tan "
    "tang tao te teng ti tian tiao tie ting ton tong tou tu tuan tui tun tuo u v w wa wai wan wang wei "
    "wen weng wo wu x xi xia xian xiang xiao xie xin xing xion xiong xiu xu xuan xue xun y ya yan yang "
    "yao ye yi yin ying yo yon yong you yu yuan yue yun z za zai zan zang zao ze zei zen zeng zh zha "
    "zhai zhan zhang zhao zhe zhen zheng zhi zhon zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo "
    "zi zon zong zou zu zuan zui zun zuo";

std::vector<std::string> words(const char* s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Every syllable of the built-in index with its candidate string, in index order.
std::vector<std::pair<std::string, const uint8_t*>> syllables() {
  // Each pair keeps the index's own pointer rather than a copy of the list, which lets a later
  // test see whether two syllables share one list.
  std::vector<std::pair<std::string, const uint8_t*>> out;
  // A list ends at the entry whose tail is null, while an empty tail is a real entry: the bare
  // letter. The tail leaves out the head letter, so h = 25 with tail "hong" gives "zhong".
  for (int h = 0; h < 26; ++h)
    for (const PyIndexItem* i = PY_index_headletter[h]; i->tail != nullptr; ++i)
      out.emplace_back(std::string(1, static_cast<char>('a' + h)) + i->tail, i->candidates);
  return out;
}

// Joins two bytes into one code, lead byte high: 0xD6 then 0xD0 gives 0xD6D0. Only the lead
// position is tested for the terminator, so the string must hold whole pairs; an odd length would
// step over its end.
std::vector<uint16_t> characters(const uint8_t* s) {
  std::vector<uint16_t> out;
  for (size_t i = 0; s[i] != 0; i += 2) out.push_back(static_cast<uint16_t>(s[i] << 8 | s[i + 1]));
  return out;
}

bool partial(const std::string& s) {
  // The single letters a, e, o, i, u and v are not partial. The size test comes before compare()
  // because the start position, size - 2, would wrap around for a single letter.
  return (s.size() == 1 && std::string("aeoiuv").find(s) == std::string::npos) || s == "ch" || s == "sh" ||
         s == "zh" || (s.size() > 2 && s.compare(s.size() - 2, 2, "on") == 0);
}

TEST(PinyinTable, TheSyllablesInTheirOrder) {
  std::vector<std::string> got;
  for (const auto& [s, c] : syllables()) got.push_back(s);
  const std::vector<std::string> want = words(kSyllables);
  // Checks the expected list itself first, so a slip in the literal stops the test before the
  // index is compared with it.
  ASSERT_EQ(want.size(), 439u);
  EXPECT_EQ(got, want);
  for (int h = 0; h < 26; ++h) {
    ASSERT_NE(PY_index_headletter[h], nullptr);
    EXPECT_STREQ(PY_index_headletter[h]->tail, "")
        << "list " << char('a' + h) << " begins with the bare letter";
  }
}

TEST(PinyinTable, ListsOfWholeHanziPairsEachCharacterOnce) {
  size_t total = 0;
  for (const auto& [s, c] : syllables()) {
    SCOPED_TRACE(s);
    ASSERT_NE(c, nullptr);
    const size_t bytes = std::strlen(reinterpret_cast<const char*>(c));
    EXPECT_EQ(bytes % 2, 0u) << "whole pairs only";
    // A new set for each syllable: a character may come back under another reading, but not within
    // one list.
    std::set<uint16_t> seen;
    for (uint16_t ch : characters(c)) {
      EXPECT_GE(ch >> 8, 0xB0) << std::hex << ch;  // the Hanzi rows
      EXPECT_LE(ch >> 8, 0xF7) << std::hex << ch;
      EXPECT_GE(ch & 0xFF, 0xA1) << std::hex << ch;
      EXPECT_LE(ch & 0xFF, 0xFE) << std::hex << ch;
      EXPECT_TRUE(seen.insert(ch).second) << "twice: " << std::hex << ch;
    }
    const bool empty = s == "i" || s == "u" || s == "v";
    // Compares both ways: i, u and v must be empty, and no other syllable may be.
    EXPECT_EQ(bytes == 0, empty) << "only i, u and v are empty";
    // Level 1 before level 2, by code within a level.
    const std::vector<uint16_t> chars = characters(c);
    // One ascending check covers both levels, because the level 1 rows have lower lead bytes than
    // those of level 2.
    EXPECT_TRUE(std::is_sorted(chars.begin(), chars.end()));
    // Partial syllables reuse a full syllable's list, so adding them would count the same
    // characters again. A character with several readings counts once for each: 0xD6D8 adds one
    // under zhong and one under chong.
    if (!partial(s)) total += chars.size();
  }
  EXPECT_GT(total, 6763u) << "every character of the two levels at least once, some under several readings";
}

TEST(PinyinTable, PartialSyllablesShareTheFirstFullOne) {
  std::map<std::string, const uint8_t*> by;
  for (const auto& [s, c] : syllables()) by[s] = c;
  // The full partner is the first one in table order, which is why r goes with ran: the table has
  // no ra.
  const std::pair<const char*, const char*> cases[] = {
      {"b", "ba"},       {"c", "ca"}, {"ch", "cha"},   {"chon", "chong"}, {"j", "ji"},
      {"jion", "jiong"}, {"q", "qi"}, {"r", "ran"},    {"sh", "sha"},     {"x", "xi"},
      {"xion", "xiong"}, {"y", "ya"}, {"yon", "yong"}, {"zh", "zha"},     {"zhon", "zhong"},
  };
  // These are pointers, so equality means the very same list, not merely equal contents.
  for (const auto& [p, full] : cases) EXPECT_EQ(by[p], by[full]) << p;
  EXPECT_NE(by["a"], by["ai"]) << "a is a syllable of its own";
}

TEST(PinyinTable, CommonCharactersUnderTheirReadings) {
  struct Case {
    const char* syllable;
    uint16_t gb;  // lead byte high
  };
  // The umlaut syllables are keyed with v in lv and nv, but with a plain u in lue.
  const Case cases[] = {{"zhong", 0xD6D0},  // zhong1
                        {"ai", 0xB0AE},     // ai4
                        {"lv", 0xC2CC},     // lu:4
                        {"lue", 0xC2D4},    // lu:e4
                        {"nv", 0xC5AE},     // nu:3
                        {"guo", 0xB9FA},    // guo2
                        {"zhong", 0xD6D8},  // zhong4 and chong2: under both
                        {"chong", 0xD6D8}};
  for (const Case& c : cases) {
    const uint8_t* s = FindHzkTab(c.syllable);
    ASSERT_NE(s, nullptr) << c.syllable;
    const auto chars = characters(s);
    EXPECT_NE(std::find(chars.begin(), chars.end(), c.gb), chars.end())
        << c.syllable << " " << std::hex << c.gb;
  }
  // The result is the length of the longest leading syllable, which is where the next one starts:
  // "zhong" takes 5 letters and leaves "guo", although "zhon" would already match at 4.
  EXPECT_EQ(FindNextPyIdx("zhongguo"), 5);
  // Letters behind the first syllable do not change the list that is found.
  EXPECT_EQ(FindHzkTab("zhongguo"), FindHzkTab("zhong"));
  EXPECT_EQ(FindHzkTab("zhon"), FindHzkTab("zhong"));
  EXPECT_EQ(FindNextPyIdx("zhon"), 4);
}

}  // namespace
