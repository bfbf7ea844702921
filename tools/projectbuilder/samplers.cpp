/*
 * Builds sampler records either as bytes with known offsets or as layout segments linked later.
 * The helpers head and tail write the fields both ways share, around the list of channel offsets
 * that only the full form has. samplerRecord takes finished offsets, placeSampler places the
 * channels first to get them, and addSampler writes zeros and links over them.
 */
#include "tools/projectbuilder/samplers.h"

#include "tools/projectbuilder/project_builder.h"

namespace project_builder {

namespace {

void addr(Segment& s, const VRegAddr& a) {
  const auto b = a.toBytes();
  s.raw(b);
}

// The record up to the channel offsets (the count written), and where they start.
Segment head(const SamplerDesc& d, int32_t format, bool isPrivate, size_t* offsetsAt) {
  Segment s;
  addr(s, d.block);
  addr(s, d.control);
  s.u32(d.cycle);
  s.u16(d.pages);
  s.u16(d.dots);
  s.u16(d.flags);
  s.u16(d.sampsPerRecord);
  s.u32(d.sramWord);
  // Formats up to 15 have no such word, so their record is 4 bytes shorter.
  if (format > 15) s.i32(d.csvSettings);
  *offsetsAt = s.size();
  if (!samplerFullForm(format, isPrivate)) return s;
  addr(s, d.trigger);
  s.u32(d.channelCount.value_or(static_cast<uint32_t>(d.channels.size())));
  *offsetsAt = s.size();
  return s;
}

void tail(Segment& s, const SamplerDesc& d, int32_t format) {
  s.i32(d.chartPrint);
  if (format <= 25) return;
  s.u32(d.extraFlags);
  // The register is present only with its flag set, so the record's length depends on extraFlags.
  if ((d.extraFlags & kSampExCycleReg) != 0) addr(s, d.cycleReg);
}

}  // namespace

std::vector<uint8_t> samplerRecord(const SamplerDesc& d, int32_t format, bool isPrivate,
                                   const std::vector<int32_t>& channelOffsets) {
  size_t at = 0;
  Segment s = head(d, format, isPrivate, &at);
  if (!samplerFullForm(format, isPrivate)) return s.bytes();
  const size_t n = d.channelCount.value_or(static_cast<uint32_t>(d.channels.size()));
  // A count of 3 with the single offset 200 writes 200, 0, 0; a count of 1 with two offsets writes
  // just the first.
  for (size_t i = 0; i < n; ++i) s.i32(i < channelOffsets.size() ? channelOffsets[i] : 0);
  tail(s, d, format);
  return s.bytes();
}

int32_t placeSampler(RecordPlacer& p, const SamplerDesc& d, int32_t format, bool isPrivate) {
  std::vector<int32_t> offsets;
  if (samplerFullForm(format, isPrivate))
    for (const GraphChannelDesc& c : d.channels) offsets.push_back(p.place(graphChannelRecord(c, 1)));
  if (!d.csv) return p.place(samplerRecord(d, format, isPrivate, offsets));
  // Works on a copy, as the offset is known only once the settings are placed and d belongs to the
  // caller.
  SamplerDesc withCsv = d;
  const auto rec = d.csv->encode();
  withCsv.csvSettings = p.place(std::vector<uint8_t>(rec.begin(), rec.end()));
  return p.place(samplerRecord(withCsv, format, isPrivate, offsets));
}

Ref addSampler(FileLayout& f, const SamplerDesc& d, int32_t format) {
  const bool full = samplerFullForm(format, false);
  std::vector<Ref> channels;
  if (full)
    for (const GraphChannelDesc& c : d.channels) {
      Segment s;
      s.raw(graphChannelRecord(c, 1));
      channels.push_back(f.add(std::move(s)));
    }
  // Added empty to get the reference that the links below need; the bytes go in through
  // f.segment(r).
  const Ref r = f.add(Segment{});
  size_t at = 0;
  Segment s = head(d, format, false, &at);
  if (full) {
    const size_t n = d.channelCount.value_or(static_cast<uint32_t>(d.channels.size()));
    // One zero slot per counted channel; a slot with no channel behind it stays 0.
    for (size_t i = 0; i < n; ++i) s.i32(0);
    tail(s, d, format);
  }
  f.segment(r) = std::move(s);
  for (size_t i = 0; i < channels.size(); ++i) f.link(r.plus(static_cast<uint32_t>(at + 4 * i)), channels[i]);
  // The link takes the place of the csvSettings value that head wrote; earlier formats have no
  // such field.
  if (d.csv && format > 15) f.link(r.plus(kSamplerCsvAt), writeCsvSettings(f, *d.csv));
  return r;
}

}  // namespace project_builder
