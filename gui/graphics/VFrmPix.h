// The frames of an animated GIF picture: one VGifItem per frame (its rectangle, graphic control and
// where its image descriptor lies in the GIF stream), the frame list a picture keeps (VImgState),
// and the frame cache frmBufHash of decoded frame pixels (VFrmPix), which a frame is decoded into
// once and released from under memory pressure, to be decoded again from the stream on its next use.
#pragma once

#include <cstdint>

#include "gui/base/VHash.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VRect.h"
#include "gui/graphics/VGifFile.h"

class VMemory;

// The frame cache (entry 5 of hashFrmArr), its reaper registered on first use.
VHashFrm* frmBufHash();

// A canvas of h row pointers to w x h index bytes set to fill, from the temporary heap; none when
// it cannot be had. Given back with tempHeapObj.freeCell(rows).
uint8_t** takeIndexRows(int w, int h, uint8_t fill);

// Decoded pixels of one frame: the part of the frame rectangle that lies inside the logical screen
// (counted from the frame's top-left), at the frame depth: rows of (width x depth + 7) / 8 bytes,
// an RGB565 word (low byte first) on 16-bit panels, a grey byte otherwise; 0 is transparent.
class VFrmPix : public VKvGui {
 public:
  int32_t refCount = 1;
  uint32_t size = 0;  // bytes of pixels
  uint8_t* pixels = nullptr;
  uint16_t width = 0;
  uint16_t height = 0;

  VFrmPix() = default;
  // Decodes the frame at `offset` from the decoder's stream into this object (no pixels when it
  // cannot be re-read), leaving the stream where it was. w x h is the visible part to keep.
  VFrmPix(VGifDecoder* decoder, uint32_t offset, const VRect& rect, const VGifExCtrl& control, int w, int h);
  ~VFrmPix() override;
  VFrmPix(const VFrmPix&) = delete;
  VFrmPix& operator=(const VFrmPix&) = delete;

  // 16 on 16-bit panels, 8 on every other (4-bit panels take grey bytes too).
  static int frameDepth();
  int rowBytes() const { return (width * frameDepth() + 7) / 8; }

  // Converts the w x h top-left part of decoded index rows (each at least w bytes) into pixels with
  // the given control (transparent index) and colour map, then inserts this object into the frame
  // cache under {decoder, offset}. Indexes past the map, or without a map, are black (1). 1 when
  // inserted, 0 when not (the object stays the caller's).
  int init(VGifDecoder* decoder, uint32_t offset, const VGifExCtrl& control, uint8_t** rows, int w, int h,
           const ColorMapObject* colours);
  // The cached frame under {decoder, offset}, decoded now when absent; none for offset 0.
  static VFrmPix* lookupFrmBufHashTab(VGifDecoder* decoder, uint32_t offset, const VRect& rect,
                                      const VGifExCtrl& control, int w, int h);
  // A heap copy (VMallocSysHeap, size bytes) of the pixels, or none.
  uint8_t* copy() const;
  // Inserts into the frame cache; 1, or 0 when the cache refused.
  int insert(VGifDecoder* decoder, uint32_t offset);
  // Releases frames that only the cache references, least recently used first; 1 as soon as the
  // heap is back at its normal level, 0 at the end of the list.
  static int reapFrmBuf(VHashFrm* table = nullptr);
  // Drops every cached frame of a decoder that is being closed.
  static void purge(const VGifDecoder* decoder);

 private:
  void freePixels();
  // The conversion of init, without the insertion.
  void convert(const VGifExCtrl& control, uint8_t** rows, int w, int h, const ColorMapObject* colours);
};

// One frame of an animated GIF.
class VGifItem : public VKvGui {
 public:
  VRect rect;  // in the logical screen: left, top, left + width - 1, top + height - 1
  VGifExCtrl control;
  uint32_t offset = 0;    // stream position of the image descriptor's 0x2C separator
  uint16_t visWidth = 0;  // the part of the frame inside the logical screen, from its top-left
  uint16_t visHeight = 0;

  // Stores the frame; when the heap is at its normal level, decodes it into the frame cache at
  // once from the decoded rows (each at least visWidth bytes).
  VGifItem(const VRect& r, const VGifExCtrl& c, uint8_t** rows, const ColorMapObject* colours,
           VGifDecoder* decoder, uint32_t offset, int visW, int visH);

  // The disposal method: (packed >> 2) & 7.
  int handType() const { return control.disposal(); }
  // The frame's pixels from the frame cache, decoded now when absent; none for offset 0.
  VFrmPix* findFrame(VGifDecoder* decoder) const;
  // Applies this frame's disposal before the next frame is drawn: disposal 2 clears the frame's
  // visible part of the canvas to 0 (transparent, not the GIF background, which is not used).
  // Gives the disposal method.
  int prehandling(VMemory& canvas, const VGifColorType& background) const;
  // Draws the frame onto the canvas with its top-left at the rectangle's left and top, skipping
  // pixels of 0 when the control gives a transparent index. 1 when drawn, 0 without pixels.
  int load(VMemory& canvas, VGifDecoder* decoder) const;
};

// The frame list of an animated picture, with the stream and decoder its frames are read from.
class VImgState {
 public:
  int32_t count = 0;
  VGifItem** items = nullptr;      // heap array of count items
  VPicStream* stream = nullptr;    // owned; closing it never closes the project file
  VGifDecoder* decoder = nullptr;  // owned

  VImgState() = default;
  ~VImgState() { release(); }
  VImgState(const VImgState&) = delete;
  VImgState& operator=(const VImgState&) = delete;

  // Keeps the count and a heap copy of the pointers (the items become this list's; earlier items
  // are deleted, stream and decoder stay). 1, or 0 when the copy could not be had (the items are
  // deleted).
  int set(int n, VGifItem* const* list);
  // Deletes the items and the list, drops the decoder's cached frames, closes the decoder with
  // CloseGif and deletes the stream.
  void release();

 private:
  void freeItems();
};
