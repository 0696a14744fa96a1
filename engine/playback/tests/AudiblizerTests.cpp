#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/playback/QBMediaPlayerAudiblizerOpenAL.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kRate = 48000;

// An output on OpenAL's loopback device: the test renders the mix itself, so what was queued
// can be compared sample for sample and "played" happens exactly when the test renders.
// Float output: 16-bit output would be dithered.
struct Loopback {
    std::unique_ptr<QBMediaPlayerAudiblizerOpenAL> out;

    explicit Loopback(unsigned fixedBuffers = 10)
    {
        ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
        if (!device) return;
        const ALCint attributes[] = {ALC_FREQUENCY,           int(kRate),    ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,    ALC_FLOAT_SOFT, ALC_HRTF_SOFT,           ALC_FALSE,
                                     ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,      0};
        out.reset(QBMediaPlayerAudiblizerOpenAL::CreateOnDevice(device, attributes, fixedBuffers));
    }
    // `frames` stereo frames of the mix, as 16-bit samples.
    std::vector<int16_t> Render(unsigned frames)
    {
        std::vector<float> mix(std::size_t(frames) * 2);
        alcRenderSamplesSOFT(out->Device(), mix.data(), ALCsizei(frames));
        std::vector<int16_t> samples(mix.size());
        for (std::size_t i = 0; i < mix.size(); ++i) samples[i] = int16_t(std::lround(mix[i] * 32768.0f));
        return samples;
    }
};

std::unique_ptr<QBMediaPlayerAudioChunk> Tone(unsigned frames, unsigned start = 0, unsigned rate = kRate)
{
    auto chunk = std::make_unique<QBMediaPlayerAudioChunk>();
    EXPECT_EQ(chunk->Alloc(frames, 2, rate, QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianLittle), 0u);
    auto* s = static_cast<int16_t*>(chunk->Buffer());
    // Left and right differ, so a swap or a pan shows.
    for (unsigned i = 0; i < frames; ++i) {
        s[2 * i] = int16_t(std::lround(9000.0 * std::sin((start + i) * 0.031)));
        s[2 * i + 1] = int16_t(std::lround(-5000.0 * std::sin((start + i) * 0.017)));
    }
    return chunk;
}

std::vector<int16_t> Samples(QBMediaPlayerAudioChunk& chunk)
{
    unsigned frames = 0;
    chunk.GetNumFrames(&frames);
    const auto* s = static_cast<const int16_t*>(chunk.Buffer());
    return std::vector<int16_t>(s, s + std::size_t(frames) * 2);
}

// Three video frames' worth at 25 fps, 1920 audio frames each, one delta each: the deltas queued.
std::set<std::uint64_t> threeVideoFramesOfTone(QBMediaPlayerAudiblizerOpenAL& out)
{
    std::set<std::uint64_t> ids;
    for (unsigned i = 0; i < 3; ++i) {
        std::uint64_t id = 0;
        auto tone = Tone(1920, 1920 * i);
        if (out.TimeDeltaStart(&id) || out.QueueAudioChunk(tone.get()) || out.TimeDeltaEnd(id)) return {};
        ids.insert(id);
    }
    return ids;
}

}  // namespace

