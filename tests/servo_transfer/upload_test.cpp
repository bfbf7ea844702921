// Uploads on the launcher's state: packet sizes by transport, the project's own password and the
// lock-out, the upload's own record of what was named, the web snapshots, and requests outside the
// open upload.
#include "servo/board_io.h"
#include "servo/share_mem.h"
#include "servo/storage.h"
#include "shared/sram_map.h"
#include "shared/system_registers.h"
#include "shared/upload_password.h"
#include "tests/servo_transfer/transfer_fixture.h"
#include "tools/projectbuilder/upload_password.h"

namespace servo_transfer_test {
namespace {

using namespace servo;

constexpr const char* kSecret = "Secret0001";
const std::string kDefault(kDefaultUploadPassword);

class Upload : public Transfer {
 protected:
  // A builder project, with a password of its own or the default one.
  Bytes project(const char* password, uint16_t datahub_port = 4700) const {
    project_builder::Project p;
    p.network.datahubPort = datahub_port;
    project_builder::setUploadPassword(p, password != nullptr ? password : kDefaultUploadPassword, 5);
    return p.build().value();
  }
  void put(const std::string& rel, const Bytes& b) const { write(rel, std::string(b.begin(), b.end())); }

  struct Got {
    Bytes data;
    uint32_t size = 0;
    uint16_t count = 0;
    bool end_sum_right = false;
    std::vector<size_t> packet_sizes;
  };
  // 20, then 21 for every packet to the end frame.
  Got fetch(int transport = kLinkUdp) {
    Got g;
    const auto a = run(numbered(20, 3), transport);
    if (a.size() != 1 || a[0].bytes.size() != 14) return g;
    EXPECT_EQ(byteio::get_u16be(a[0].bytes.data() + 5), 3);
    g.size = byteio::get_u32be(a[0].bytes.data() + 7);
    g.count = byteio::get_u16be(a[0].bytes.data() + 11);
    for (uint16_t p = 2; p < g.count; ++p) {
      Bytes raw = runRaw(numbered(21, p), transport);
      auto f = pclink::takeFrame(raw);
      if (!f) return g;
      if ((*f)[4] == 22) {
        EXPECT_EQ(p, g.count - 1);
        EXPECT_EQ(f->size(), 12u);
        g.end_sum_right = byteio::get_u32be(f->data() + 7) == byteSum32(g.data);
        break;
      }
      EXPECT_EQ((*f)[4], 21);
      EXPECT_EQ(byteio::get_u16be(f->data() + 5), p);
      g.packet_sizes.push_back(f->size() - 8);
      g.data.insert(g.data.end(), f->begin() + 7, f->end() - 1);
    }
    return g;
  }
  // 23 and 19: the two statuses.
  std::pair<int, int> open(const std::string& name, const std::string& password, int transport = kLinkUdp) {
    const auto n = run(nameFrame(name), transport);
    const auto p = run(passwordFrame(password), transport);
    return {n.size() == 1 ? n[0].status : -1, p.size() == 1 && p[0].packet == 7 ? p[0].status : -1};
  }
};

TEST_F(Upload, TwoKilobytesOverSerialComeInTwoPacketsAndAnEndFrame) {
  const Bytes file = pattern(2048);
  put("work/data.bin", file);
  EXPECT_EQ(open("data.bin", kDefault, kLinkSerial), std::pair(1, 1));
  const Got g = fetch(kLinkSerial);
  EXPECT_EQ(g.size, 2048u);
  EXPECT_EQ(g.count, 5);
  EXPECT_EQ(g.packet_sizes, (std::vector<size_t>{1024, 1024}));
  EXPECT_EQ(g.data, file);
  EXPECT_TRUE(g.end_sum_right);
  EXPECT_NE(console_.find("up load terminated"), std::string::npos);
  // After the end frame nothing is open.
  EXPECT_EQ(run(numbered(21, 3), kLinkSerial), std::vector{standard(21, 241)});
  EXPECT_EQ(run(numbered(20, 0), kLinkSerial), std::vector{standard(20, 241)});
}

TEST_F(Upload, PacketSizesByTransportAndProtocol) {
  const Bytes file = pattern(10000);
  put("work/data.bin", file);
  struct Case {
    int transport;
    int protocol;
    size_t packet;
  } cases[] = {{kLinkUdp, 2, 4200}, {kLinkSerial, 1, 1024}, {kLinkUsb, 1, 120}, {kLinkUsb, 2, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.transport) + "/" + std::to_string(c.protocol));
    st_.protocol_version_id = c.protocol;
    ASSERT_EQ(open("data.bin", kDefault, c.transport), std::pair(1, 1));
    const Got g = fetch(c.transport);
    EXPECT_EQ(g.count, (file.size() + c.packet - 1) / c.packet + 3);
    EXPECT_EQ(g.packet_sizes.front(), c.packet);
    EXPECT_EQ(g.packet_sizes.back(), file.size() % c.packet == 0 ? c.packet : file.size() % c.packet);
    EXPECT_EQ(g.data, file);
    EXPECT_TRUE(g.end_sum_right);
  }
  // On USB with protocol 2 a packet goes out in pieces of 128 bytes, which the PC joins.
  st_.protocol_version_id = 2;
  ASSERT_EQ(open("data.bin", kDefault, kLinkUsb), std::pair(1, 1));
  ASSERT_EQ(run(numbered(20, 0), kLinkUsb).size(), 1u);
  size_t writes = 0;
  Bytes joined = runRaw(numbered(21, 2), kLinkUsb, &writes);
  EXPECT_EQ(writes, (4096 + 8 + 127) / 128);
  auto f = pclink::takeFrame(joined);
  ASSERT_TRUE(f);
  EXPECT_EQ(Bytes(f->begin() + 7, f->end() - 1), Bytes(file.begin(), file.begin() + 4096));
  // Without a protocol (no handshake, no 68) no data packet goes out; the end frame does.
  st_.protocol_version_id = 0;
  EXPECT_TRUE(run(numbered(21, 3), kLinkUsb).empty());
  const auto end = run(numbered(21, 5), kLinkUsb);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].code, 22);
}

