/*
 * Walks GIF streams record by record through giflib and writes indexed pixels out as a GIF file.
 * InitGif ties a decoder to a stream through the readStream callback; LoadGif calls then move
 * forward through the records, each stopping after one image, and CloseGif frees the library
 * handle but leaves the stream alone. A graphic control extension is kept only inside one LoadGif
 * call, so it reaches just the image that ends that call. Bmp2Gif shares no state with the decoder
 * and reports failure by its result alone.
 */
#include "gui/graphics/VGifFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Interlaced rows arrive in four passes, each with its own start row and step. For 10 rows the
// order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
constexpr int kInterlacedOffset[4] = {0, 4, 2, 1};
constexpr int kInterlacedJumps[4] = {8, 8, 4, 2};

std::atomic<uint32_t> g_serial{0};

// UserData is the stream that InitGif handed to DGifOpen. giflib takes a count below n as a read
// error, so returning 0 ends the decode instead of leaving buf unset.
int readStream(GifFileType* gif, GifByteType* buf, int n) {
  auto* s = static_cast<VPicStream*>(gif->UserData);
  if (s == nullptr || n <= 0) return 0;
  return static_cast<int>(s->read(buf, static_cast<uint32_t>(n)));
}

void printGifError(int code) {
  const char* text = GifErrorString(code);
  std::fprintf(stderr, "\nGIF-LIB error: %s.\n", text != nullptr ? text : "unknown error");
}

int fail(GifFileType* gif) {
  printGifError(gif->Error);
  return -1;
}

// giflib appends every image descriptor it reads (with a copy of a local map) to its saved
// images; a decoder that re-reads frames for hours would grow without bound.
void releaseSaved(GifFileType* gif) {
  // DGifGetImageDesc stores its next entry at index ImageCount of SavedImages, so the pointer and
  // the count must be reset together; a stale count would index past the new array.
  GifFreeSavedImages(gif);
  gif->SavedImages = nullptr;
  gif->ImageCount = 0;
}

// The image data of a frame that has no pixels to decode.
int skipImageData(GifFileType* gif) {
  // Takes the compressed blocks off the stream without decoding them. The block terminator comes
  // back as a null block, which leaves the stream at the next record.
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return GIF_ERROR;
  while (block != nullptr)
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return GIF_ERROR;
  return GIF_OK;
}

}  // namespace

// DGifOpen already consumes the signature, the screen descriptor and the global colour map, so the
// screen words are known here and the next read is the first record.
VGifDecoder* InitGif(VPicStream* stream, VGifScreen* screen) {
  if (stream == nullptr) return nullptr;
  int error = 0;
  GifFileType* gif = DGifOpen(stream, readStream, &error);
  if (gif == nullptr) {
    printGifError(error);
    return nullptr;
  }
  auto* d = new VGifDecoder;
  if (d == nullptr) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  d->gif = gif;
  d->stream = stream;
  // fetch_add gives the old value, so the first decoder gets 1. Relaxed order is enough because
  // the number must only be distinct and publishes no other data.
  d->serial = g_serial.fetch_add(1, std::memory_order_relaxed) + 1;
  if (screen != nullptr) {
    *screen = VGifScreen{};
    screen->width = gif->SWidth;
    screen->height = gif->SHeight;
    screen->bgIndex = gif->SBackGroundColor;
    const ColorMapObject* map = gif->SColorMap;
    if (map != nullptr && map->Colors != nullptr && gif->SBackGroundColor >= 0 &&
        gif->SBackGroundColor < map->ColorCount) {
      const GifColorType& c = map->Colors[gif->SBackGroundColor];
      screen->red = c.Red;
      screen->green = c.Green;
      screen->blue = c.Blue;
    }
  }
  return d;
}

