/*
 * Builds small movies with known contents and runs a clip state against them without the real
 * application around it. A ClipSpec describes a movie; writeClip turns its CameraTuples into
 * tuples for each frame, encodes one sample per frame, hands the samples to the movie writer and
 * then adds the audio. CorrectionsTest points the XDG variables at its temporary folder, which has
 * to happen before a state looks for its database there. FakeOwner takes the other side: it
 * receives the state through adoptState, passes values on to it and records what the state wants
 * stored.
 */
#pragma once
// Shared by the clip-state tests: XDG folders of the test's own, a fake owner that stores the
// state as the storyboard source does, and real codec movies made at test time with per-frame
// camera tuples.

#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "codec/testing/MovieFixtures.h"
#include "libs/common/testing/TempDir.h"
#include "libs/movieio/MovieWriter64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ctest {

using namespace qb::corrections;
using qbfixture::Tuple;

// The closing NUL is part of the payload, so "A001" gives five bytes.
inline qb::Data text(std::string_view s)
{
    qb::Data d(s.begin(), s.end());
    d.push_back(0);
    return d;
}

inline qb::Data floatWord(float f)
{
    // Copying the bits keeps the float's exact pattern; converting to an integer would turn 0.29
    // into 0.
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return qbfixture::word(bits);
}

// The first three groups are little-endian and the last eight bytes stand in order: 78 56 34 12
// reads as 12345678, BC 9A as 9ABC and F0 DE as DEF0.
inline const std::array<std::uint8_t, 16> kGuidBytes = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                                          0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
inline constexpr const char* kGuidText = "12345678-9ABC-DEF0-0123-456789ABCDEF";

// Camera tuples as a camera writes them; VOFF differs per frame (frame index / 100).
struct CameraTuples {
    bool guid = true;
    std::array<std::uint8_t, 16> guidBytes = kGuidBytes;
    // The number of frame 0; tuplesFor adds the frame index, so frame 3 carries 1003. An empty
    // optional leaves the tuple out, here and in the two fields below.
    std::optional<std::uint32_t> ufrm = 1000;
    std::optional<std::string> timc = "01:00:00:00";
    std::optional<std::string> reel = "A001";
    bool sceneTag = true;
    bool voff = true;
    std::vector<Tuple> extra;
};

// Of the camera's own tuples only UFRM and VOFF change with the frame; TIMC repeats the same start
// text in every sample.
inline std::vector<Tuple> tuplesFor(const CameraTuples& c, unsigned frame)
{
    std::vector<Tuple> t;
    if (c.guid) t.push_back({"GUID", 7, qb::Data(c.guidBytes.begin(), c.guidBytes.end())});
    if (c.ufrm) t.push_back({"UFRM", 2, qbfixture::word(*c.ufrm + frame)});
    if (c.timc) t.push_back({"TIMC", 1, text(*c.timc)});
    if (c.reel) t.push_back({"REEL", 1, text(*c.reel)});
    if (c.voff) t.push_back({"VOFF", 5, floatWord(float(frame) / 100.0f)});
    t.insert(t.end(), c.extra.begin(), c.extra.end());
    if (c.sceneTag) {
        // The name and its value stay next to each other, so extra tuples go in before the pair
        // and not between.
        t.push_back({"TAGN", 1, text("Scene:Take")});
        t.push_back({"TAGV", 2, qbfixture::word(3)});
    }
    return t;
}

// One sample of frame i's flat colour; a stereo sample holds both eyes.
inline qb::Data encodeSample(int width, int height, unsigned i, const std::vector<Tuple>& tuples, bool stereo)
{
    const auto bytes = qbfixture::encodeFrame(width, height, i, tuples, stereo);
    return qb::Data(bytes.begin(), bytes.end());
}

