// The oscillograph: a trend chart with a sampler of its own, built from its component record and
// driven by the main loop while its window is open. Its samples live as long as the component, in
// memory; it draws and browses as the diagram base does.
#pragma once

#include "gui/history/VCmpDiagram.h"

class VCmpOscillograph : public VCmpDiagram {
 public:
  // Record offsets behind the rectangle.
  static constexpr int kSamplerAt = 8;  // channel block, control register, sampler settings
  static constexpr int kMainAt = 52;    // the browse-control register
  static constexpr int kTimeAt = 68;
  static constexpr int kChartAt = 84;

  explicit VCmpOscillograph(int recordOffset);
  ~VCmpOscillograph() override;

  int update() override;
  int getCommServerID(unsigned int* ids) override;
  void setWinComBufIndex(VWinCommBuf* rows, int n) override;
  int isRefreshCmp() override;
  void redraw() override { drawTrendLine(); }

  VDiagramObj* ownSampler() const { return own_; }

 private:
  VDiagramObj* own_ = nullptr;
};
