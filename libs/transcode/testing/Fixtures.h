#pragma once
// Test fixtures of the conversion pipeline: small movies of the intermediate codec made from
// ffmpeg's test pictures and tone, and a delegate that waits for a pipe's callbacks.

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "codec/QBHDCodec.h"
#include "libs/movie/testing/TestTools.h"
#include "libs/movieio/MovieReader64.h"
#include "libs/movieio/MovieWriter64.h"
#include "libs/runtime/FourCC.h"
#include "libs/transcode/QBConversionPipe.h"

namespace qbtest {

inline std::uint32_t tupleTag(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

struct SourceMovie {
    int width = 96, height = 54, frames = 12, quality = 5;
    bool audio = true;
    std::vector<std::vector<std::uint8_t>> samples;  // as written
    std::vector<std::pair<std::string, std::vector<float>>> floatTags;  // carried by every sample
};

// ffmpeg's testsrc2 as "2vuy" frames and a stereo tone, encoded by our codec (each sample
// carries a "TIMC" tuple) and written with a 01:00:00:00 time code at 25 frames a second.
inline bool makeSourceMovie(const std::string& path, SourceMovie& m) {
    const std::string raw = path + ".yuv", pcm = path + ".pcm";
    int rc = 0;
    run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(m.width) + "x" +
            std::to_string(m.height) + ":rate=25 -frames:v " + std::to_string(m.frames) +
            " -pix_fmt uyvy422 -f rawvideo '" + raw + "'",
        &rc);
    if (rc != 0) return false;
    run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
            std::to_string(m.frames / 25.0) + " -ac 2 -f s16le '" + pcm + "'",
        &rc);
    if (rc != 0) return false;
    const std::vector<std::uint8_t> pixels = readBytes(raw), tone = readBytes(pcm);
    const std::size_t frameBytes = std::size_t(m.width) * m.height * 2;
    if (pixels.size() < frameBytes * m.frames) return false;

    QBHD_Encoder* encoder = nullptr;
    QBHD_Metadata* meta = nullptr;
    if (QBHD_OpenEncoder(&encoder, nullptr) ||
        QBHD_PrepareToEncode(encoder, m.width, m.height, qb::runtime::k2vuy, 0, 0, m.quality) ||
        QBHD_MetadataOpen(&meta))
        return false;
    const char tc[] = "00:00:00:00";
    QBHD_MetadataAdd(meta, tupleTag("TIMC"), 1, sizeof tc, tc, 0);
    for (const auto& [tag, values] : m.floatTags)
        QBHD_MetadataAdd(meta, std::uint32_t(std::uint8_t(tag[0])) | std::uint32_t(std::uint8_t(tag[1])) << 8 |
                                   std::uint32_t(std::uint8_t(tag[2])) << 16 | std::uint32_t(std::uint8_t(tag[3])) << 24,
                         5, values.size() * 4, values.data(), 0);
    QBHD_MetadataAttach(encoder, meta);

    const QBQT_TimeCodeID start{1, 0, 0, 0, 0, nullptr};
    CQuickTimeVideoWriter* writer = nullptr;
    if (QTVFileCreate(&writer, path.c_str(), m.width, m.height, 25, 1, kQBQTFormatQBHD, 1, m.width, 1, 1, 48000, 4,
                      qb::runtime::fourCC("sowt"), 2, 16, &start, m.audio ? 1 : 0) != kQTVSuccess)
        return false;
    bool ok = true;
    const std::size_t audioPerFrame = 48000 / 25 * 4;
    for (int f = 0; f < m.frames && ok; ++f) {
        const void* data = nullptr;
        std::size_t size = 0;
        ok = QBHD_EncodeSample(encoder, &pixels[frameBytes * f], m.width * 2) == 0 &&
             QBHD_GetSampleData(encoder, &data, &size) == 0;
        if (!ok) break;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m.samples.emplace_back(bytes, bytes + size);
        ok = QTVWriteVideoSample(writer, data, std::uint32_t(size)) == kQTVSuccess;
        if (m.audio && tone.size() >= audioPerFrame * (f + 1))
            ok = ok && QTVWriteAudioSample(writer, &tone[audioPerFrame * f], std::uint32_t(audioPerFrame),
                                           48000 / 25, 0) == kQTVSuccess;
    }
    ok = QTVFileClose(writer) == kQTVSuccess && ok;
    QBHD_MetadataClose(meta);
    QBHD_CloseEncoder(encoder);
    std::remove(raw.c_str());
    std::remove(pcm.c_str());
    return ok;
}

