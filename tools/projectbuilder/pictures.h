// Picture records for the project-file builder: the internal form (raw, LZW, run-length or GIF
// data with palette and alpha plane) and the external form that names a file on a disk, the two
// encoders of stored picture data, and a project file with picture records whose ids (their file
// offsets) are handed back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/projectbuilder/file_layout.h"
#include "tools/projectbuilder/project_builder.h"

namespace project_builder {

enum class PictureFormat : uint8_t { Raw = 0, Lzw = 1, RunLength = 2, Gif = 3 };

// Bytes of a decoded row: ((width x bpp + 31) / 32) x 4.
constexpr uint32_t pictureRowBytes(uint32_t width, uint32_t bpp) { return (width * bpp + 31) / 32 * 4; }

struct Picture {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bpp = 16;  // 1, 4, 8 or 16
  PictureFormat format = PictureFormat::Raw;
  // Colour values of the project depth, 2^bpp of them; written only when bpp is below the project
  // depth (missing entries are 0).
  std::vector<uint32_t> palette;
  // Formats 0-2: the decoded rows (height x pictureRowBytes), encoded as the format says.
  // Format 3: the GIF stream as it is.
  std::vector<uint8_t> pixels;
  // width x height; when not empty the alpha byte is 2 and the plane follows the data (not for
  // a GIF record, whose readers take no plane).
  std::vector<uint8_t> alphaPlane;
  uint8_t alphaByte = 1;  // the alpha byte when there is no plane
  // Stored bytes instead of the encoded pixels, and a data-size field that differs from their
  // length: for records that a reader must survive.
  std::optional<std::vector<uint8_t>> storedOverride;
  std::optional<uint32_t> dataSizeOverride;
};

// The record for a project of `projectDepth` (the first word of the settings block).
std::vector<uint8_t> encodePicture(const Picture& p, int projectDepth);

// The 44-byte external record: tag "exfl", disk number (1 SD card, 2 USB disk 1, 3 USB disk 2) and
// the file name relative to the disk root (at most 31 characters; cut).
std::vector<uint8_t> encodeExternalPicture(uint32_t disk, const std::string& name);

// The LZW stream of the panel's decoder: clear first, 9-12 bit codes least significant bit first,
// a clear whenever the decoder's table is full, the end code last.
std::vector<uint8_t> lzwEncode(std::span<const uint8_t> data);
// One run-length stream: runs of 2-63 equal bytes as {0xC0 | n, byte}; bytes of 0xC0 or above as
// runs of one; other bytes as themselves.
std::vector<uint8_t> rleEncode(std::span<const uint8_t> data);
// The stored form of decoded rows: one stream, or at 16 bits the stream of the high bytes followed
// by the stream of the low bytes.
std::vector<uint8_t> rleEncodePicture(std::span<const uint8_t> rows, int bpp);

// A record as a segment of its own; the file offset of that segment is the picture id.
Ref addPicture(FileLayout& f, std::span<const uint8_t> record);

// The project file with the records appended behind everything else; ids (when given) receive
// the records' file offsets. The project's checksum rule holds as for Project::build.
std::optional<std::vector<uint8_t>> buildWithPictures(const Project& project,
                                                      const std::vector<std::vector<uint8_t>>& records,
                                                      std::vector<uint32_t>* ids);
bool writeWithPictures(const Project& project, const std::vector<std::vector<uint8_t>>& records,
                       const std::string& path, std::vector<uint32_t>* ids, std::string* error = nullptr);

}  // namespace project_builder