TEST_F(Upload, AProjectsOwnPasswordAndTheLockOut) {
  const Bytes own = project(kSecret);
  put("work/HMI0.hmi", own);
  // Without a password of its own the default opens it.
  put("work/plain.hmi", project(nullptr));
  EXPECT_EQ(open("plain.hmi", kDefault), std::pair(1, 1));
  EXPECT_EQ(open("HMI0.hmi", kDefault), std::pair(2, 240));
  EXPECT_EQ(open("HMI0.hmi", kSecret), std::pair(2, 1));
  EXPECT_EQ(fetch().data, own);
  // Six wrong passwords answer 240 in all (the default one above was the first), the seventh 255,
  // and from then on the right one is refused as well.
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(open("HMI0.hmi", "Wrong00000"), std::pair(2, 240)) << i;
  EXPECT_EQ(open("HMI0.hmi", "Wrong00000"), std::pair(2, 255));
  EXPECT_EQ(open("HMI0.hmi", kSecret), std::pair(2, 255));
  EXPECT_EQ(open("plain.hmi", kDefault), std::pair(1, 255));
  EXPECT_EQ(st_.upload_password_failures, 9);
  // The password never shows.
  EXPECT_EQ(console_.find(kSecret), std::string::npos);
  EXPECT_EQ(console_.find("Wrong0"), std::string::npos);
}

TEST_F(Upload, TheUploadKeepsItsOwnRecordOfWhatWasNamed) {
  put("work/HMI0.hmi", project(kSecret));
  write("work/x", "just x");
  // 23 "x" (default digest), then a download naming the project, then 19 with the default
  // password: what opens is "x", never the protected project.
  EXPECT_EQ(run(nameFrame("x")), std::vector{standard(23, 1)});
  EXPECT_EQ(run(startFrame("HMI0.hmi", 10, 3)), std::vector{standard(16, 1)});
  EXPECT_EQ(run(passwordFrame(kDefault)), std::vector{transfer(19, 7, 1)});
  const Got g = fetch();
  EXPECT_EQ(std::string(g.data.begin(), g.data.end()), "just x");
}

TEST_F(Upload, TheProjectOfTheLoadTargetGivesDigestAndData) {
  // The working directory holds an unprotected project, the first USB disk the protected one that
  // the panel runs.
  put("work/HMI0.hmi", project(nullptr, 1111));
  const Bytes own = project(kSecret, 2222);
  insertMedium("sda1", "   8     1    3915744 sda1\n");
  put("media/sda1/HMI0.hmi", own);
  ASSERT_EQ(mount_medium(st_, 2), 1);
  write_sram_u16(SramMap::kProjectMedium, 2);
  EXPECT_EQ(open("HMI0.hmi", kDefault), std::pair(2, 240));
  EXPECT_EQ(open("HMI0.hmi", kSecret), std::pair(2, 1));
  EXPECT_EQ(fetch().data, own);
  // Named by its medium it is guarded the same.
  EXPECT_EQ(open("/disk/usb1/HMI0.hmi", kDefault), std::pair(2, 240));
  // A project replaced between 23 and 19 is not sent under the old one's password.
  EXPECT_EQ(run(nameFrame("HMI0.hmi")), std::vector{standard(23, 2)});
  put("media/sda1/HMI0.hmi", project("Other00000", 2222));
  EXPECT_EQ(run(passwordFrame(kSecret)), std::vector{transfer(19, 7, 241)});
}

