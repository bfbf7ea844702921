// The thin layer between the picture code and giflib: a decoder opened on a stream at its current
// position (giflib's open with a read function stands in for an open on a FILE), frame by frame
// decoding into caller rows, and the GIF writer of 8-bit screen snapshots.
#pragma once

#include <gif_lib.h>

#include <cstdint>

#include "gui/base/VMemCtrl.h"
#include "gui/graphics/VPicSource.h"

// One colour of a picture: red, green, blue and a byte without meaning.
struct VGifColorType {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t pad = 0;
};
static_assert(sizeof(VGifColorType) == 4);

// The graphic control extension block as the decoder returns it: byte 0 the block length (4),
// byte 1 the packed fields, bytes 2-3 the delay in 1/100 s, byte 4 the transparent index, bytes 5-7
// without meaning. All 0 for a frame without one.
struct VGifExCtrl {
  uint8_t bytes[8] = {};

  uint8_t packed() const { return bytes[1]; }
  bool transparent() const { return (bytes[1] & 1) != 0; }
  int disposal() const { return (bytes[1] >> 2) & 7; }
  int delay() const { return bytes[2] | (bytes[3] << 8); }
  uint8_t transparentIndex() const { return bytes[4]; }
};
static_assert(sizeof(VGifExCtrl) == 8);

// The screen words of InitGif: logical screen width and height, background colour index and that
// entry's red, green and blue (0, 0, 0 without a global colour map or when the index is past it).
struct VGifScreen {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bgIndex = 0;
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
};

// What LoadGif reports of a frame. The colour map is the frame's local map, else the global one
// (or none); it stays valid until the next LoadGif or CloseGif on the decoder.
struct VGifFrameInfo {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  const ColorMapObject* colours = nullptr;
  uint32_t offset = 0;  // stream position of the frame's 0x2C separator
  VGifExCtrl control;
};

// An open decoder. Each gets a serial number of its own, which the frame cache keys on: a stream
// or handle value can come back after a close, a serial never does.
class VGifDecoder : public VKvGui {
 public:
  GifFileType* gif = nullptr;
  VPicStream* stream = nullptr;  // read by the decoder, owned by whoever opened it
  uint32_t serial = 0;
};

// Opens a decoder on the stream at its current position and fills the screen words; none when the
// stream does not start a GIF (the library's message is printed).
VGifDecoder* InitGif(VPicStream* stream, VGifScreen* screen);

// Reads records until a frame has been decoded into rows (rowCount rows of rowWidth bytes, the
// frame at their top-left; what lies beyond them is decoded and dropped), the end, or an error.
// 0 after a frame (info filled), 1 at the end of the file, -1 on an error (after the library's
// message). The decoder's saved-image list is released after every frame.
int LoadGif(VGifDecoder* decoder, uint8_t** rows, int rowCount, int rowWidth, VGifFrameInfo* info);

// Closes and deletes the decoder (not its stream); 1, or -1 after the library's message.
int CloseGif(VGifDecoder* decoder);

// Images the library keeps in the decoder's saved list (0 or 1 after each LoadGif).
int gifSavedImages(const VGifDecoder* decoder);

// Writes width x height 8-bit pixels (rows back to back) as a GIF file with `count` colours
// (entries red, green, blue, pad; padded with black to a power of two); an existing file is
// overwritten, a new one made with mode 0644. 1 on success, 0 on any failure (file closed).
int Bmp2Gif(const char* name, const uint8_t* pixels, const VGifColorType* colours, int count, int resolution,
            int width, int height);
