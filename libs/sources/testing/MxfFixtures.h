#pragma once
// For the MXF tests: small card files made by ffmpeg at test time, and ffprobe's packet list
// as the judge of our positions.

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qb::test {

inline std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        ::pclose(f);
    }
    return out;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// ffmpeg with its output silenced; true when the file was made.
inline bool ffmpeg(const std::string& arguments, const std::filesystem::path& out) {
    runCommand("ffmpeg -nostdin -v error -y " + arguments + " " + quoted(out) + " 2>&1");
    return std::filesystem::exists(out) && std::filesystem::file_size(out) > 0;
}

// AVC-Intra video: class 50 or 100 at 720p 59.94, or at 1080p 29.97 (`hd`), `frames` frames.
inline std::string avcIntraArguments(int avcClass, int frames, const std::string& format, bool hd = false) {
    const std::string size = hd ? (avcClass == 50 ? "1440x1080" : "1920x1080") : (avcClass == 50 ? "960x720" : "1280x720");
    const std::string rate = hd ? "30000/1001" : "60000/1001";
    const std::string pix = avcClass == 50 ? "yuv420p10le" : "yuv422p10le";
    return "-f lavfi -i testsrc=size=" + size + ":rate=" + rate + " -frames:v " + std::to_string(frames) +
           " -c:v libx264 -avcintra-class " + std::to_string(avcClass) + " -pix_fmt " + pix +
           " -colorspace bt709 -color_primaries bt709 -color_trc bt709 -f " + format;
}

// One mono PCM channel in OP-Atom, as a card's AUDIO folder holds it.
inline std::string pcmAtomArguments(double seconds, int tone) {
    return "-f lavfi -i sine=frequency=" + std::to_string(tone) + ":sample_rate=48000:duration=" +
           std::to_string(seconds) + " -c:a pcm_s16le -f mxf_opatom";
}

// MPEG-2 4:2:2 1080i with `tracks` mono PCM tracks in OP1a.
inline std::string mpeg2Op1aArguments(int frames, int tracks, const std::string& timecode = {},
                                     const std::string& soundCodec = "pcm_s16le", const std::string& videoExtra = {}) {
    std::string a = "-f lavfi -i testsrc=size=1920x1080:rate=30000/1001 -f lavfi -i sine=sample_rate=48000 "
                    "-map 0:v";
    for (int i = 0; i < tracks; ++i) a += " -map 1:a";
    // The length bounds both streams (a frame count would leave the sound running on).
    char length[32];
    std::snprintf(length, sizeof length, "%.4f", frames * 1001.0 / 30000.0);
    a += std::string(" -t ") + length + " -c:v mpeg2video -pix_fmt yuv422p -b:v 2M -flags +ildct+ilme -top 1 " + videoExtra +
         " -c:a " + soundCodec;
    if (!timecode.empty()) a += " -timecode " + timecode;
    return a + " -f mxf";
}

struct ProbePacket {
    int stream = 0;
    long long pos = 0;
    long long size = 0;
};

inline std::vector<ProbePacket> probePackets(const std::filesystem::path& file) {
    std::vector<ProbePacket> packets;
    std::istringstream lines(runCommand("ffprobe -v error -show_entries packet=stream_index,pos,size -of csv=p=0 " +
                                        quoted(file)));
    std::string line;
    while (std::getline(lines, line)) {
        ProbePacket p;
        // csv order follows ffprobe's field order: stream_index, size, pos.
        if (std::sscanf(line.c_str(), "%d,%lld,%lld", &p.stream, &p.size, &p.pos) == 3) packets.push_back(p);
    }
    return packets;
}

}  // namespace qb::test