TEST(AudiblizerOpenAL, QueuedChunksComeOutBitForBit)
{
    Loopback lb;
    ASSERT_TRUE(lb.out) << "OpenAL's loopback device is not available";
    // 2.5 s in two chunks: the first is queued as two one-second buffers and a half.
    auto a = Tone(kRate * 2 + kRate / 2);
    auto b = Tone(1601, kRate * 2 + kRate / 2);
    ASSERT_EQ(lb.out->QueueAudioChunk(a.get()), 0u);
    ASSERT_EQ(lb.out->QueueAudioChunk(b.get()), 0u);
    std::vector<int16_t> expected = Samples(*a);
    const auto tail = Samples(*b);
    expected.insert(expected.end(), tail.begin(), tail.end());
    const auto heard = lb.Render(unsigned(expected.size() / 2) + 100);
    ASSERT_EQ(std::memcmp(heard.data(), expected.data(), expected.size() * 2), 0);
    for (std::size_t i = expected.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << "after the end";
}

TEST(AudiblizerOpenAL, RefusesChunksItCannotPlay)
{
    Loopback lb;
    ASSERT_TRUE(lb.out);
    struct Case {
        unsigned channels, rate;
        QBMediaPlayerEnums::BitDepth depth;
        QBMediaPlayerEnums::Endian endian;
    } cases[] = {
        {2, kRate, QBMediaPlayerEnums::BitDepth24, QBMediaPlayerEnums::EndianLittle},
        {3, kRate, QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianLittle},
        {2, kRate, QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianBig},
        // A rate of 0 used to loop for ever.
        {2, 0, QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianLittle},
    };
    for (const Case& c : cases) {
        QBMediaPlayerAudioChunk chunk;
        chunk.Alloc(100, c.channels, c.rate, c.depth, c.endian);
        EXPECT_EQ(lb.out->QueueAudioChunk(&chunk), 2u) << c.channels << " " << c.depth << " " << c.endian;
    }
    QBMediaPlayerAudioChunk empty;
    EXPECT_EQ(lb.out->QueueAudioChunk(&empty), 2u);
    EXPECT_EQ(lb.out->QueueAudioChunk(nullptr), 2u);
    EXPECT_EQ(lb.out->SetNormalizedVolume(1.2), 2u);
    EXPECT_EQ(lb.out->SetNormalizedVolume(-0.1), 2u);
    EXPECT_EQ(QBMediaPlayerAudiblizerOpenAL::Create(0), nullptr);
}

TEST(AudiblizerOpenAL, FixedBuffersRunOutUntilPlayed)
{
    Loopback lb(3);
    ASSERT_TRUE(lb.out);
    auto chunk = Tone(480);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(lb.out->QueueAudioChunk(chunk.get()), 0u);
    EXPECT_EQ(lb.out->QueueAudioChunk(chunk.get()), 5u) << "no free fixed buffer";
    lb.Render(480);
    EXPECT_EQ(lb.out->QueueAudioChunk(chunk.get()), 0u) << "the played buffer is free again";
}

TEST(AudiblizerOpenAL, TimeDeltasCompleteInOrderAsTheyArePlayed)
{
    Loopback lb;
    ASSERT_TRUE(lb.out);
    std::uint64_t first = 99, second = 99, dummy = 0;
    ASSERT_EQ(lb.out->TimeDeltaStart(&first), 0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(lb.out->TimeDeltaStart(&dummy), 4u) << "one delta open at a time";
    // 1.5 s: two pieces, beyond the 10 fixed buffers' reach as far as counting goes.
    auto a = Tone(kRate + kRate / 2);
    ASSERT_EQ(lb.out->QueueAudioChunk(a.get()), 0u);
    EXPECT_EQ(lb.out->TimeDeltaEnd(first + 1), 4u);
    ASSERT_EQ(lb.out->TimeDeltaEnd(first), 0u);
    ASSERT_EQ(lb.out->TimeDeltaStart(&second), 0u);
    EXPECT_EQ(second, 1u);
    auto b = Tone(960);
    ASSERT_EQ(lb.out->QueueAudioChunk(b.get()), 0u);
    ASSERT_EQ(lb.out->TimeDeltaEnd(second), 0u);

    // Nothing rendered yet: a limited wait gives up with both still pending.
    std::set<std::uint64_t> ids{first, second};
    const QBMediaPlayerOSUtilities::Time limit = 30;
    EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 0u);
    EXPECT_EQ(ids.size(), 2u);

    // The first delta heard all but one frame: still pending.
    lb.Render(kRate + kRate / 2 - 1);
    EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 0u);
    EXPECT_EQ(ids.size(), 2u);
    lb.Render(1);
    EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 0u);
    EXPECT_EQ(ids, std::set<std::uint64_t>{second});
    lb.Render(960);
    EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 0u);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 2u) << "empty set";
}

