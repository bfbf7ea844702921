/*
 * Turns one print job into what the printer plug-in's routine takes. doPrinting is the entry: it
 * checks the job, works out the printed size and makes a single working image at that size, RGB565
 * for colour or one grey byte a pixel otherwise. That image goes to cvtCMYPrintData or
 * cvtGrayPrintData, which binarise it through pFDataCvtFunc into bit matrices and call the print
 * routine. The converters rely on doPrinting for the bounds of w and h and leave the working image
 * for it to free.
 */
#include "gui/history/VPrintCvt.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/bitblt.h"
#include "gui/graphics/grey_threshold.h"
#include "shared/panel_conf.h"

namespace {

// Must match half_tbl, whose 16-entry cells halfToning indexes as y * kCell + x.
constexpr int kCell = 4;

// What one working image may take: its pixels counted in an int, its bytes in the heap's 32 bits.
constexpr int64_t kMaxPixels = INT32_MAX / 2;
constexpr uint64_t kMaxBytes = UINT32_MAX;

// The size is tested before the narrowing cast: 2^32 + 16 bytes would otherwise become a request
// for 16. Zero bytes give null too, so callers have one failure to test.
uint8_t* takeWork(uint64_t bytes) {
  if (bytes == 0 || bytes > kMaxBytes) return nullptr;
  return static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(bytes)));
}

// Rows start on byte boundaries: 10 x 3 dots take 17 / 8 = 2 bytes a row, 6 in all.
uint64_t matrixBytes(int w, int h) { return (static_cast<uint64_t>(w) + 7) / 8 * static_cast<uint64_t>(h); }

// A zeroed matrix of w x h dots, or null.
uint8_t* newMatrix(int w, int h, int planes) {
  const uint64_t bytes = matrixBytes(w, h) * static_cast<uint64_t>(planes);
  uint8_t* m = takeWork(bytes);
  if (m != nullptr) std::memset(m, 0, static_cast<size_t>(bytes));
  return m;
}

// Only ORs the bit in, so the matrix has to start zeroed. For x = 10 the dot is 0x80 >> 2 = 0x20
// in byte 1 of the row.
void setDot(uint8_t* matrix, int rowBytes, int x, int y) {
  matrix[static_cast<size_t>(y) * static_cast<size_t>(rowBytes) + static_cast<size_t>(x / 8)] |=
      static_cast<uint8_t>(0x80u >> (x % 8));
}

const PrintDataCvtFunc* binariser(const PrinterDriverInfo& d) {
  const int m = d.method();
  return m < static_cast<int>(std::size(pFDataCvtFunc)) ? &pFDataCvtFunc[m] : nullptr;
}

void stretchPixels(const uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh, int bpp) {
  VStretchInf s;
  s.srcData = src;
  s.dstData = dst;
  s.srcWidth = sw;
  s.srcHeight = sh;
  s.dstWidth = dw;
  s.dstHeight = dh;
  s.srcRowBytes = sw * bpp;
  s.dstRowBytes = dw * bpp;
  s.bytesPerPixel = bpp;
  stretching(&s);
}

// The console listing of every non-zero matrix byte: tens of thousands of lines for one screen, so
// only on request.
bool matrixListing() { return panel_conf_number("print_matrix_listing", 0, 0, 1) == 1; }

}  // namespace

const PrintDataCvtFunc pFDataCvtFunc[2] = {thresholding, halfToning};
const PrintColourCvtFunc pFColourCvtFunc[2] = {cvtGrayPrintData, cvtCMYPrintData};

VPrintSize printedSize(const PrinterDriverInfo& d, int scale, int srcW, int srcH) {
  VPrintSize s;
  // The early truncation shows in the result: amplifies 15, scale 10, divisor 4 and 101 pixels
  // give 150 / 4 = 37, then 3737 / 10 = 373, where dividing last would give 378.
  s.w = static_cast<int64_t>(d._wAmplifies) * scale / std::max<int64_t>(1, d._wDivisor) * srcW / 10;
  s.h = static_cast<int64_t>(d._hAmplifies) * scale / std::max<int64_t>(1, d._hDivisor) * srcH / 10;
  return s;
}

void thresholding(uint8_t* grey, uint8_t* matrix, int w, int h) {
  if (grey == nullptr || matrix == nullptr || w <= 0 || h <= 0) return;
  const int t = IterateThreshold(grey, w, h);
  const int rowBytes = (w + 7) / 8;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = grey + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x) {
      // With t = 100 the values 1 to 100 become dots; 0 stays blank, as do 101 and above.
      if (row[x] > 0 && row[x] <= t) setDot(matrix, rowBytes, x, y);
    }
  }
}