// One sample of a black frame (what a lens cap records).
inline qb::Data encodeBlackSample(int width, int height, const std::vector<Tuple>& tuples)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0);
    // Byte 3 of each four-byte BGRA pixel is alpha; 255 makes the black opaque.
    for (std::size_t p = 3; p < pixels.size(); p += 4) pixels[p] = 255;
    QBHD_Encoder* enc = nullptr;
    QBHD_Metadata* md = nullptr;
    qb::Data out;
    // An empty result means failure, and writeClip checks for it.
    if (QBHD_OpenEncoder(&enc, nullptr) != 0) return out;
    if (QBHD_MetadataOpen(&md) == 0) {
        for (const auto& t : tuples)
            QBHD_MetadataAdd(md, qbfixture::tagOf(t.tag), t.type, t.payload.size(), t.payload.data(), 0);
        QBHD_MetadataAttach(enc, md);
    }
    const void* data = nullptr;
    std::size_t size = 0;
    // The steps stop at the first failure and leave out empty. The sample bytes are copied here
    // because the encoder that handed them out is closed below.
    if (QBHD_PrepareToEncode(enc, width, height, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', QBHD_ENCODED_RGB444, 0, 5) == 0 &&
        QBHD_EncodeSample(enc, pixels.data(), width * 4) == 0 && QBHD_GetSampleData(enc, &data, &size) == 0)
        out.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    if (md) QBHD_MetadataClose(md);
    QBHD_CloseEncoder(enc);
    return out;
}

struct ClipSpec {
    int width = 64, height = 48;
    unsigned frames = 5;
    bool stereo = false;
    // Takes precedence over stereo: black samples are encoded for one eye only.
    bool black = false;  // every frame black instead of the fixtures' colours
    std::uint32_t timeScale = 25, frameDuration = 1;
    CameraTuples camera;
    std::optional<QBQT_TimeCodeID> timeCode;
    // Set both together: a rate other than 0 opens the track, while the frame count alone drives
    // the writes.
    unsigned audioRate = 0, audioFrames = 0;  // 16-bit stereo, sample k of channel c = k * 2 + c
};

inline bool writeClip(const std::filesystem::path& path, const ClipSpec& spec)
{
    CQuickTimeVideoWriter* writer = nullptr;
    const unsigned tracks = spec.audioRate ? 1 : 0;
    if (QTVFileCreate(&writer, path.c_str(), spec.width, spec.height, spec.timeScale, spec.frameDuration,
                      kQBQTFormatQBHD, 0, spec.width, 1, 1, spec.audioRate, tracks ? 4 : 0,
                      tracks ? 0x736F7774 : 0, tracks ? 2 : 0, tracks ? 16 : 0,
                      spec.timeCode ? &*spec.timeCode : nullptr, tracks) != 0)
        return false;
    bool ok = true;
    for (unsigned i = 0; i < spec.frames && ok; ++i) {
        const auto s = spec.black ? encodeBlackSample(spec.width, spec.height, tuplesFor(spec.camera, i))
                                  : encodeSample(spec.width, spec.height, i, tuplesFor(spec.camera, i), spec.stereo);
        ok = !s.empty() && QTVWriteVideoSample(writer, s.data(), std::uint32_t(s.size())) == 0;
    }
    for (unsigned at = 0; at < spec.audioFrames && ok; at += 30000) {
        // The last block takes what is left: 96000 frames go out as three blocks of 30000 and one
        // of 6000.
        const unsigned n = std::min(30000u, spec.audioFrames - at);
        std::vector<std::uint8_t> pcm(std::size_t(n) * 4);
        for (unsigned k = 0; k < n; ++k)
            for (unsigned c = 0; c < 2; ++c) {
                const std::uint32_t v = (at + k) * 2 + c;
                // Little-endian and cut to 16 bits: frame 9600 of channel 0 is 19200, stored as 00
                // 4B, and the values start again at 0 from frame 32768.
                pcm[(k * 2 + c) * 2] = std::uint8_t(v);
                pcm[(k * 2 + c) * 2 + 1] = std::uint8_t(v >> 8);
            }
        ok = QTVWriteAudioSample(writer, pcm.data(), std::uint32_t(pcm.size()), n, 0) == 0;
    }
    // The close stands first so that it runs even after a failed write; the result is true only if
    // both went well.
    return QTVFileClose(writer) == 0 && ok;
}