TEST(AudiblizerOpenAL, ADeltaIsHeardWhenThePositionPassesItsEndLessTheLatency)
{
    Loopback lb;
    ASSERT_TRUE(lb.out);
    // Nothing is rendered: no buffer is ever reported played, only the scripted position moves.
    double frames = 0, latency = 0;
    lb.out->SetPositionReader([&](ALuint, double* f, double* l) {
        *f = frames;
        *l = latency;
        return true;
    });
    lb.out->SetInterpolationClock([] { return std::chrono::nanoseconds(0); });  // time stands still
    std::set<std::uint64_t> ids = threeVideoFramesOfTone(*lb.out);
    ASSERT_EQ(ids.size(), 3u);
    struct Step {
        double frames, latency;
        std::set<std::uint64_t> pending;
    };
    const QBMediaPlayerOSUtilities::Time limit = 5;
    for (const Step& step : {Step{1919, 0, {0, 1, 2}}, Step{1920, 0, {1, 2}},
                             // 10 ms (480 frames) of latency: 3360 played is 2880 heard.
                             Step{3360, 0.01, {1, 2}}, Step{4320, 0.01, {2}}, Step{5760, 0, {}}}) {
        SCOPED_TRACE(step.frames);
        frames = step.frames;
        latency = step.latency;
        if (!ids.empty()) {
            EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 0u);
        }
        EXPECT_EQ(ids, step.pending);
    }
    // Buffers of deltas heard before they were played are reused once played.
    lb.out->SetPositionReader(nullptr);
    lb.Render(3 * 1920);
    std::uint64_t id = 0;
    ASSERT_EQ(lb.out->TimeDeltaStart(&id), 0u);
    auto tone = Tone(960);
    ASSERT_EQ(lb.out->QueueAudioChunk(tone.get()), 0u);
    ASSERT_EQ(lb.out->TimeDeltaEnd(id), 0u);
    EXPECT_EQ(lb.Render(960), Samples(*tone));
    ids = {id};
    EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 0u);
    EXPECT_TRUE(ids.empty());
}

TEST(AudiblizerOpenAL, BetweenTwoMovesOfTheDevicePositionThePlayHeadGoesOnAtTheRate)
{
    Loopback lb;
    ASSERT_TRUE(lb.out);
    // The device reports its position in moves of a mixing period; the clock is scripted too.
    double frames = 0, latency = 0;
    std::chrono::nanoseconds now{0};
    lb.out->SetPositionReader([&](ALuint, double* f, double* l) {
        *f = frames;
        *l = latency;
        return true;
    });
    lb.out->SetInterpolationClock([&] { return now; });
    std::set<std::uint64_t> ids = threeVideoFramesOfTone(*lb.out);
    ASSERT_EQ(ids.size(), 3u);
    struct Step {
        int ms;
        double frames, latency;
        std::set<std::uint64_t> pending;  // deltas end at 1920, 3840, 5760 frames (48 kHz)
    };
    const QBMediaPlayerOSUtilities::Time limit = 5;
    for (const Step& step : {Step{0, 0, 0, {0, 1, 2}}, Step{0, 1024, 0, {0, 1, 2}},
                             // 10 ms on from a move of 1024: 1504 heard.
                             Step{10, 1024, 0, {0, 1, 2}},
                             // 19 ms on: 1936, the first delta is heard before the device moves.
                             Step{19, 1024, 0, {1, 2}},
                             // A device that stalls: never more than the last move ahead (2048).
                             Step{100, 1024, 0, {1, 2}},
                             // A move of 2048 and 10 ms of latency: 2592 heard, then 30 ms on 4032.
                             Step{100, 3072, 0.01, {1, 2}}, Step{130, 3072, 0.01, {2}}}) {
        SCOPED_TRACE(step.ms);
        now = std::chrono::milliseconds(step.ms);
        frames = step.frames;
        latency = step.latency;
        EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 0u);
        EXPECT_EQ(ids, step.pending);
    }
}