int LoadGif(VGifDecoder* decoder, uint8_t** rows, int rowCount, int rowWidth, VGifFrameInfo* info) {
  if (decoder == nullptr || decoder->gif == nullptr) return -1;
  GifFileType* gif = decoder->gif;
  VGifExCtrl control;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail(gif);
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE: {
        // DGifGetRecordType has just consumed the separator, so it lies one byte back. With a
        // 256-colour global map and the GIF at position 0, an image right after the header has its
        // separator at 6 + 7 + 768 = 781, and tell gives 782.
        const uint32_t pos = decoder->stream->tell();
        const uint32_t offset = pos > 0 ? pos - 1 : 0;
        const int got = DGifGetImageDesc(gif);
        // Read before releaseSaved sets it to 0; the trace line below prints it. The release frees
        // only the saved copy of a local map: gif->Image has its own, which info->colours may
        // point to.
        const int count = gif->ImageCount;
        releaseSaved(gif);
        if (got == GIF_ERROR) return fail(gif);
        const GifImageDesc& desc = gif->Image;
        const int w = desc.Width, h = desc.Height;
        // An empty image still carries data blocks, which must be consumed or the next record
        // would be read from the middle of them. It counts as a frame and returns 0.
        if (w <= 0 || h <= 0) {
          if (skipImageData(gif) == GIF_ERROR) return fail(gif);
        } else {
          // giflib decodes into a line of the full frame width, while the caller's rows may be
          // narrower: w = 300 with rowWidth = 200 keeps 200 bytes, and a negative rowWidth keeps
          // none.
          std::vector<GifPixelType> line(static_cast<size_t>(w));
          const int keep = std::min(w, std::max(rowWidth, 0));
          // Each line is decoded even when its row is dropped, since the compressed data can only
          // be read in sequence. y is the row on screen, not the order of arrival.
          auto readRow = [&](int y) {
            if (DGifGetLine(gif, line.data(), w) == GIF_ERROR) return false;
            if (rows != nullptr && y < rowCount && rows[y] != nullptr && keep > 0)
              std::memcpy(rows[y], line.data(), static_cast<size_t>(keep));
            return true;
          };
          if (desc.Interlace) {
            for (int p = 0; p < 4; ++p)
              for (int y = kInterlacedOffset[p]; y < h; y += kInterlacedJumps[p])
                if (!readRow(y)) return fail(gif);
          } else {
            for (int y = 0; y < h; ++y)
              if (!readRow(y)) return fail(gif);
          }
        }
        if (info != nullptr) {
          info->left = desc.Left;
          info->top = desc.Top;
          info->width = w;
          info->height = h;
          info->colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
          info->offset = offset;
          info->control = control;
        }
        std::printf("gifFunc:f:%d,c:%d,l:%d,t:%d,W:%d,H:%d\n", static_cast<int>(type), count, desc.Left,
                    desc.Top, w, h);
        return 0;
      }
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail(gif);
        if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr) {
          // Length byte first; bytes the block does not have stay 0.
          control = VGifExCtrl{};
          // The usual block has ext[0] = 4, so 5 bytes are copied; a longer one is cut at 8. A
          // later control extension before the same image replaces this one.
          std::memcpy(control.bytes, ext, std::min<size_t>(sizeof control.bytes, size_t{ext[0]} + 1));
          std::printf("^^^^^^^^code:%x, delay:%d, flag:%x, i:%d\n", code, control.delay(), control.packed(),
                      control.transparentIndex());
        }
        // Remaining sub-blocks of any extension, comments included, are drained so that the next
        // DGifGetRecordType starts on a record.
        while (ext != nullptr)
          if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return fail(gif);
        break;
      }
      case TERMINATE_RECORD_TYPE:
        return 1;
      default:
        break;
    }
  }
}

// A null decoder counts as closed. The decoder is deleted even when the result is -1, so the
// caller must drop its pointer either way.
int CloseGif(VGifDecoder* decoder) {
  if (decoder == nullptr) return 1;
  int result = 1;
  if (decoder->gif != nullptr) {
    int error = 0;
    releaseSaved(decoder->gif);
    // Frees the handle even when it fails.
    if (DGifCloseFile(decoder->gif, &error) != GIF_OK) {
      printGifError(error);
      result = -1;
    }
    decoder->gif = nullptr;
  }
  delete decoder;
  return result;
}

int gifSavedImages(const VGifDecoder* decoder) {
  return decoder == nullptr || decoder->gif == nullptr ? 0 : decoder->gif->ImageCount;
}

int Bmp2Gif(const char* name, const uint8_t* pixels, const VGifColorType* colours, int count, int resolution,
            int width, int height) {
  if (name == nullptr || pixels == nullptr || colours == nullptr || count < 1 || count > 256 || width < 1 ||
      height < 1 || width > 65535 || height > 65535)
    return 0;
  // GifMakeMapObject accepts only power-of-two sizes: 1 colour gives 2, 5 give 8, 200 give 256.
  int size = 2;
  while (size < count) size <<= 1;
  std::vector<GifColorType> map(static_cast<size_t>(size));
  for (int i = 0; i < count; ++i) map[i] = GifColorType{colours[i].red, colours[i].green, colours[i].blue};
  // The screen descriptor holds 3 bits of colour resolution (1-8 bits per primary).
  const int res = std::clamp(resolution, 1, 8);

  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 0;
  int error = 0;
  GifFileType* gif = EGifOpenFileHandle(fd, &error);
  if (gif == nullptr) {
    ::close(fd);
    return 0;
  }
  // From here gif owns fd, and EGifCloseFile closes it; only the failed open above closes it by
  // hand.
  ColorMapObject* cmap = GifMakeMapObject(size, map.data());
  bool ok = cmap != nullptr && EGifPutScreenDesc(gif, width, height, res, 0, cmap) == GIF_OK;
  // EGifPutScreenDesc keeps a copy of the map, so this one can go at once; a null map is accepted.
  GifFreeMapObject(cmap);
  if (ok) {
    ok = EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    if (ok) std::printf("************%d,%d,%d,%d*******\n", 0, 0, width, height);
  }
  for (int y = 0; ok && y < height; ++y) {
    // The product is taken in size_t because 65534 x 65535 would overflow an int.
    auto* row = const_cast<GifPixelType*>(pixels + static_cast<size_t>(y) * static_cast<size_t>(width));
    ok = EGifPutLine(gif, row, width) == GIF_OK;
  }
  // Closes the file whatever happened; a failed close (a full disk) is a failed write.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok ? 1 : 0;
}