// Preferences and metadata files in folders of the test's own.
class CorrectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const auto dir = tmp.path / name;
            std::filesystem::create_directories(dir);
            ::setenv(name, dir.c_str(), 1);
        }
    }
    std::filesystem::path file(const std::string& name) const { return tmp.path / name; }
    std::filesystem::path databaseFile(const std::string& guidText = kGuidText) const
    {
        return tmp.path / "XDG_DATA_HOME" / "Quorbeam" / "LUTs" / "db" / (guidText + ".colr");
    }

    // Members are built before SetUp runs, so the folder is there when the variables are set.
    qb::test::TempDir tmp{"corrections"};
};

// The storyboard source as the state sees it: forwards unknown keys, stores on every change.
class FakeOwner : public ClipStateOwner, public ClipStateDelegate {
public:
    explicit FakeOwner(bool sourceBin = true, std::uint32_t streams = 1) : sourceBin_(sourceBin), streams_(streams) {}

    // Not owned, and null until adoptState is called; until then setValueForKey answers
    // unknownKey.
    ZV_QBMetadataStateParser* state = nullptr;
    int stores = 0;
    int refreshes = 0;
    int batchOn = 0;
    std::optional<qb::Data> userData;
    std::optional<std::uint32_t> firstUniqueFrame = 1000;
    std::uint32_t width = 1920, height = 1080;
    std::vector<double> playHeadMoves;

    qb::corrections::KeyStatus setValueForKey(const qb::Value& value, std::string_view key) override
    {
        const auto s = state ? state->setValue(value, key) : qb::corrections::KeyStatus::unknownKey;
        // Counts calls made outside a batch, whatever status the key gave.
        if (!batch_) ++refreshes;
        return s;
    }
    void adoptState(ZV_QBMetadataStateParser& s) override { state = &s; }
    void setIsBatchUpdating(bool b) override
    {
        batch_ = b;
        if (b) ++batchOn;
    }
    bool isBatchUpdating() const override { return batch_; }
    void metadataStateHasChanged(bool) override
    {
        ++stores;
        if (!state) return;
        // A source-bin clip goes to the database. Any other clip leaves its tuple stream in
        // userData, which a test can hand to initWithData to reload it; with no current data
        // userData stays as it was.
        if (sourceBin_)
            state->writeToDB();
        else if (const auto* cur = state->currentData())
            userData = cur->metaDataData();
    }
    std::uint32_t frameWidth() const override { return width; }
    std::uint32_t frameHeight() const override { return height; }
    std::uint32_t visualNumberOfStreams() const override { return streams_; }
    int getVideoEncodeFormat(std::int32_t* format) const override
    {
        *format = 0;
        return 0;
    }
    std::optional<std::uint32_t> startingUniqueFrameNumber() const override { return firstUniqueFrame; }
    bool representsSourceBinAsset() const override { return sourceBin_; }
    bool mapFullSpanSourceFrameIndex(std::uint32_t frame, double* location) override
    {
        *location = frame / 100.0;
        return true;
    }
    void moveNormalizedPlayHead(double location) override { playHeadMoves.push_back(location); }

private:
    bool batch_ = false;
    bool sourceBin_;
    std::uint32_t streams_;
};

// A file that cannot be opened gives empty data, not an error.
inline qb::Data readBytes(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return qb::Data((std::istreambuf_iterator<char>(f)), {});
}

inline void writeBytes(const std::filesystem::path& p, const qb::Data& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline double number(const ZV_QBMetadataStateParser& s, std::string_view key) { return s.doubleForKey(key); }

}  // namespace ctest
