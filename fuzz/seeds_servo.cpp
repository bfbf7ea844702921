// Seeds of the package and host-request targets: the builder's packages (one and two projects,
// with and without programs, and each damage the builder makes), driver containers (whole and
// damaged), host reads and writes as the PC-side client sends them, with the datahub answers they
// get relayed.
#include "fuzz/seeds.h"
#include "shared/regpack.h"
#include "tools/pclink/pclink_client.h"
#include "tools/projectbuilder/package.h"
#include "tools/projectbuilder/project_builder.h"

namespace fuzz::seeds {

namespace {

namespace pb = project_builder;

// Gives each member its own fill byte, so its bytes can be told apart in a built package. If the
// empty hmi project does not build, the member is left empty and the package is still tried.
pb::PackageProject project(const std::string& description) {
  pb::PackageProject p;
  p.description = description;
  p.sramHead = {1, 2};
  p.hmi = pb::Project{}.build().value_or(Bytes{});
  p.drivers.push_back({2, 0x1234, Bytes(40, 0x7F), Bytes(20, 0x3F)});
  p.macros.push_back({1, Bytes(16, 0x11)});
  p.fonts.push_back({3, Bytes(24, 0x22)});
  p.lpt = Bytes(8, 0x33);
  p.uncompile = Bytes(8, 0x44);
  return p;
}

// One counter numbers the whole and damaged seeds of both packages and goes on into the damaged
// containers. It moves only when a seed is written, so a failed build or a damage that yields
// nothing leaves no gap: the first package gives pkg0 and pkg1, its damaged forms start at
// damaged2.
void packages() {
  pb::Package one;
  one.projects.push_back(project("line one"));
  // The copy is taken before the second project is added, so the first package keeps a single
  // project.
  pb::Package two = one;
  two.projects.push_back(project("line two"));
  two.programs = std::vector<pb::PackageProgram>{{PkgExtRecord::kGui, 2100, Bytes(64, 0x55)}};
  int n = 0;
  for (const pb::Package* p : {&one, &two}) {
    const auto bytes = p->build();
    if (!bytes) continue;
    for (uint8_t hmi : {0, 1}) put("package", "pkg" + std::to_string(n++), cat({Bytes{hmi}, *bytes}));
    for (pb::PackageDamage d :
         {pb::PackageDamage::kProjectCountTooLarge, pb::PackageDamage::kTableOffsetPastEnd,
          pb::PackageDamage::kDriverCountTooLarge, pb::PackageDamage::kMacroRowsPastEnd,
          pb::PackageDamage::kMemberPastEnd, pb::PackageDamage::kProgramPastEnd,
          pb::PackageDamage::kProgramCountTooLarge, pb::PackageDamage::kCutShort})
      if (const auto damaged = pb::damagePackage(*bytes, d))
        put("package", "damaged" + std::to_string(n++), cat({Bytes{0}, *damaged}));
  }
  // Containers share the target with packages; their leading byte is 0x80 where packages have 0 or
  // 1.
  const Bytes soex =
      pb::buildSoex({{17, 1, Bytes(32, 0x7F)}, {18, 2, Bytes(16, 0x18)}, {19, 3, Bytes(8, 0x19)}});
  put("package", "soex", cat({Bytes{0x80}, soex}));
  for (pb::SoexDamage d : {pb::SoexDamage::kCountTooLarge, pb::SoexDamage::kRecordsPastEnd,
                           pb::SoexDamage::kOffsetPastEnd, pb::SoexDamage::kMemberCutShort})
    put("package", "soex_damaged" + std::to_string(n++), cat({Bytes{0x80}, pb::damageSoex(soex, d)}));
  put("package", "plain_driver", cat({Bytes{0x80}, Bytes(64, 0x7F)}));
}

// Each input is a count byte, that many answers behind 16-bit lengths, then chunks made of a port
// byte, a 16-bit length and the bytes.
void hostRequests() {
  pclink::HostRegister word;
  word.devicePort = 0;
  word.elemBytes = 2;
  word.regType = 255;
  word.count = 2;
  word.address = 100;
  pclink::HostRegister bits = word;
  bits.elemBytes = 0;
  bits.count = 12;
  // Four bytes fill the two registers of two bytes each that the word request names.
  const Bytes values{1, 2, 3, 4};
  const Bytes read = pclink::hostReadRequest(word);
  const Bytes write = pclink::hostWriteRequest(word, values);
  // Twelve bits take two bytes: eight set in 0xFF and four in 0x0F.
  const Bytes bitWrite = pclink::hostWriteRequest(bits, Bytes{0xFF, 0x0F});
  const Bytes dataAnswer = regpack::encodeAnswer(regpack::Answer::dataOf(regpack::REALTIME_READ, values));
  const Bytes writeAnswer = regpack::encodeAnswer(regpack::Answer::statusOf(regpack::REALTIME_WRITE, 1, 0));
  const Bytes pending = regpack::encodeAnswer(regpack::Answer::statusOf(regpack::REALTIME_READ_CHECK, 0, 1));
  // The count is one byte, so a list must stay within 255 answers. An empty list gives a lone zero
  // byte, which the no_answer seed uses.
  auto answers = [](const std::vector<Bytes>& as) {
    Bytes b{static_cast<uint8_t>(as.size())};
    for (const Bytes& a : as) b = cat({b, le16(a.size()), a});
    return b;
  };
  auto chunk = [](uint8_t port, const Bytes& c) { return cat({Bytes{port}, le16(c.size()), c}); };
  put("host_request", "read", cat({answers({dataAnswer}), chunk(0, read)}));
  // Two status answers stand ahead of the data, so the data comes only as the third answer.
  put("host_request", "read_pending", cat({answers({pending, pending, dataAnswer}), chunk(2, read)}));
  put("host_request", "write", cat({answers({writeAnswer}), chunk(1, write)}));
  put("host_request", "bit_write", cat({answers({writeAnswer}), chunk(0, bitWrite)}));
  put("host_request", "no_answer", cat({answers({}), chunk(0, read)}));
  // Every piece gets its own port byte and length. A request of 10 bytes would become chunks of 3,
  // 3, 3 and 1.
  Bytes split;
  for (size_t at = 0; at < read.size(); at += 3)
    split = cat(
        {split, chunk(0, Bytes(read.begin() + static_cast<std::ptrdiff_t>(at),
                               read.begin() + static_cast<std::ptrdiff_t>(std::min(read.size(), at + 3))))});
  put("host_request", "split", cat({answers({dataAnswer}), split}));
  put("host_request", "noise",
      cat({answers({dataAnswer}), chunk(0, Bytes{0x60, 0x71, 0x00}), chunk(0, read)}));

  // The relay (85) as a command of the command target.
  const Bytes relayed =
      pclink::relayRequest({127, 0, 0, 1}, 4660, regpack::encodeRequest(regpack::Request::single(3, {})));
  // Four bytes are dropped in front and one at the end, so the length is the size less 5: a frame
  // of 30 bytes gives 25. Change the length and both bounds together.
  put("pclink_commands", "relay",
      cat({Bytes{0}, le16(relayed.size() - 5), Bytes(relayed.begin() + 4, relayed.end() - 1)}));
}

}  // namespace

void servoSeeds() {
  packages();
  hostRequests();
}

}  // namespace fuzz::seeds
