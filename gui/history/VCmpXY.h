// The X/Y charts of the project's diagram samplers: one stored record as point sets (VCmpXY), the
// track of each channel's point over several records (VCmpTrackXY), and one record's values
// against their index (VCmpTrendXY). The browse position selects the record, 0 the newest.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/history/VCmpDiagram.h"

class VCmpXY : public VCmpDiagram {
 public:
  static constexpr int kTimeAt = 24;
  static constexpr int kIndexAt = 40;
  static constexpr int kChartAt = 42;

  // dims: 2 for X/Y channels, 1 for the values of VCmpTrendXY.
  VCmpXY(int recordOffset, int dims);

  int update() override;
  void redraw() override;

  // The diagram sampler's index in the record.
  int16_t index = 0;

 protected:
  // Points of one channel in a record: n, at most the values per channel the store holds.
  int pointsPerRecord() const;
  // The record's stride between channels: the values per channel of the store.
  int channelStride() const;
  // The item at browse position + k into buf (sized to the item): its bytes, below 1 when absent.
  int loadItem(std::vector<uint8_t>& buf, int k) const;
  // The X/Y point of channel c, or false when a value does not lie inside the item.
  bool pointOf(const uint8_t* item, int len, int c, const VSampParam& where, int* x, int* y) const;
};

class VCmpTrackXY : public VCmpXY {
 public:
  explicit VCmpTrackXY(int recordOffset) : VCmpXY(recordOffset, 2) {}
  void redraw() override;
};

class VCmpTrendXY : public VCmpXY {
 public:
  explicit VCmpTrendXY(int recordOffset) : VCmpXY(recordOffset, 1) {}
  void redraw() override;
};
