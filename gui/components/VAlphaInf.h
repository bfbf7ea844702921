// What a component keeps beside its own image for pictures and texts that its image cannot hold:
// an animation tracker per picture slot, the colour and alpha planes of a picture with alpha per
// slot, and the alpha plane of anti-aliased text. The planes are made on first use and owned here.
#pragma once

#include <cstdint>

#include "gui/graphics/VMemory.h"

// The animation of the picture shown in one slot.
struct VMulImgInf {
  int32_t state = -1;     // state whose picture is shown; -1 none
  int32_t delay = -1;     // frame delay in ticks; -1 a still picture
  int32_t lastFrame = 0;  // frame index shown last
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

  uint32_t fontColour = 0;   // 0: no text alpha
  VMemory* alpha = nullptr;  // 8 bits, marked as an alpha plane

  // Bit 0: anti-aliased text is on (set at start-up, never cleared during a run).
  static uint32_t flag;
};
