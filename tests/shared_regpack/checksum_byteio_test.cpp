#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bytes_util.h"
#include "shared/byteio.h"
#include "shared/checksum.h"

namespace {

TEST(ByteSum, KnownValuesAndAliases) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(getCheckSum(abc, 3), 0x26);
  EXPECT_EQ(getCheckSum(abc, 0), 0);
  EXPECT_EQ(getCheckSum(abc, -5), 0);
  EXPECT_EQ(getCheckSum(nullptr, 3), 0);
  const uint8_t wrap[] = {0xFF, 0xFF, 0x03};  // 0x201 modulo 256
  EXPECT_EQ(getCheckSum(wrap, 3), 0x01);
  EXPECT_EQ(getCheckSum(std::span<const uint8_t>(wrap)), 0x01);
  EXPECT_EQ(check_sum(abc, 3), 0x26);
  EXPECT_EQ(GetCheckSum(abc, 3), 0x26);
}

TEST(Crc16Ccitt, SingleStepsByHand) {
  EXPECT_EQ(crc16_ccitt(0, 0), 0);
  EXPECT_EQ(crc16_ccitt(0, 0x0001), 0x0100);  // eight plain shifts
  EXPECT_EQ(crc16_ccitt(0, 0x8000), 0x9188);  // two feedbacks of 0x1021
  EXPECT_EQ(crc16_ccitt(0x8000, 0x8000), 0);  // the XOR comes first
}

TEST(Crc16Ccitt, HighByteFeedIsTheCommonByteCrc) {
  // Fed with each byte in the high half, one step is the usual bytewise CRC-16 (poly 0x1021, start 0,
  // no reflection), whose check value for "123456789" is 0x31C3.
  const std::string text = "123456789";
  uint16_t c = 0;
  for (unsigned char ch : text) c = crc16_ccitt(c, static_cast<uint16_t>(ch << 8));
  EXPECT_EQ(c, 0x31C3);
}

TEST(Crc16Ccitt, WordsAreLittleEndian) {
  EXPECT_EQ(crc16_ccitt_words(hexBytes("00 80")), 0x9188);
  EXPECT_EQ(crc16_ccitt_words(hexBytes("01 00")), 0x0100);
  EXPECT_EQ(crc16_ccitt_words({}), 0);
  // The settings form: 20 bytes, ten steps, each on the word of two bytes.
  std::vector<uint8_t> form(20);
  for (size_t i = 0; i < form.size(); ++i) form[i] = static_cast<uint8_t>(i * 37 + 5);
  uint16_t c = 0;
  for (size_t i = 0; i < form.size(); i += 2)
    c = crc16_ccitt(c, static_cast<uint16_t>(form[i] | form[i + 1] << 8));
  EXPECT_EQ(crc16_ccitt_words(form), c);
  // An odd tail is a word with a zero high byte.
  EXPECT_EQ(crc16_ccitt_words(hexBytes("00 80 01")), crc16_ccitt(0x9188, 0x0001));
}

TEST(ByteIo, FieldsHaveTheirByteOrder) {
  uint8_t b[8] = {};
  byteio::put_u16le(b, 0x1234);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  byteio::put_u16be(b, 0x1234);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  byteio::put_u32le(b, 0xA1B2C3D4);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), hexBytes("D4 C3 B2 A1"));
  EXPECT_EQ(byteio::get_u32be(b), 0xD4C3B2A1u);
  byteio::put_u32be(b, 0xC0A8010A);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), hexBytes("C0 A8 01 0A"));
  byteio::put_i16le(b, -2);
  EXPECT_EQ(byteio::get_i16le(b), -2);
  EXPECT_EQ(byteio::get_u16le(b), 0xFFFE);
  byteio::put_i32le(b, -100000);
  EXPECT_EQ(byteio::get_i32le(b), -100000);
  byteio::put_u64le(b, 0x0102030405060708ull);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), hexBytes("08 07 06 05 04 03 02 01"));
  byteio::put_f32le(b, 1.0f);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), hexBytes("00 00 80 3F"));
  EXPECT_EQ(byteio::get_f32le(b), 1.0f);
  byteio::put_f64le(b, -2.5);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), hexBytes("00 00 00 00 00 00 04 C0"));
  EXPECT_EQ(byteio::get_f64le(b), -2.5);
}

TEST(ByteIo, SpanFormsStayInside) {
  std::vector<uint8_t> v = hexBytes("01 02 03 04 05");
  EXPECT_EQ(byteio::get_u16le(v, 3), 0x0504);
  EXPECT_EQ(byteio::get_u16le(v, 4), 0);  // would pass the end
  EXPECT_EQ(byteio::get_u32le(v, static_cast<size_t>(-1)), 0u);
  EXPECT_FALSE(byteio::put_u32le(std::span<uint8_t>(v), 2, 0xFFFFFFFF));
  EXPECT_EQ(v, hexBytes("01 02 03 04 05"));
  EXPECT_TRUE(byteio::put_u16be(std::span<uint8_t>(v), 3, 0xAABB));
  EXPECT_EQ(v, hexBytes("01 02 03 AA BB"));
}

}  // namespace
