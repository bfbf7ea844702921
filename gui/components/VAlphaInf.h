// What a component keeps beside its own image for pictures and texts that its image cannot hold:
// an animation tracker per picture slot, the colour and alpha planes of a picture with alpha per
// slot, and the alpha plane of anti-aliased text. The planes are made on first use and owned here.
#pragma once

#include <cstdint>

#include "gui/graphics/VMemory.h"

class VImage;

// The animation of the picture shown in one slot.
struct VMulImgInf {
  int32_t state = -1;     // state whose picture is shown; -1 none
  int32_t delay = -1;     // frame delay in ticks; -1 a still picture
  int32_t lastFrame = 0;  // frame index shown last

  // For a tracker of its own: 0 without a picture or for a still one; else the picture moves on
  // when its frame's time is up, and 1 when that gave another frame (which is kept).
  int checkDelays(VImage* img);
};

// A picture with alpha, drawn into a colour plane and an 8-bit alpha plane.
struct VImgAlphaInf {
  static constexpr uint32_t kDrawn = 0x1;  // an alpha picture was drawn for the current state

  VImgAlphaInf() = default;
  VImgAlphaInf(const VImgAlphaInf&) = delete;
  VImgAlphaInf& operator=(const VImgAlphaInf&) = delete;
  ~VImgAlphaInf() { release(); }
  // Clears kDrawn and frees both planes.
  void release();
  // The colour plane (panel depth) or the alpha plane (8 bits, marked), made cleared.
  void initData(int w, int h);
  void initAlpha(int w, int h);
  // Makes each plane that is missing or of another size.
  void createMem(int w, int h);

  uint32_t flags = 0;
  VMemory* colour = nullptr;  // panel depth
  VMemory* alpha = nullptr;   // 8 bits, marked as an alpha plane
};

// The coverage of anti-aliased TrueType text, blended in the font colour over the image.
struct VTxtAlphaInf {
  VTxtAlphaInf() = default;
  VTxtAlphaInf(const VTxtAlphaInf&) = delete;
  VTxtAlphaInf& operator=(const VTxtAlphaInf&) = delete;
  ~VTxtAlphaInf() { release(); }
  // Clears the font colour and frees the plane.
  void release();
  // The plane, made cleared at w x h.
  void initMem(int w, int h);
  // The plane of w x h: made when missing or of another size (a face text and an edit text ask
  // for different ones), else cleared; it lies at (x, y) of the component.
  VMemory* createMem(int w, int h, int x = 0, int y = 0);

  uint32_t fontColour = 0;   // 0: no text alpha
  VMemory* alpha = nullptr;  // 8 bits, marked as an alpha plane
  int16_t x = 0;             // the plane's place in the component
  int16_t y = 0;

  // Bit 0: anti-aliased text is on (set at start-up, never cleared during a run).
  static uint32_t flag;
};