TEST(AudiblizerOpenAL, UnknownOrEmptyDeltasCountAsPlayed)
{
    Loopback lb;
    ASSERT_TRUE(lb.out);
    auto a = Tone(4800);
    ASSERT_EQ(lb.out->QueueAudioChunk(a.get()), 0u);  // keeps the source playing
    std::uint64_t empty = 0, pending = 0;
    ASSERT_EQ(lb.out->TimeDeltaStart(&empty), 0u);
    ASSERT_EQ(lb.out->TimeDeltaEnd(empty), 0u);
    ASSERT_EQ(lb.out->TimeDeltaStart(&pending), 0u);
    ASSERT_EQ(lb.out->QueueAudioChunk(a.get()), 0u);
    ASSERT_EQ(lb.out->TimeDeltaEnd(pending), 0u);
    // An empty delta and one never opened (say, from before the stream was cleared) have
    // nothing to wait for; they leave the set and the wait moves on to the pending one.
    std::set<std::uint64_t> ids{empty, pending, 77};
    const QBMediaPlayerOSUtilities::Time limit = 20;
    EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 0u);
    EXPECT_EQ(ids, (std::set<std::uint64_t>{pending, 77}));
    lb.Render(9600);
    EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 0u);
    EXPECT_TRUE(ids.empty());
}

TEST(AudiblizerOpenAL, ShortCircuitEndsAWaitAndWaitsResumeAfter)
{
    Loopback lb;
    ASSERT_TRUE(lb.out);
    std::uint64_t id = 0;
    ASSERT_EQ(lb.out->TimeDeltaStart(&id), 0u);
    auto a = Tone(4800);
    ASSERT_EQ(lb.out->QueueAudioChunk(a.get()), 0u);
    ASSERT_EQ(lb.out->TimeDeltaEnd(id), 0u);
    std::set<std::uint64_t> ids{id};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lb.out->ShortCircuitCurrentWait(true);
    });
    EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, nullptr), 20u);
    stopper.join();
    EXPECT_EQ(ids.size(), 1u);
    lb.Render(4800);
    EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, nullptr), 0u) << "waits enabled again";
    EXPECT_TRUE(ids.empty());
}

TEST(AudiblizerOpenAL, ClearStreamDropsQueuedAudioAndRestartsIdentifiers)
{
    Loopback lb(2);
    ASSERT_TRUE(lb.out);
    std::uint64_t id = 0;
    auto a = Tone(4800);
    ASSERT_EQ(lb.out->TimeDeltaStart(&id), 0u);
    ASSERT_EQ(lb.out->QueueAudioChunk(a.get()), 0u);
    ASSERT_EQ(lb.out->QueueAudioChunk(a.get()), 0u);
    ASSERT_EQ(lb.out->ClearStream(), 0u);
    ASSERT_EQ(lb.out->TimeDeltaStart(&id), 0u) << "no delta left open";
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(lb.out->TimeDeltaEnd(id), 0u);
    const auto heard = lb.Render(4800);
    for (int16_t s : heard) ASSERT_EQ(s, 0);
    // Both fixed buffers are free again.
    ASSERT_EQ(lb.out->QueueAudioChunk(a.get()), 0u);
    ASSERT_EQ(lb.out->QueueAudioChunk(a.get()), 0u);
    EXPECT_EQ(lb.Render(4800), Samples(*a));
}

TEST(AudiblizerOpenAL, SilenceAndVolume)
{
    Loopback lb;
    ASSERT_TRUE(lb.out);
    // 44100 Hz samples become 48000 Hz frames through whole milliseconds: 100 ms here.
    ASSERT_EQ(lb.out->PlaySilence(44100, 4410), 0u);
    EXPECT_EQ(lb.out->PlaySilence(0, 10), 2u);
    auto a = Tone(480);
    ASSERT_EQ(lb.out->SetNormalizedVolume(0.5), 0u);
    double v = 0;
    ASSERT_EQ(lb.out->GetNormalizedVolume(&v), 0u);
    EXPECT_EQ(v, 0.5);
    ASSERT_EQ(lb.out->QueueAudioChunk(a.get()), 0u);
    const auto heard = lb.Render(4800 + 480);
    for (unsigned i = 0; i < 4800 * 2; ++i) ASSERT_EQ(heard[i], 0);
    const auto expected = Samples(*a);
    for (unsigned i = 0; i < 480 * 2; ++i) ASSERT_NEAR(heard[4800 * 2 + i], expected[i] / 2.0, 1.0) << i;
}

