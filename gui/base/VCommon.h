// Free helpers used all over gui: the frame sums, BCD and byte-order conversions of register data,
// integer trigonometry for meters and arcs, integer roots and powers, digit counts, and a few
// byte-buffer and text edits. None of them allocates.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "shared/bcd.h"
#include "shared/checksum.h"  // getCheckSum, crc16_ccitt

// Powers of ten 10^0 ... 10^9. power10_X has six more entries of 1, so that a digit count up to 15
// indexes it.
using bcd::power10;
extern const uint32_t power10_X[16];

// Glyph bit buffers for getScrBit/setDstBit; bit b of a row is BitMask[b & 7] (LSB first).
constexpr int kSrcTextBytes = 72;
constexpr int kDstTextBytes = 8192;
extern uint8_t src_text_arr[kSrcTextBytes];
extern uint8_t dst_text_arr[kDstTextBytes];
extern const uint8_t BitMask[8];

// --- Frames ---

// A RegPack of `received` bytes: its signed length L at bytes 8-9 counts the bytes from byte 10,
// the sum byte (byte 10 + L - 1, the sum of the L - 1 bytes before it) included. 1 when the sum
// matches; 0 when it does not, when L < 1, or when the packet claims more bytes than received.
int CheckPackSum(const uint8_t* pack, int received);

// Length of the sub-packet at p of a block answer, of which `avail` bytes remain: tag 1 gives the
// 16-bit data length at bytes 1-2 plus 3, any other tag 2. 0 when the sub-packet does not fit.
int CalSubPackLen(const uint8_t* p, int avail);

// --- BCD and byte order (in place, little-endian elements of `width` bytes, 1-4) ---

// Each element read as 2 x width BCD nibbles (least significant first) becomes its value; nibbles
// above 9 are weighted as they are.
void CvtBcds2Bins(void* buf, int count, int width);
// Each element read as unsigned becomes its lowest 2 x width decimal digits as nibbles; an element
// with more digits raises system message 10 and keeps the truncated digits.
void CvtBins2Bcds(void* buf, int count, int width);

// The value whose byte i is the low byte of w[i].
uint32_t Cvt4Words2Int(const int16_t* w);
// The inverse: w[i] := byte i of v.
void CvtInt2Words4(uint32_t v, int16_t* w);
uint32_t ShiftLittleBig(uint32_t v);
// Swaps the bytes of every complete 16-bit word of the first n bytes.
void ReverseBytes(uint8_t* p, int n);
// Swaps the 16-bit words of every complete 32-bit pair of the first n bytes.
void ReverseWords(uint8_t* p, int n);
uint8_t FlipByte(uint8_t b);
// Register data keep a double in the little-endian IEEE layout, which is also the layout of the
// floating-point unit of every target we build for, so there is nothing to exchange.
double Swap2DWords(double d);

// --- Integer mathematics ---

// Sine and cosine of whole degrees scaled by 65,536, from truncated series (VSin(90) = 65,525,
// VCos(90) = -58).
int VSin(int degrees);
int VCos(int degrees);
// Angle of the point with vertical part a and horizontal part b, in radians in [0, 2 pi).
float VAtan(float a, float b);
// The largest integer whose square is at most n.
unsigned VSqrt(unsigned n);
// base^exp for exp >= 0 (wrapping on overflow); 0 for a negative exp.
int VPow(int base, int exp);
// -1 for negative v, else +1.
int Sign(int v);
// Trailing zero bits; 32 for 0.
int VNtzeros(unsigned v);
// Decimal digits of v, 1 for 0.
int getDigitsOfInt(unsigned v);
// Digits of the integer part of a non-negative value, 1 to 10.
int getDigitsOfFloat(float v);
int getDigitsOfDouble(double v);
// Sort comparator of two int32_t: the sign of the comparison.
int CmpInt(const void* a, const void* b);

// --- Text and buffers ---

// Value of the first run of decimal digits when a non-digit follows it; 0 when there is no digit
// or the run ends the text. At most 63 digits are taken; the value wraps rather than overflows.
int AtoiNext(const char* s);
// Bytes outside 0x21-0x7E become spaces.
void FilterAscii(uint8_t* p, int n);
// From byte n - 1 backward, spaces and zero bytes become zero, up to the first other byte.
void DelEndSpace(char* s, int n);
// Index of the first byte that is neither a space nor 0; -1 when none.
int FstValidChIdx(const uint8_t* p, int n);
// When 0 < keep < n: the last keep bytes move to the front and the rest becomes 0.
void LeftMoveBuf(uint8_t* p, int n, int keep);
// Appends "a.b.c.d" (most significant byte first) to the terminated text in out, a buffer of
// outSize bytes. 1 done; 0 when it would not fit (out unchanged).
int tranToStrIP(uint32_t ip, char* out, size_t outSize);
// Makes a decimal of the terminated digit text in s (a buffer of size bytes): pos > 0 puts "."
// behind the first pos digits, pos 0 puts "0." in front; then negative puts "-" in front.
// 1 done; 0 when pos is outside 0 ... length or the result would not fit (s unchanged).
int reviseString(uint8_t* s, size_t size, int pos, int negative);
// Bit col of row in src_text_arr; 0 outside the buffer.
int getScrBit(int row, int col, int rowBytes);
// Sets bit col of row in dst_text_arr; a bit outside the buffer is ignored.
void setDstBit(int row, int col, int rowBytes);
// Flushes (fsync of fd on a simulated board, sync on a panel), then closes fd. 0 when both
// succeeded, -1 otherwise.
int SyncClose(int fd);
// Writes all n bytes at the file position, going on after short writes and interruptions: true
// when every byte went.
bool WriteAll(int fd, const void* data, size_t n);
// Writes all n bytes at file offset `at`, going on after short writes and interruptions: true when
// every byte went.
bool WriteAllAt(int fd, const void* data, size_t n, off_t at);
// Reads up to n bytes at file offset `at` (fewer at the end of the file): the bytes read, or -1 for
// an error before the first byte.
ssize_t ReadUpToAt(int fd, void* data, size_t n, off_t at);
// Developer trace hook; prints nothing.
void OutputTmpString(const char* format, ...) __attribute__((format(printf, 1, 2)));