// Works in two passes: the grey image is first overwritten cell by cell with the 0/1 pattern of
// its level, then the zeros of that pattern become dots.
void halfToning(uint8_t* grey, uint8_t* matrix, int w, int h) {
  if (grey == nullptr || matrix == nullptr || w <= 0 || h <= 0) return;
  const auto at = [&](int x, int y) -> uint8_t& {
    return grey[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  };
  for (int top = 0; top < h; top += kCell) {
    const int ch = std::min(kCell, h - top);
    for (int left = 0; left < w; left += kCell) {
      const int cw = std::min(kCell, w - left);
      unsigned sum = 0;
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) sum += at(left + x, top + y);
      const unsigned mean = sum / static_cast<unsigned>(cw * ch);
      // Maps a mean of 1-255 to levels 0-16: 15 gives 0, 16 gives 1, 255 gives 254 / 15 = 16. Mean
      // 0 is set apart because mean - 1 would wrap, being unsigned. A mean of 128 gives level 8, a
      // cell with eight zeros, so half of its pixels print.
      const auto& cell = half_tbl[mean > 0 ? (mean - 1) / 15 : 0];
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) at(left + x, top + y) = cell[y * kCell + x];
    }
  }
  const int rowBytes = (w + 7) / 8;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (at(x, y) == 0) setDot(matrix, rowBytes, x, y);
    }
}

int cvtCharPrintData(const TmpPrintInfo& ctx, void** data, int w, int h) {
  const PrinterDriverInfo* d = ctx.pDrvInfo;
  if (d == nullptr || d->_pFPrint == nullptr) return 0;
  return d->_pFPrint(ctx.fd, 0, 0, w, h, 2, data);
}

bool doFeeding(const TmpPrintInfo& ctx, const VPrintItem& item, int bit) {
  const PrinterDriverInfo* d = ctx.pDrvInfo;
  if ((item.feedFlags & bit) == 0 || d == nullptr || d->_pFPaperFeed == nullptr) return true;
  return d->_pFPaperFeed(ctx.fd) == 1;
}

void cvtRGB16bitToCMY(const uint8_t* src, uint8_t* r, uint8_t* g, uint8_t* b, int n) {
  for (int i = 0; i < n; ++i) {
    // Put together byte by byte, so bytes 00 F8 read as 0xF800 whatever the machine's byte order.
    // kMaxPixels keeps 2 * i + 1 within an int.
    const uint32_t p = static_cast<uint32_t>(src[2 * i] | (src[2 * i + 1] << 8));
    r[i] = static_cast<uint8_t>(rgb565Hi(p));
    g[i] = static_cast<uint8_t>(rgb565Mid(p));
    b[i] = static_cast<uint8_t>(rgb565Lo(p));
  }
}

void stretchPixelDat16bit(const uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh) {
  stretchPixels(src, dst, sw, sh, dw, dh, 2);
}

void stretchPixelDat8bit(const uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh) {
  stretchPixels(src, dst, sw, sh, dw, dh, 1);
}

int cvtGrayPrintData(const TmpPrintInfo& ctx, uint8_t* grey, int w, int h) {
  const PrinterDriverInfo* d = ctx.pDrvInfo;
  if (d == nullptr || grey == nullptr) return 0;
  const PrintDataCvtFunc* binarise = binariser(*d);
  if (binarise == nullptr) return 0;
  // 1-2.
  uint8_t* matrix = newMatrix(w, h, 1);
  if (matrix == nullptr) return 0;
  (*binarise)(grey, matrix, w, h);
  if (d->_pFPrint == nullptr) {
    VFreeSysHeap2(matrix);
    return 0;
  }
  const uint64_t len = matrixBytes(w, h);
  std::printf("printMatrixLen=%d\n", static_cast<int>(len));
  if (matrixListing()) {
    for (uint64_t i = 0; i < len; ++i) {
      if (matrix[i] != 0) std::printf("[%d]=%d\n", static_cast<int>(i), matrix[i]);
    }
  }
  // Pushes the listing out before the print routine runs, instead of leaving it in the stdio
  // buffer meanwhile.
  std::fflush(stdout);
  // The routine takes an array of plane pointers; for one plane, the address of a single pointer
  // serves as that array.
  void* data = matrix;
  const int r = d->_pFPrint(ctx.fd, 0, 0, w, h, 0, &data);
  VFreeSysHeap2(matrix);
  return r;
}

