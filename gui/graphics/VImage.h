// Image objects: a picture (VTmpBgBuf) prepared for one display size. A still picture shown at its
// own size shares the picture's decoded pixels; at another size it gets a stretched copy of its own.
// An animated GIF gets a frame canvas per user (a flags word of the caller's tells the users
// apart), on which the frames are composed one after the other by the GIF disposal rules and
// their delays, counted in ticks of timer_info. Every image lives in one of two caches, looked up
// again on every use, and is released from there under memory pressure. Main thread only.
#pragma once

#include <cstdint>

#include "gui/base/VHash.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VRect.h"
#include "gui/graphics/VMemory.h"
#include "gui/graphics/VPicSource.h"

class VTmpBgBuf;

// The still images (entry 3 of hashFrmArr, key {id, width | height << 16}) and the animated ones
// (entry 6, key {id, flags}); their reapers are registered on first use.
VHashFrm* imgBufHash();
VHashFrm* gifBufHash();

class VImage : public VKvGui {
 public:
  int32_t refCount = 1;  // 1 while only the cache holds the image
  uint16_t width = 0;    // the display size; the logical screen of an animation
  uint16_t height = 0;
  uint8_t bpp = 0;
  uint8_t zero = 0;
  uint16_t rowBytes = 0;
  uint32_t* palette = nullptr;     // colour values of the panel, or none
  uint8_t* data = nullptr;         // height x rowBytes; the canvas of an animation
  VTmpBgBuf* picture = nullptr;    // the picture this image holds a reference to, or none
  int32_t frameIdx = -1;           // the frame on the canvas, -1 before the first
  uint32_t lastTick = 0;           // timer_info at the last frame change
  uint8_t* savedCanvas = nullptr;  // the canvas kept for disposal 3, height x rowBytes

  // The empty image: count 1, frame index -1, the current tick.
  VImage();
  // The same followed by init.
  VImage(unsigned id, const VRect& rect, const VPicImage* source, unsigned flags);
  // Frees what the image owns, gives back its reference to the picture and leaves its cache.
  ~VImage() override;
  VImage(const VImage&) = delete;
  VImage& operator=(const VImage&) = delete;

  // The way every user obtains an image: none for id 0; a hit of {id, rect size} among the still
  // images or of {id, flags} among the animated ones; else a new image prepared for it. A picture
  // that cannot be decoded gives an image without data (none only when the cache refuses it).
  // Components pass a flags word of their own with bit 31 set, the file lists 0.
  static VImage* lookupImgBufHashTab(unsigned id, const VRect& rect, const VPicImage* source, unsigned flags);

  // Prepares the image for the picture of id shown in rect's size and inserts it into its cache;
  // 1 when inserted, 0 when the cache refused it.
  int init(unsigned id, const VRect& rect, const VPicImage* source, unsigned flags);

  // Frames of the picture: 1 for a still picture or without a picture.
  int nFrms() const;
  // The picture's alpha plane, or none.
  VMemory* alphaMem() const;
  // Whether the image animates: two or more frames and a canvas (none is made on panels whose
  // depth is not that of the frame pixels).
  bool isAnimated() const;
  bool hasData() const { return data != nullptr; }

  // Restarts an animation: 0 when the frame index is already -1; else index -1, the canvas of an
  // animation cleared to 0, and 1.
  int resetIdx();
  // Composes the next frame on the canvas; 0 for an image that does not animate, else 1.
  int sw2Next();
  // Moves to the next frame when the current one's time is up; -1 for an image that does not
  // animate, else the frame index after the check.
  int checkFrame();
  // Display time of the current frame in ticks: -1 when not animating, 0 before the first frame,
  // else max(1, (delay x 10 + 50) / 100) with the delay in 1/100 s.
  int delays() const;
  // The whole canvas stretched into rect of target; 1.
  int loadOneFrame(VMemory& target, const VRect& rect) const;
  // The canvas into the saved canvas (made on first use) and back (nothing without one).
  void storeBkData();
  void loadBkData();

  // The image's pixels as a memory of its width, height, depth and row bytes (not owned).
  VMemory asMemory() const;
  // Entries of the palette (0 without one).
  uint32_t paletteEntries() const { return paletteCount_; }

  // Releases images of hashFrmArr[table] (3 or 6) that only the cache holds, least recently used
  // first; 1 as soon as the heap is back at its normal level, 0 at the end of the list (or for an
  // empty or unknown table).
  static int reapImgBuf(int table);

 private:
  void release();
  // true when the image shares the picture's pixels.
  bool initStill(const VTmpBgBuf& pic);
  void initAnimation();
  void takeReference(VTmpBgBuf* pic);
  int insertInto(VHashFrm* table, uintptr_t key0, uintptr_t key1);
  uint32_t bufferBytes() const { return static_cast<uint32_t>(height) * rowBytes; }

  uint32_t dataBytes_ = 0;     // bytes of data when the image owns it
  uint32_t paletteCount_ = 0;  // entries of the palette (own or shared)
  bool ownsData_ = false;
  bool ownsPalette_ = false;
  VHashFrm* table_ = nullptr;  // the cache and item the image stands in
  VHashItem* item_ = nullptr;
};