// Threads that work on an output (made on one, used on another, as the player's are) end with
// no context of ours current, and a context a thread had of its own is given back.
TEST(AudiblizerOpenAL, ThreadsEndWithoutOurContextCurrent)
{
    std::unique_ptr<Loopback> lb;
    ALCcontext* afterCreate = reinterpret_cast<ALCcontext*>(1);
    std::thread([&] {
        lb = std::make_unique<Loopback>();
        afterCreate = alcGetThreadContext();
    }).join();
    ASSERT_TRUE(lb->out);
    EXPECT_EQ(afterCreate, nullptr);

    ALCdevice* otherDevice = alcLoopbackOpenDeviceSOFT(nullptr);
    ASSERT_TRUE(otherDevice);
    const ALCint attributes[] = {ALC_FREQUENCY, int(kRate), ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, 0};
    ALCcontext* own = alcCreateContext(otherDevice, attributes);
    ASSERT_TRUE(own);
    ALCcontext *afterUse = reinterpret_cast<ALCcontext*>(1), *afterUseWithOwn = nullptr;
    std::thread([&] {
        auto a = Tone(480);
        EXPECT_EQ(lb->out->SetNormalizedVolume(0.5), 0u);
        EXPECT_EQ(lb->out->QueueAudioChunk(a.get()), 0u);
        afterUse = alcGetThreadContext();
        alcSetThreadContext(own);
        EXPECT_EQ(lb->out->PlaySilence(kRate, 480), 0u);
        afterUseWithOwn = alcGetThreadContext();
        alcSetThreadContext(nullptr);
    }).join();
    EXPECT_EQ(afterUse, nullptr);
    EXPECT_EQ(afterUseWithOwn, own);
    std::thread([&] { lb.reset(); }).join();
    alcDestroyContext(own);
    alcCloseDevice(otherDevice);
}

// The real clock through OpenAL Soft's null back end: a device without a sound card that
// plays in real time.
// The back end is chosen when the library first loads, hence the variable is set before main.
const int kNullBackEnd = setenv("ALSOFT_DRIVERS", "null", 1);

TEST(AudiblizerOpenAL, RealTimeWaitOnTheNullDevice)
{
    ASSERT_EQ(kNullBackEnd, 0);
    std::unique_ptr<QBMediaPlayerAudiblizerOpenAL> out(QBMediaPlayerAudiblizerOpenAL::Create(10));
    ASSERT_TRUE(out) << "OpenAL's null device did not open";
    std::uint64_t id = 0;
    ASSERT_EQ(out->TimeDeltaStart(&id), 0u);
    auto a = Tone(kRate / 4);
    ASSERT_EQ(out->QueueAudioChunk(a.get()), 0u);
    ASSERT_EQ(out->TimeDeltaEnd(id), 0u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(out->WaitOnCompletionOfTimeDelta(id), 0u);
    const auto took = std::chrono::steady_clock::now() - start;
    // A quarter second of audio: not heard at once, and not stuck until the guard.
    EXPECT_GT(took, std::chrono::milliseconds(100));
    EXPECT_LT(took, std::chrono::seconds(8));

    ASSERT_EQ(out->TimeDeltaStart(&id), 0u);
    ASSERT_EQ(out->QueueAudioChunk(a.get()), 0u);
    ASSERT_EQ(out->TimeDeltaEnd(id), 0u);
    std::set<std::uint64_t> ids{id};
    EXPECT_EQ(out->WaitOnCompletionOfTimeDeltaSet(&ids, nullptr), 0u);
    EXPECT_TRUE(ids.empty());
}

// The guard is real time: a wait that sleeps uses almost no processor time, so a guard on
// processor time would let a stalled device hold playback for ever.
TEST(AudiblizerOpenAL, AWaitOnAStalledDeviceEndsAfterTenSeconds)
{
    Loopback lb;
    ASSERT_TRUE(lb.out);
    std::uint64_t id = 0;
    ASSERT_EQ(lb.out->TimeDeltaStart(&id), 0u);
    auto a = Tone(480);
    ASSERT_EQ(lb.out->QueueAudioChunk(a.get()), 0u);
    ASSERT_EQ(lb.out->TimeDeltaEnd(id), 0u);
    std::set<std::uint64_t> ids{id};
    // Nothing renders the loopback device: its source plays and never advances.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lb.out->WaitOnCompletionOfTimeDeltaSet(&ids, nullptr), 5u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(ids.size(), 1u);
}
