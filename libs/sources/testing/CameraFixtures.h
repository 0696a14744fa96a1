#pragma once
// Camera movies for tests: ffmpeg's test pictures as H.264 (with B-frames) and a tone as PCM in
// a MOV whose video handler names the maker, a drop-frame time code, and the camera's
// user-data atoms appended to moov/udta afterwards.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "libs/movie/testing/TestTools.h"

namespace cameratest {

struct CameraAtom {
    std::string type;  // four characters ("FOV" plus a NUL for the field of view)
    std::vector<std::uint8_t> payload;
};

inline std::vector<CameraAtom> defaultCameraAtoms() {
    const std::string firmware = "VX3.10.007";
    return {
        {"FIRM", std::vector<std::uint8_t>(firmware.begin(), firmware.end())},
        {"CAME", {0x00, 0x00, 0x00, 0x2a, 0xff, 0xff, 0xff, 0xfe}},
        // Six bytes: the second word is padded with zeros. Bits 31 and 30 of the first are set.
        {"SETT", {0xc0, 0x00, 0x00, 0x01, 0x05, 0x06}},
        {"LENS", {'Z', '1', 0x07}},
        {std::string("FOV\0", 4), {'W', 'i', 'd', 'e'}},
    };
}

inline void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v >> 24);
    b[at + 1] = std::uint8_t(v >> 16);
    b[at + 2] = std::uint8_t(v >> 8);
    b[at + 3] = std::uint8_t(v);
}
inline std::uint32_t getU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Appends the atoms at the end of moov/udta (making udta when missing). The moov must be the
// file's last atom (ffmpeg's default), so no chunk offset moves.
inline bool appendCameraAtoms(const std::string& path, const std::vector<CameraAtom>& atoms) {
    std::vector<std::uint8_t> file = qbtest::readBytes(path);
    std::size_t at = 0, moov = std::string::npos;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = getU32(file, at);
        if (size < 8) return false;
        if (std::memcmp(&file[at + 4], "moov", 4) == 0) moov = at;
        at += size;
    }
    if (moov == std::string::npos || moov + getU32(file, moov) != file.size()) return false;
    std::vector<std::uint8_t> added;
    for (const auto& a : atoms) {
        const std::size_t start = added.size();
        added.resize(start + 8);
        putU32(added, start, std::uint32_t(8 + a.payload.size()));
        std::memcpy(&added[start + 4], a.type.data(), 4);
        added.insert(added.end(), a.payload.begin(), a.payload.end());
    }
    std::size_t udta = std::string::npos;
    for (std::size_t c = moov + 8; c + 8 <= file.size();) {
        const std::uint32_t size = getU32(file, c);
        if (size < 8) return false;
        if (std::memcmp(&file[c + 4], "udta", 4) == 0) udta = c;
        c += size;
    }
    if (udta == std::string::npos) {
        std::vector<std::uint8_t> box(8);
        putU32(box, 0, std::uint32_t(8 + added.size()));
        std::memcpy(&box[4], "udta", 4);
        box.insert(box.end(), added.begin(), added.end());
        added = std::move(box);
        file.insert(file.end(), added.begin(), added.end());
    } else {
        const std::size_t end = udta + getU32(file, udta);
        putU32(file, udta, std::uint32_t(getU32(file, udta) + added.size()));
        file.insert(file.begin() + std::ptrdiff_t(end), added.begin(), added.end());
    }
    putU32(file, moov, std::uint32_t(getU32(file, moov) + added.size()));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

struct CameraMovie {
    int width = 96, height = 64, frames = 24;
    std::string rate = "30000/1001";
    bool audio = true, video = true, camera = true;
    std::string timecode = "01:00:00;00";
    std::string pattern = "testsrc2";  // an ffmpeg test source
    std::string audioCodec = "pcm_s16le";
    std::string container = "mov";
    int bframes = 2;
    std::string colorspace;  // the stream's tagged matrix ("bt709", "smpte170m"); empty: untagged
};

// Makes the movie; false when ffmpeg or the atom step fails.
inline bool makeCameraMovie(const std::string& path, const CameraMovie& m) {
    // Durations rather than a frame count: a frame count would end the audio early too.
    const double seconds = m.frames * 1001.0 / 30000.0;
    std::string cmd = "ffmpeg -nostdin -v error -y";
    if (m.video)
        cmd += " -f lavfi -i " + m.pattern + "=size=" + std::to_string(m.width) + "x" + std::to_string(m.height) +
               ":rate=" + m.rate + ":duration=" + std::to_string(seconds - 0.5 * 1001.0 / 30000.0);
    if (m.audio) cmd += " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds);
    if (m.video) {
        cmd += " -c:v libx264 -preset ultrafast -bf " + std::to_string(m.bframes) + " -g 12 -pix_fmt yuv420p -threads 1";
        if (m.camera) cmd += " -metadata:s:v:0 handler_name='Zorvi Video Media Handler'";
        if (!m.timecode.empty()) cmd += " -timecode '" + m.timecode + "'";
        if (!m.colorspace.empty()) cmd += " -colorspace " + m.colorspace;
    }
    if (m.audio) cmd += " -c:a " + m.audioCodec + " -ac 2";
    cmd += " -f " + m.container + " '" + path + "'";
    int rc = 0;
    qbtest::run(cmd, &rc);
    if (rc != 0) return false;
    return !m.camera || appendCameraAtoms(path, defaultCameraAtoms());
}

}  // namespace cameratest
