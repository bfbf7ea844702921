/*
 * Turns picture descriptions into the byte records of a project file and adds such records to a
 * built project. encodePicture picks the encoder by format and puts header, palette, stored data
 * and alpha plane together. buildWithPictures appends finished records to the project's layout,
 * builds the file and only then sets the checksum and reads the ids, since both depend on the
 * final placement. writeWithPictures puts that result on disk through a temporary file.
 */
#include "tools/projectbuilder/pictures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "shared/byteio.h"

namespace project_builder {

namespace {

// Where the start area keeps the project stamp, and what it sums (as Project::build does).
constexpr size_t kStartAreaSize = 24;
// The sum's field lies inside the first 24 bytes, which are not summed, so storing the sum does
// not change it.
constexpr size_t kStartChecksum = 16;

// Packs codes of varying width, lowest bit first. Fewer than 8 bits remain in acc_ between calls,
// and a code must not have bits above its width, or they would mix into the next code.
class BitWriter {
 public:
  void put(uint32_t code, int width) {
    acc_ |= static_cast<uint64_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      out_.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  // Pads the last byte with zero bits and moves the bytes out, so it is called once, at the end.
  std::vector<uint8_t> finish() {
    if (bits_ > 0) out_.push_back(static_cast<uint8_t>(acc_));
    bits_ = 0;
    acc_ = 0;
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

}  // namespace

// Empty input gives only the clear and end codes: 18 bits, stored as 00 03 02. For three bytes of
// 65 the codes between them are 65 and 258, where 258 stands for the pair entered just after the
// first 65.
std::vector<uint8_t> lzwEncode(std::span<const uint8_t> data) {
  constexpr uint32_t kClear = 256, kEnd = 257, kFirst = 258, kTable = 4096;
  BitWriter out;
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> dict;
  // The decoder adds an entry for every code but the first after a clear, and widens its codes
  // when its next free code reaches 512, 1024 and 2048; the writer follows that count.
  int width = 9;
  // encNext runs one entry ahead of decNext, because the writer can add an entry after its first
  // code and the decoder cannot. Widths therefore follow decNext: it reaches 512 with the 255th
  // code after a clear, and the 256th is the first of 10 bits.
  uint32_t encNext = kFirst, decNext = kFirst, sinceClear = 0;
  auto reset = [&] {
    dict.clear();
    width = 9;
    encNext = decNext = kFirst;
    sinceClear = 0;
  };
  auto emit = [&](uint32_t code) {
    out.put(code, width);
    if (++sinceClear >= 2) {
      ++decNext;
      if (decNext == 512 || decNext == 1024 || decNext == 2048) ++width;
    }
  };
  out.put(kClear, 9);
  if (!data.empty()) {
    uint32_t w = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
      const uint8_t c = data[i];
      auto it = dict.find({w, c});
      if (it != dict.end()) {
        w = it->second;
        continue;
      }
      emit(w);
      if (encNext < kTable) dict[{w, c}] = encNext++;
      w = c;
      // The clear goes out at the old width and past emit, so that it is not counted as a data
      // code. `w` is a plain byte by now and stays valid in the emptied table.
      if (decNext >= kTable) {
        out.put(kClear, width);
        reset();
      }
    }
    emit(w);
  }
  out.put(kEnd, width);
  return out.finish();
}

std::vector<uint8_t> rleEncode(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < data.size();) {
    // A run stops at 63 because its length shares a byte with the two marker bits. 100 equal bytes
    // become FF v, E5 v (63 + 37), and a lone C1 becomes C1 C1, as it would otherwise read as a
    // run.
    size_t n = 1;
    while (i + n < data.size() && data[i + n] == data[i] && n < 63) ++n;
    if (n == 1 && data[i] < 0xC0) {
      out.push_back(data[i]);
    } else {
      out.push_back(static_cast<uint8_t>(0xC0 | n));
      out.push_back(data[i]);
    }
    i += n;
  }
  return out;
}

std::vector<uint8_t> rleEncodePicture(std::span<const uint8_t> rows, int bpp) {
  if (bpp != 16) return rleEncode(rows);
  std::vector<uint8_t> hi, lo;
  // Pixels are stored low byte first: 34 12 78 56 gives the high bytes 12 56 and the low bytes 34
  // 78. Encoding the halves apart keeps a run from crossing between them.
  for (size_t i = 0; i + 1 < rows.size(); i += 2) {
    lo.push_back(rows[i]);
    hi.push_back(rows[i + 1]);
  }
  std::vector<uint8_t> out = rleEncode(hi);
  const std::vector<uint8_t> second = rleEncode(lo);
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

std::vector<uint8_t> encodePicture(const Picture& p, int projectDepth) {
  Segment s;
  s.u16(p.width);
  s.u16(p.height);
  s.u8(p.bpp);
  s.u8(static_cast<uint8_t>(p.format));
  const bool gif = p.format == PictureFormat::Gif;
  const bool plane = !p.alphaPlane.empty() && !gif;
  // A GIF record may say 2 as well; its plane is never written (readers do not look for one).
  s.u8(p.alphaPlane.empty() ? p.alphaByte : 2);
  s.u8(0);
  std::vector<uint8_t> stored;
  if (p.storedOverride) {
    stored = *p.storedOverride;
  } else {
    switch (p.format) {
      case PictureFormat::Lzw:
        stored = lzwEncode(p.pixels);
        break;
      case PictureFormat::RunLength:
        stored = rleEncodePicture(p.pixels, p.bpp);
        break;
      default:
        stored = p.pixels;
        break;
    }
  }
  // Counts the stored data only, without palette or alpha plane.
  s.u32(p.dataSizeOverride.value_or(static_cast<uint32_t>(stored.size())));
  // Taking the larger depth means a picture at or above the project depth gets no palette.
  const int working = std::max<int>(projectDepth, p.bpp);
  if (!gif && p.bpp < working) {
    const size_t n = size_t{1} << p.bpp;
    auto entry = [&](size_t i) { return i < p.palette.size() ? p.palette[i] : 0u; };
    if (working == 4) {
      // At depth 4 the two colours of a 1-bit picture share one byte, the first in the low half:
      // 15 and 2 give 2F. Three zeros fill the word.
      s.u8(static_cast<uint8_t>((entry(0) & 0x0F) | (entry(1) & 0x0F) << 4));
      s.zeros(3);
    } else {
      for (size_t i = 0; i < n; ++i) s.u32(entry(i));
    }
  }
  s.raw(stored);
  if (plane) s.raw(p.alphaPlane);
  return s.bytes();
}

std::vector<uint8_t> encodeExternalPicture(uint32_t disk, const std::string& name) {
  Segment s;
  s.zeros(4);
  s.fixedText("exfl", 4);
  s.u32(disk);
  s.fixedText(name.substr(0, 31), 32);
  return s.bytes();
}

Ref addPicture(FileLayout& f, std::span<const uint8_t> record) {
  Segment s;
  s.raw(record);
  return f.add(std::move(s));
}

std::optional<std::vector<uint8_t>> buildWithPictures(const Project& project,
                                                      const std::vector<std::vector<uint8_t>>& records,
                                                      std::vector<uint32_t>* ids) {
  FileLayout f = project.layout();
  std::vector<Ref> refs;
  for (const auto& r : records) refs.push_back(addPicture(f, r));
  auto file = f.build();
  if (!file || file->size() < kStartAreaSize) return std::nullopt;
  // A checksum set in the project is left alone, even though the added records change the bytes.
  if (!project.checksum) {
    uint32_t sum = 0;
    for (size_t i = kStartAreaSize; i < file->size(); ++i) sum += (*file)[i];
    byteio::put_u32le(file->data() + kStartChecksum, sum);
  }
  if (ids != nullptr) {
    // An id is the start of the record's segment in the file plus the offset within it, in the
    // order of `records`.
    const std::vector<uint32_t> at = f.placement();
    ids->clear();
    for (const Ref& r : refs) ids->push_back(at.at(static_cast<size_t>(r.segment)) + r.offset);
  }
  return file;
}

bool writeWithPictures(const Project& project, const std::vector<std::vector<uint8_t>>& records,
                       const std::string& path, std::vector<uint32_t>* ids, std::string* error) {
  auto set = [&](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  auto file = buildWithPictures(project, records, ids);
  if (!file) return set("project description does not lay out");
  // The temporary file lies beside the target, so the rename stays within one directory and an
  // existing file at `path` is not touched by a failed write. The ids are already filled in by
  // then, even if writing fails.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return set("cannot write " + tmp);
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return set("cannot rename " + tmp + " to " + path);
  }
  return true;
}

}  // namespace project_builder
