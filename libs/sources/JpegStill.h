#pragma once
// One JPEG still of a camera: its camera data (make and model at the maker's fixed places,
// the EXIF focal length and software text), its size, and its pixels decoded into a frame.
// Everything here reads untrusted bytes: every offset is checked against what is there.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "libs/runtime/FourCC.h"
#include "libs/runtime/videoFrame.h"

namespace qb::sources {

struct StillCameraData {
    std::string make;   // empty when the file holds none
    std::string model;
    std::optional<double> focalLength35;  // EXIF focal length for 35 mm film, mm
    std::optional<std::string> software;  // TIFF software text
};

// The maker's cameras write the EXIF Make and Model texts at these file offsets.
constexpr std::size_t kStillMakeOffset = 1038;
constexpr std::size_t kStillModelOffset = 1062;

StillCameraData readStillCameraData(std::span<const std::uint8_t> file);

// The APP1 "Exif" payload of a JPEG (from the "Exif" signature on), or empty.
std::span<const std::uint8_t> exifSegment(std::span<const std::uint8_t> file);

struct StillSize {
    std::uint32_t width = 0, height = 0;
};
// From the header only; nothing when it is not a JPEG that can be decoded.
std::optional<StillSize> stillHeaderSize(std::span<const std::uint8_t> file);

// The whole picture as one frame of `format` ("2vuy", video range, or "BGRA"); null when it
// does not decode. `info` gives everything but the size, which comes from the picture.
std::unique_ptr<qb::runtime::videoFrame> decodeStill(std::span<const std::uint8_t> file,
                                                     qb::runtime::FourCC format, qb::runtime::tVFInfo info);

// A still's bytes; nothing when it cannot be read, is not a regular file or is too large.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path);
// The first `count` bytes of a still (fewer when the file is shorter).
std::optional<std::vector<std::uint8_t>> readFileHead(const std::filesystem::path& path, std::size_t count);
// A still larger than this is no camera's; it is refused before it is read.
inline constexpr std::uint64_t kMaxStillFileBytes = std::uint64_t{64} << 20;

}  // namespace qb::sources
