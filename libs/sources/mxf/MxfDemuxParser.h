#pragma once
// One MXF file as the card sources need it: the essence parameters of its picture and sound
// streams and, unit by unit, where each video frame and each block of sound samples lies in
// the file (absolute byte offset and size). Essence is never decoded here: the sources turn the
// positions into sample references whose data reference is the MXF file itself.
//
// Positions come from libavformat's MXF demuxer (packet positions and sizes). Its codec ids
// map to the essence codes the card descriptions use (picture media type and coding, sound
// media type), and those to the frame geometry and four-character codes below.
//
// Two forward-only routes read the units: nextEditUnit walks the picture stream only;
// pushPipe walks the file in order and reports a video unit or a sound block per call. A
// client uses one route for video and one parser from one thread.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/AvFormatOpen.h"
#include "libs/common/Value.h"
#include "libs/sources/mxf/MxfKlvIndex.h"

struct AVFormatContext;
struct AVPacket;

namespace qb::sources {

// The demultiplexer's codes that the card sources rely on.
inline constexpr std::int32_t kMxfMediaMpegVideo = 3;
inline constexpr std::int32_t kMxfMediaVideo = 10;
inline constexpr std::int32_t kMxfMediaSound = 201;
inline constexpr std::int32_t kMxfMediaPcm16 = 212;
inline constexpr std::int32_t kMxfMediaPcm24 = 213;

inline constexpr std::int32_t kMxfCodingMpeg2_422 = 513;
inline constexpr std::int32_t kMxfCodingAvcIntra50_720 = 768;
inline constexpr std::int32_t kMxfCodingAvcIntra50_1080 = 769;
inline constexpr std::int32_t kMxfCodingAvcIntra100_720 = 770;
inline constexpr std::int32_t kMxfCodingAvcIntra100_1080 = 771;

// The sound streams a parser attaches: every other one is ignored.
inline constexpr int kMxfMaxSoundStreams = 8;
// Streams examined in a file.
inline constexpr int kMxfMaxStreams = 9;

struct MxfEssenceCode {
    std::int32_t mediaType = 0;  // 0: neither picture nor sound this layer knows
    std::int32_t coding = 0;     // picture essence coding, 0 when unknown
};

struct MxfStreamFormat {
    MxfEssenceCode code;
    int frameLayout = -1;   // 0 full frame, 1 separate fields, -1 not known
    int editRateCode = 0;   // the edit-rate table's code
    std::int64_t indexEntries = 0;  // picture units in the stream
};

// A video unit or a sound block.
struct MxfUnit {
    std::int64_t fileOffset = 0;
    std::int32_t size = 0;
    std::int64_t displayTime = 0;  // video: in display-time units (27 MHz ÷ the edit-rate divisor)
    std::int32_t audioTrack = 0;   // sound: 1-based track number of the stream
};

class MxfDemuxParser {
public:
    // Opens the file; null (with a logged reason) when it cannot be read as MXF. Every read of
    // the library is bounded in time and stops once `cancelled` answers true: a file cut by a
    // power loss ends in zeros the library would otherwise search byte by byte.
    static std::unique_ptr<MxfDemuxParser> open(const std::filesystem::path& path,
                                                std::function<bool()> cancelled = {});
    ~MxfDemuxParser();
    MxfDemuxParser(const MxfDemuxParser&) = delete;
    MxfDemuxParser& operator=(const MxfDemuxParser&) = delete;

    // Null values when the essence is not in the tables.
    const qb::Value& videoParameters() const { return videoParameters_; }
    const qb::Value& audioParameters() const { return audioParameters_; }
    // "%02d:%02d:%02d:%02d", empty when the file has no time code.
    const std::string& startTimecode() const { return startTimecode_; }
    const std::vector<MxfStreamFormat>& streams() const { return streams_; }

    // Size of the next picture unit (0 when none is left); its position becomes currentVideo.
    std::int32_t nextEditUnit();
    // Reads on until a unit is reported; returns the bytes read for it, 0 at the end or while
    // a reported unit has not been taken.
    std::int32_t pushPipe();

    bool videoThere() const { return currentVideo_.has_value(); }
    bool audioThere() const { return currentAudio_.has_value(); }
    // Hands the pending unit over as the sources' dictionary and clears it.
    qb::Value currentVideoCopy();
    qb::Value currentAudioCopy();
    std::optional<MxfUnit> takeVideo();
    std::optional<MxfUnit> takeAudio();

    // The essence code this layer gives a libavformat stream.
    static MxfEssenceCode essenceCodeFor(int avCodecId, int width, int height);

private:
    MxfDemuxParser() = default;
    bool prepare(const std::filesystem::path& path);
    // The next packet of the file; false at the end or after an error that does not clear.
    bool readPacket();
    // The file offset of the packet's bytes, or -1 when the file does not hold them there.
    std::int64_t exactOffset();

    std::unique_ptr<qb::AvReadBudget> budget_;
    AVFormatContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::FILE* file_ = nullptr;  // our own reads: the KLV header at a packet's position
    std::vector<MxfStreamFormat> streams_;
    int videoStream_ = -1;                 // the one attached picture stream
    std::vector<int> soundTrackOfStream_;  // 1-based track per stream index, 0 when not attached
    std::int32_t width_ = 0, trackWidth_ = 0, height_ = 0;
    std::uint32_t codecType_ = 0;
    std::int32_t fields_ = 0, detail_ = 0;
    std::int32_t scale_ = 0, duration_ = 0, divisor_ = 0, timeBase_ = 0;
    std::int32_t trackCount_ = 0, bitDepth_ = 0;
    double sampleRate_ = 0;
    std::uint32_t audioFormat_ = 0;
    qb::Value videoParameters_;
    qb::Value audioParameters_;
    std::string startTimecode_;
    // The index route over our own index reading, for clip-wrapped picture essence.
    std::int32_t nextIndexedUnit();
    std::filesystem::path path_;
    std::optional<std::vector<std::pair<std::int64_t, std::uint32_t>>> indexedUnits_;
    // Whether our own index takes over from the packet at `packetOffset` (-1: not placed).
    bool switchToOwnIndex(std::int64_t packetOffset, std::int64_t packetSize);
    std::optional<MxfKlvIndex> ownIndex_;  // read once, when first needed
    std::optional<MxfUnit> currentVideo_;
    std::optional<MxfUnit> currentAudio_;
    std::int64_t currentSampleNumber_ = 0;
    bool ended_ = false;
};

// A unit as the sources' dictionary: video {"fileoffset", "sampleSize", "displayTime"}, sound
// {"fileoffset", "blockSize", "audiotrack"}.
qb::Value mxfVideoDictionary(const MxfUnit&);
qb::Value mxfAudioDictionary(const MxfUnit&);

}  // namespace qb::sources