TEST_F(Upload, RefusedNamesAreMissingFiles) {
  write("x", "outside the working directory");
  for (const std::string& name :
       std::vector<std::string>{"../x", "/etc/passwd", "sdHMI0.hmi", "nothing.here", std::string(21, 'a')}) {
    EXPECT_EQ(open(name, kDefault), std::pair(1, 241)) << name;
  }
  EXPECT_NE(console_.find("upload: file not find!"), std::string::npos);
  // A link out of the working directory is no file of it.
  std::filesystem::create_symlink(path("x"), path("work/link"));
  EXPECT_EQ(open("link", kDefault), std::pair(1, 241));
  // A file that no 16-bit packet count can number is refused before it is read (a sparse file).
  write("work/huge.bin", "");
  std::filesystem::resize_file(path("work/huge.bin"), uint64_t(0xFFFF) * 4200);
  EXPECT_EQ(open("huge.bin", kDefault), std::pair(1, 241));
}

TEST_F(Upload, WebSnapshotsComeFromTheFileTheIndexPageNames) {
  write("var/index.html", "<html><img src=\"hmi.jpg\"></html>");
  write("var/hmi.jpg", "a jpeg");
  write("work/hmi.pic", "a plain file");
  // Snapshots off: the names are plain files.
  EXPECT_EQ(open("hmi.pic", kDefault), std::pair(1, 1));
  const Got plain = fetch();
  EXPECT_EQ(std::string(plain.data.begin(), plain.data.end()), "a plain file");
  SetLB(st_, sysreg::kLbWebView);
  EXPECT_EQ(run(nameFrame("hmi.pic")), std::vector{standard(23, 240)}) << "no new snapshot";
  EXPECT_EQ(run(passwordFrame(kDefault)), std::vector{transfer(19, 7, 241)});
  EXPECT_EQ(run(nameFrame("hmi.scrX")), std::vector{standard(23, 240)});
  SetLB(st_, sysreg::kLbWebSnapshotNew);
  EXPECT_EQ(open("hmi.scr", kDefault), std::pair(1, 1));
  const Got g = fetch();
  EXPECT_EQ(std::string(g.data.begin(), g.data.end()), "a jpeg");
  EXPECT_EQ(ReadLB(st_, sysreg::kLbWebSnapshotNew), 0) << "taken";
  // A gif when the page names no jpeg; a new snapshot is needed for "hmi.pic".
  write("var/index.html", "<img src=\"hmi.gif\">");
  write("var/hmi.gif", "a gif");
  EXPECT_EQ(run(nameFrame("hmi.pic")), std::vector{standard(23, 240)});
  SetLB(st_, sysreg::kLbWebSnapshotNew);
  EXPECT_EQ(open("hmi.pic", kDefault), std::pair(1, 1));
  const Got gif = fetch();
  EXPECT_EQ(std::string(gif.data.begin(), gif.data.end()), "a gif");
}

TEST_F(Upload, PacketsOutsideTheOpenUploadReadNothing) {
  EXPECT_EQ(run(numbered(21, 2)), std::vector{standard(21, 241)});
  EXPECT_EQ(run(numbered(20, 0)), std::vector{standard(20, 241)});
  put("work/data.bin", pattern(5000));
  ASSERT_EQ(open("data.bin", kDefault), std::pair(1, 1));
  ASSERT_EQ(run(numbered(20, 0)).size(), 1u);  // 4200 bytes a packet: count 5
  for (uint16_t p : {0, 1, 5, 6, 0xFFFF})
    EXPECT_EQ(run(numbered(21, p)), std::vector{standard(21, 240)}) << p;
  const auto last = run(numbered(21, 3));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].bytes.size(), 800u + 8);
  const auto end = run(numbered(21, 4));
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].code, 22);
  EXPECT_EQ(run(numbered(21, 4)), std::vector{standard(21, 241)}) << "after the end frame";
  EXPECT_EQ(run(numbered(21, 2)), std::vector{standard(21, 241)});
  // 15 closes an open upload as well.
  ASSERT_EQ(open("data.bin", kDefault), std::pair(1, 1));
  run(pclink::frame(15));
  EXPECT_EQ(run(numbered(20, 0)), std::vector{standard(20, 241)});
}

}  // namespace
}  // namespace servo_transfer_test