int cvtCMYPrintData(const TmpPrintInfo& ctx, uint8_t* rgb, int w, int h) {
  const PrinterDriverInfo* d = ctx.pDrvInfo;
  if (d == nullptr || rgb == nullptr) return 0;
  const PrintDataCvtFunc* binarise = binariser(*d);
  if (binarise == nullptr) return 0;
  const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  // One block for the three planes, at offsets 0, n and 2n, so a single free gives them all back.
  uint8_t* rgbPlanes = takeWork(3 * n);
  if (rgbPlanes == nullptr) return 0;
  uint8_t* planes8[3] = {rgbPlanes, rgbPlanes + n, rgbPlanes + 2 * n};
  cvtRGB16bitToCMY(rgb, planes8[0], planes8[1], planes8[2], static_cast<int>(n));
  // Cyan from red, magenta from green, yellow from blue, each with a threshold of its own.
  uint8_t* matrices = newMatrix(w, h, 3);
  if (matrices == nullptr) {
    VFreeSysHeap2(rgbPlanes);
    return 0;
  }
  const uint64_t plane = matrixBytes(w, h);
  void* cmy[3] = {matrices, matrices + plane, matrices + 2 * plane};
  for (int i = 0; i < 3; ++i) (*binarise)(planes8[i], static_cast<uint8_t*>(cmy[i]), w, h);
  // Given back before printing, so that only the matrices are held while the routine runs.
  VFreeSysHeap2(rgbPlanes);
  int r = 0;
  if (d->_pFPrint != nullptr) r = d->_pFPrint(ctx.fd, 0, 0, w, h, 1, cmy);
  VFreeSysHeap2(matrices);
  return r;
}

bool doPrinting(VPrintItem& item, const TmpPrintInfo& ctx) {
  const PrinterDriverInfo* d = ctx.pDrvInfo;
  if (d == nullptr) return false;
  // 1-2.
  const int srcW = item.rect.width(), srcH = item.rect.height();
  // Character data leaves before the size checks, since it needs neither pixels nor a scaled size.
  if (item.dataKind == 2) {
    if (d->_pFPrint == nullptr) return false;
    return cvtCharPrintData(ctx, reinterpret_cast<void**>(&item.printDat), 0, 0) == 1;
  }
  const VPrintSize size = printedSize(*d, item.scale, srcW, srcH);
  // Each side is bounded before the two are multiplied.
  if (item.printDat == nullptr || srcW <= 0 || srcH <= 0 || size.w <= 0 || size.h <= 0 ||
      size.w > kMaxPixels || size.h > kMaxPixels || static_cast<int64_t>(srcW) * srcH > kMaxPixels ||
      size.w * size.h > kMaxPixels)
    return false;
  const int dstW = static_cast<int>(size.w), dstH = static_cast<int>(size.h);
  const int depth = system_info.colorBits;
  if (depth != 8 && depth != 16) return false;
  // Methods and colour kinds without a converter fail the job (they would index past the tables).
  if (binariser(*d) == nullptr) return false;
  const bool colour = depth > 15 && d->colourKind() != 0 && item.dataKind != 0;
  // Tested only for colour, as the grey path calls cvtGrayPrintData directly and never indexes
  // this table.
  if (colour && d->colourKind() >= static_cast<int>(std::size(pFColourCvtFunc))) return false;
  const bool sameSize = dstW == srcW && dstH == srcH;
  const int srcPixels = srcW * srcH;
  const uint64_t dstPixels = static_cast<uint64_t>(dstW) * static_cast<uint64_t>(dstH);

  uint8_t* work = nullptr;
  if (colour) {
    // The buffer changes owner: it is detached from the job because it is freed at the end here,
    // and printOneJob calls freePrintDat on the same job afterwards.
    if (sameSize) {
      work = item.printDat;
      item.detachPrintDat();
    } else if ((work = takeWork(2 * dstPixels)) != nullptr) {
      stretchPixelDat16bit(item.printDat, work, srcW, srcH, dstW, dstH);
    }
  } else if (depth == 16) {
    // Grey is made at source size and scaled afterwards, so the stretch handles one byte a pixel.
    uint8_t* grey = takeWork(static_cast<uint64_t>(srcPixels));
    if (grey != nullptr) {
      cvtColor16bitToGray(item.printDat, grey, srcPixels);
      if (sameSize) {
        work = grey;
      } else {
        if ((work = takeWork(dstPixels)) != nullptr) stretchPixelDat8bit(grey, work, srcW, srcH, dstW, dstH);
        // Freed whether or not the scaled buffer was had; in the same-size case grey itself is the
        // working image and must stay.
        VFreeSysHeap2(grey);
      }
    }
  } else if (sameSize) {
    // The palette indexes taken as grey levels as they are.
    work = item.printDat;
    item.detachPrintDat();
  } else if ((work = takeWork(dstPixels)) != nullptr) {
    stretchPixelDat8bit(item.printDat, work, srcW, srcH, dstW, dstH);
  }
  // One test for all the refused buffers. The job still owns its pixels in this case, as they are
  // detached only when they become the working image.
  if (work == nullptr) return false;
  // 9-10.
  const int r = colour ? pFColourCvtFunc[d->colourKind()](ctx, work, dstW, dstH)
                       : cvtGrayPrintData(ctx, work, dstW, dstH);
  VFreeSysHeap2(work);
  return r == 1;
}