// A sample decoded to "YU64" at full size; empty when it cannot be. `userData`, a tuple stream,
// is made active as the engine passes a clip's corrections.
inline std::vector<std::uint8_t> decodeYU64(const std::vector<std::uint8_t>& sample, int* width = nullptr,
                                            int* height = nullptr,
                                            const std::vector<std::uint8_t>* userData = nullptr) {
    QBHD_Decoder* d = nullptr;
    if (QBHD_OpenDecoder(&d, nullptr)) return {};
    if (userData && QBHD_SetActiveMetadata(d, nullptr, 0, 10, userData->data(), userData->size())) {
        QBHD_CloseDecoder(d);
        return {};
    }
    int w = 0, h = 0;
    QBHD_PixelFormat f = 0;
    std::vector<std::uint8_t> out;
    if (QBHD_PrepareToDecode(d, 0, 0, qb::runtime::kYU64, 1, 0, sample.data(), sample.size(), &w, &h, &f) == 0) {
        const int pitch = (w + 1) / 2 * 8;
        out.resize(std::size_t(pitch) * h);
        if (QBHD_DecodeSample(d, sample.data(), sample.size(), out.data(), pitch)) out.clear();
    }
    QBHD_CloseDecoder(d);
    if (width) *width = w;
    if (height) *height = h;
    return out;
}

// Frames of a converted movie decoded by our codec to "2vuy" (of a stereo movie, the left or
// the right channel).
inline std::vector<std::vector<std::uint8_t>> decodedFrames(const std::string& path, int* width, int* height,
                                                     bool rightChannel = false) {
    std::vector<std::vector<std::uint8_t>> frames;
    CQuickTimeVideoReader* reader = nullptr;
    if (QTVFileOpen(&reader, path.c_str()) != kQTVSuccess) return frames;
    std::uint32_t count = 0;
    QTVGetVideoFrameCount(reader, &count);
    QBHD_Decoder* decoder = nullptr;
    QBHD_OpenDecoder(&decoder, nullptr);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        if (QTVReadVideoSampleAtIndex(reader, std::int32_t(i), &data, &size) != kQTVSuccess) break;
        QBHD_PixelFormat f = 0;
        if (QBHD_PrepareToDecode(decoder, 0, 0, qb::runtime::k2vuy, 1, 0, data, size, width, height, &f) == 0) {
            std::vector<std::uint8_t> out(std::size_t(*width) * 2 * *height);
            QBHD_Metadata* active = nullptr;
            if (rightChannel && QBHD_OpenMetadata(&active) == 0 && QBHD_InitSampleMetadata(active, 2, data, size) == 0) {
                const std::int32_t eye = 2;
                QBHD_SetActiveMetadata(decoder, active, qbtest::tupleTag("CACT"), 9, &eye, 4);
            }
            if (QBHD_DecodeSample(decoder, data, size, out.data(), *width * 2) == 0) frames.push_back(std::move(out));
            if (active) QBHD_CloseMetadata(active);
        }
        std::free(data);
    }
    QBHD_CloseDecoder(decoder);
    QTVReadFileClose(reader);
    return frames;
}

// ffmpeg's decode of `input` (`inputOptions` go before it, `filters` after) as "2vuy" frames,
// through the raw file `raw`; empty when ffmpeg fails.
inline std::vector<std::uint8_t> ffmpegUYVY(const std::string& input, const std::string& raw,
                                            const std::string& inputOptions = "", const std::string& filters = "") {
    int rc = 0;
    run("ffmpeg -nostdin -v error -y " + inputOptions + (inputOptions.empty() ? "" : " ") + "-i '" + input + "' " +
            (filters.empty() ? "" : "-vf '" + filters + "' ") + "-f rawvideo -pix_fmt uyvy422 '" + raw + "'",
        &rc);
    return rc == 0 ? readBytes(raw) : std::vector<std::uint8_t>{};
}

// Peak signal-to-noise ratio of two byte runs, 99 for identical ones.
inline double psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// Waits for a pipe's end; answers the end of the video stream with stopRender, as the
// application does.
class PipeWatcher : public qb::transcode::RenderPipeDelegate {
public:
    // Stop the pipe when this many frames have come (0: never).
    int stopAfter = 0;
    // Told the count of every frame that comes, on the pipe's status thread.
    std::function<void(int)> onFrame;

    void renderPipeDidInputFrame(qb::transcode::QBConversionPipe& pipe) override {
        std::lock_guard lock(mutex_);
        ++frames;
        percents.push_back(pipe.percentComplete());
        if (frames == 2) thumbnail = pipe.lastEncodedThumbnail();
        if (stopAfter && frames == stopAfter) pipe.stopRender();
        if (onFrame) onFrame(frames);
    }
    void renderPipeDidInputEndStream(qb::transcode::QBConversionPipe& pipe) override {
        {
            std::lock_guard lock(mutex_);
            endStream = true;
        }
        pipe.stopRender();
    }
    void renderPipeDidInputEndPipe(qb::transcode::QBConversionPipe&) override {
        std::lock_guard lock(mutex_);
        endPipe = true;
        ended_.notify_all();
    }
    bool waitForEnd(std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, limit, [&] { return endPipe; });
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    int frames = 0;
    std::vector<std::uint32_t> percents;
    std::optional<qb::runtime::RgbaImage> thumbnail;  // of the second frame
    bool endStream = false, endPipe = false;
};

// Names of the files in a folder.
inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qbtest
