// What the system messages need of the information window. The window implements it and binds
// itself with VPLCErrInfo::bindInfoWin when it opens; it makes the brush and the label text from
// the plain values given here, counts the rows and invalidates the label. While no window is bound
// the messages are kept and nothing is shown.
#pragma once

#include <cstdint>

// A project's own text of a system message.
struct VInfoText {
  const uint16_t* chars = nullptr;  // UTF-16 units
  int count = 0;
  uint32_t colour = 0;
};

// A background brush as its three numbers.
struct VInfoBrush {
  int style = 0;
  uint32_t foreColour = 0;
  uint32_t backColour = 0;
  bool operator==(const VInfoBrush&) const = default;
};

class VInfoMWinIf {
 public:
  // The project's own text for message n; false when the project has none.
  virtual bool getInfTxt(int n, VInfoText* out) = 0;
  // The label gets these characters (copied) in this colour, the window this background brush.
  virtual void setInfoLabel(const uint16_t* chars, int count, uint32_t colour, const VInfoBrush& brush) = 0;
  virtual void maximize() = 0;
  virtual void minimize() = 0;

 protected:
  ~VInfoMWinIf() = default;
};
