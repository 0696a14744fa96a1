#pragma once
// JPEG stills for tests: ffmpeg's test pictures written by its image2 muxer, each given an
// EXIF segment of our own right after SOI, laid out as the maker's cameras lay it out (the
// Make text at file offset 1038, the Model at 1062), with Software and the 35 mm focal length.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "libs/movie/testing/TestTools.h"

namespace stilltest {

struct CameraExif {
    std::string make = "Zorvi";
    std::string model = "QMRT4826";
    std::optional<std::string> software = "Ver 1.2";
    std::optional<std::uint16_t> focalLength35 = 15;
};

// The APP1 segment (marker included). Little-endian TIFF; the Make and Model values sit at
// TIFF offsets 1026 and 1050, so at file offsets 1038 and 1062 when the segment follows SOI.
inline std::vector<std::uint8_t> exifSegment(const CameraExif& e) {
    std::vector<std::uint8_t> tiff(1100, 0);
    auto u16 = [&](std::size_t at, std::uint32_t v) {
        tiff[at] = std::uint8_t(v);
        tiff[at + 1] = std::uint8_t(v >> 8);
    };
    auto u32 = [&](std::size_t at, std::uint32_t v) {
        u16(at, v & 0xffff);
        u16(at + 2, v >> 16);
    };
    auto text = [&](std::size_t at, const std::string& s) { std::memcpy(&tiff[at], s.data(), s.size()); };
    tiff[0] = 'I';
    tiff[1] = 'I';
    u16(2, 42);
    u32(4, 8);
    // IFD0: Make, Model, Software, the EXIF IFD pointer.
    std::size_t at = 8;
    const std::uint16_t entries = e.software ? 4 : 3;
    u16(at, entries);
    at += 2;
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(at, tag);
        u16(at + 2, type);
        u32(at + 4, count);
        u32(at + 8, value);
        at += 12;
    };
    constexpr std::uint32_t exifIfd = 100, softwareAt = 200;
    entry(0x010F, 2, std::uint32_t(e.make.size() + 1), 1026);
    entry(0x0110, 2, std::uint32_t(e.model.size() + 1), 1050);
    if (e.software) entry(0x0131, 2, std::uint32_t(e.software->size() + 1), softwareAt);
    entry(0x8769, 4, 1, exifIfd);
    u32(at, 0);
    // The EXIF IFD: the focal length for 35 mm film, inline.
    at = exifIfd;
    u16(at, e.focalLength35 ? 1 : 0);
    at += 2;
    if (e.focalLength35) entry(0xA405, 3, 1, *e.focalLength35);
    u32(at, 0);
    if (e.software) text(softwareAt, *e.software);
    text(1026, e.make.substr(0, 23));
    text(1050, e.model.substr(0, 31));

    std::vector<std::uint8_t> seg{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    seg.insert(seg.end(), tiff.begin(), tiff.end());
    const std::size_t length = seg.size() - 2;
    seg[2] = std::uint8_t(length >> 8);
    seg[3] = std::uint8_t(length);
    return seg;
}

inline bool addExif(const std::string& path, const CameraExif& e) {
    std::vector<std::uint8_t> file = qbtest::readBytes(path);
    if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8) return false;
    const std::vector<std::uint8_t> seg = exifSegment(e);
    file.insert(file.begin() + 2, seg.begin(), seg.end());
    qbtest::writeBytes(path, file);
    return true;
}

// `count` stills PREFIX0001.JPG ... in `folder` (made when missing), numbered from `first`:
// ffmpeg's test `pattern` one second apart (each a different picture), with the given camera
// data (none when `exif` is empty).
inline bool makeStills(const std::filesystem::path& folder, const std::string& prefix, int count,
                       std::optional<CameraExif> exif = CameraExif{}, int first = 1, int width = 64,
                       int height = 48, const std::string& extension = "JPG",
                       const std::string& pattern = "testsrc2") {
    std::filesystem::create_directories(folder);
    int rc = 0;
    qbtest::run("ffmpeg -nostdin -v error -y -f lavfi -i " + pattern + "=size=" + std::to_string(width) + "x" +
                    std::to_string(height) + ":rate=1 -frames:v " + std::to_string(count) +
                    " -q:v 3 -pix_fmt yuvj420p -start_number " + std::to_string(first) + " -f image2 '" +
                    (folder / (prefix + "%04d." + extension)).string() + "'",
                &rc);
    if (rc != 0) return false;
    if (!exif) return true;
    for (int i = first; i < first + count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%04d.%s", prefix.c_str(), i, extension.c_str());
        if (!addExif((folder / name).string(), *exif)) return false;
    }
    return true;
}

// Rewrites a still's frame header to claim `width` x `height`, its bytes otherwise untouched:
// a small file that claims a picture far beyond any camera's.
inline bool claimSize(const std::filesystem::path& still, std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> bytes = qbtest::readBytes(still);
    for (std::size_t i = 0; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // start of frame: lines, then samples per line
            bytes[i + 5] = std::uint8_t(height >> 8), bytes[i + 6] = std::uint8_t(height);
            bytes[i + 7] = std::uint8_t(width >> 8), bytes[i + 8] = std::uint8_t(width);
            qbtest::writeBytes(still, bytes);
            return true;
        }
    return false;
}

}  // namespace stilltest
