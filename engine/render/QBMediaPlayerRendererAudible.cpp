/*
 * Builds the sound for one video frame by mixing the play list's audio pieces into a pooled chunk.
 * GetAudioChunkSync copies the format settings, borrows a result and a scratch chunk, and asks the
 * play list which subsections the frame needs; the importer manager fills the scratch chunk for
 * each, and its samples are copied or mixed into the result. Each format setting has a lock of its
 * own, held only for one read or write, while the play list's lock is held until the chunk is
 * finished. Most other methods check their arguments and pass the call on to a pool or the
 * importer manager.
 */
#include "engine/render/QBMediaPlayerRendererAudible.h"

#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerImporterAudibleManager.h"
#include "engine/render/QBMediaPlayerLockedSetting.h"
#include "engine/render/QBMediaPlayerSampleBufferManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace QBMediaPlayerStatus;
using Enums = QBMediaPlayerEnums;
using Subsection = QBMediaPlayerPlayListRenderInfoAudibleNode::Subsection;

namespace {

// The margin of one billionth lets a gain that is only rounded off 1 count as 1 and take the plain
// copy.
bool isUnity(double g) { return g > 0.999999999 && g < 1.000000001; }

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of p
// matters. The bytes FF 38 read as big-endian give 0xFF38, which is -200.
int16_t readSample(const unsigned char* p, bool big)
{
    return big ? int16_t(uint16_t(p[0]) << 8 | p[1]) : int16_t(uint16_t(p[1]) << 8 | p[0]);
}

void writeSample(unsigned char* p, int16_t v, bool big)
{
    const uint16_t u = uint16_t(v);
    p[big ? 1 : 0] = uint8_t(u & 0xFF);
    p[big ? 0 : 1] = uint8_t(u >> 8);
}

// Adds the subsection's 16-bit samples, scaled by the gain ramps, over the result from frame
// `at` on; sums saturate at the sample range.
void mix(QBMediaPlayerAudioChunk& result, unsigned resultFrames, QBMediaPlayerAudioChunk& scratch, unsigned at,
         const Subsection& s, const QBMediaPlayerPlayListRenderInfoAudibleNode& node, bool big)
{
    unsigned frames = 0, channels = 0;
    scratch.GetNumFrames(&frames);
    scratch.GetNumChannels(&channels);
    const auto* from = static_cast<const unsigned char*>(scratch.Buffer());
    auto* to = static_cast<unsigned char*>(result.Buffer());
    for (unsigned i = 0; i < frames && at + i < resultFrames; ++i) {
        const unsigned j = at + i;
        // The ramps run over the whole result, not over the subsection, and resultFrames must
        // exceed 1 or this divides by zero. With 1601 frames, frame 800 gives k = 0.5; a
        // transition from 0 to 1, a steady node gain of 1 and a subsection gain of 0.5 then make a
        // gain of 0.25.
        const double k = double(j) / double(resultFrames - 1);
        const double gain = (s.transitionGainStart + (s.transitionGainEnd - s.transitionGainStart) * k) *
                            ((node.gainStart + (node.gainEnd - node.gainStart) * k) * s.gain);
        for (unsigned c = 0; c < channels; ++c) {
            // Both byte offsets use the scratch chunk's channel count and two bytes a sample, so
            // the caller must have made sure that the formats match.
            const std::size_t src = (std::size_t(i) * channels + c) * 2, dst = (std::size_t(j) * channels + c) * 2;
            // Rounded to nearest (negative samples too), and clamped before the conversion: a
            // large gain must not overflow the integer.
            const double scaled = std::clamp(double(readSample(from + src, big)) * gain, -65536.0, 65536.0);
            // The bound of 65536 cannot alter the outcome: even added to -32768 it gives 32768,
            // which saturates. An ordinary case is 30000 + 5000 = 35000, stored as 32767.
            const int sum = int(readSample(to + dst, big)) + int(std::lround(scaled));
            writeSample(to + dst, int16_t(std::clamp(sum, -32768, 32767)), big);
        }
    }
}

}  // namespace

QBMediaPlayerRendererAudible::QBMediaPlayerRendererAudible()
    : chunkPool_(new (std::nothrow) QBMediaPlayerAudioChunkManager),
      sampleBufferPool_(new (std::nothrow) QBMediaPlayerSampleBufferManager),
      importerManager_(new (std::nothrow) QBMediaPlayerImporterAudibleManager(this))
{
    // A failed allocation leaves a null pointer, and the methods test valid_ before they use one
    // of the three.
    valid_ = chunkPool_ && sampleBufferPool_ && importerManager_;
}

QBMediaPlayerRendererAudible::~QBMediaPlayerRendererAudible()
{
    // The importer manager was given this renderer, so it goes first, while both pools still
    // exist.
    importerManager_.reset();
    chunkPool_.reset();
    sampleBufferPool_.reset();
}

unsigned QBMediaPlayerRendererAudible::SetBitDepth(Enums::BitDepth bd)
{
    if (!valid_) return NotValid;
    // A depth the chunks have no sample size for would make every frame 0 bytes long.
    if (QBMediaPlayerAudioChunk::GetDatumSizeForBitDepth(bd, nullptr) != Success) return BadArgument;
    std::lock_guard<std::mutex> hold(bitDepthLock_);
    bitDepth_ = bd;
    return Success;
}

unsigned QBMediaPlayerRendererAudible::GetBitDepth(Enums::BitDepth* bd)
{
    return QBMediaPlayerLockedSetting::Read(valid_, bitDepthLock_, bitDepth_, bd);
}

unsigned QBMediaPlayerRendererAudible::SetNumChannels(unsigned channels)
{
    if (!valid_) return NotValid;
    if (channels == 0) return BadArgument;
    std::lock_guard<std::mutex> hold(channelsLock_);
    channels_ = channels;
    return Success;
}

unsigned QBMediaPlayerRendererAudible::GetNumChannels(unsigned* channels)
{
    return QBMediaPlayerLockedSetting::Read(valid_, channelsLock_, channels_, channels);
}

unsigned QBMediaPlayerRendererAudible::SetEndian(Enums::Endian endian)
{
    if (!valid_) return NotValid;
    if (endian != Enums::EndianLittle && endian != Enums::EndianBig) return BadArgument;
    std::lock_guard<std::mutex> hold(endianLock_);
    endian_ = endian;
    return Success;
}

unsigned QBMediaPlayerRendererAudible::GetEndian(Enums::Endian* endian)
{
    return QBMediaPlayerLockedSetting::Read(valid_, endianLock_, endian_, endian);
}

unsigned QBMediaPlayerRendererAudible::SetPlayList(QBMediaPlayerPlayList* playList)
{
    if (!valid_) return NotValid;
    // GetAudioChunkSync holds this lock while it uses the list, so the call waits for a chunk in
    // the making, and after it returns the former list is no longer used here. Null is allowed and
    // makes GetAudioChunkSync fail.
    std::lock_guard<std::mutex> hold(playListLock_);
    playList_ = playList;
    return Success;
}

unsigned QBMediaPlayerRendererAudible::RemovePlayList() { return SetPlayList(nullptr); }

unsigned QBMediaPlayerRendererAudible::AcquireAvailableAudioChunk(QBMediaPlayerAudioChunk** chunk)
{
    if (!valid_) return NotValid;
    if (!chunk) return BadArgument;
    return chunkPool_->AcquireAvailableAudioChunk(chunk);
}

unsigned QBMediaPlayerRendererAudible::ReleaseAudioChunk(QBMediaPlayerAudioChunk* chunk)
{
    if (!valid_) return NotValid;
    if (!chunk) return BadArgument;
    return chunkPool_->ReleaseAudioChunk(chunk);
}

unsigned QBMediaPlayerRendererAudible::AcquireAvailableSampleBuffer(QBMediaPlayerSampleBuffer** buffer)
{
    if (!valid_) return NotValid;
    if (!buffer) return BadArgument;
    return sampleBufferPool_->AcquireAvailableSampleBuffer(buffer);
}

unsigned QBMediaPlayerRendererAudible::ReleaseSampleBuffer(QBMediaPlayerSampleBuffer* buffer)
{
    if (!valid_) return NotValid;
    if (!buffer) return BadArgument;
    return sampleBufferPool_->ReleaseSampleBuffer(buffer);
}

unsigned QBMediaPlayerRendererAudible::NumTrackedAudioChunks() { return valid_ ? chunkPool_->NumTrackedAudioChunks() : 0; }

unsigned QBMediaPlayerRendererAudible::NumTrackedSampleBuffers()
{
    return valid_ ? sampleBufferPool_->NumTrackedSampleBuffers() : 0;
}

unsigned QBMediaPlayerRendererAudible::CloseAllFiles()
{
    if (!valid_) return BadArgument;
    return importerManager_->CloseAllFiles();
}

// On success and on some failures *out receives a chunk, which the caller gives back with
// ReleaseAudioChunk; so it must look at *out and not only at the status. A non-null *out on entry
// is refused, since overwriting it would lose that chunk.
unsigned QBMediaPlayerRendererAudible::GetAudioChunkSync(unsigned frame, QBMediaPlayerAudioChunk** out, bool unbuffered)
{
    if (!valid_) return NotValid;
    if (!out || *out) return BadArgument;
    Enums::Endian endian;
    Enums::BitDepth depth;
    unsigned channels;
    GetEndian(&endian);
    GetBitDepth(&depth);
    GetNumChannels(&channels);
    const bool big = endian == Enums::EndianBig;

    QBMediaPlayerAudioChunk *result = nullptr, *scratch = nullptr;
    if (unsigned s = chunkPool_->AcquireAvailableAudioChunk(&result)) return s;
    if (unsigned s = chunkPool_->AcquireAvailableAudioChunk(&scratch)) {
        chunkPool_->ReleaseAudioChunk(result);
        return s;
    }

    std::lock_guard<std::mutex> hold(playListLock_);
    QBMediaPlayerPlayListRenderInfoAudible info;
    unsigned sampleRate = 48000;
    unsigned status = playList_ ? Success : Failed;
    unsigned tracks = 0;
    if (status == Success) {
        unsigned rate = 1001, scale = 30000;
        status = playList_->GetPlayRateAndScale(&rate, &scale);
        if (status == Success) status = playList_->GetNumAudibleTracks(&tracks);
        if (status == Success) status = playList_->GetAudioSampleRate(&sampleRate);
        if (status == Success) status = playList_->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(frame, &info);
    }
    const unsigned resultFrames = info.GetAudioFrameCount();
    if (status == Success) status = result->Alloc(resultFrames, channels, sampleRate, depth, endian);
    // Spans that no subsection fills stay silent, and mix needs defined samples to add to.
    if (status == Success) status = result->FillWithSilence();

    if (status == Success) {
        std::lock_guard<std::mutex> nodesHold(info.Lock());
        unsigned bytesPerFrame = 0;
        result->GetBytesPerFrame(&bytesPerFrame);
        long long resultBytes = 0;
        result->GetActualSizeOfContainedAudio(&resultBytes);
        importerManager_->SetNumAudibleTracksInPlayList(tracks);
        bool written = false;
        for (QBMediaPlayerPlayListRenderInfoAudibleNode* node : info.NodesUnsynced()) {
            unsigned long long position = 0;
            for (Subsection& s : node->subsections) {
                // Each subsection fills its own span of the frame, whatever it delivers.
                const unsigned long long at = position;
                // Advanced before any continue, so a skipped piece keeps its place: after a first
                // subsection of 600 frames without a file name, the next still starts at 600.
                position += s.frameCount;
                if (s.fileName.empty()) continue;
                s.outputBitDepth = depth;
                s.outputByteOrder = endian;
                s.outputChannelCount = channels;
                // A failed import leaves its span as it is and does not fail the whole chunk.
                if (importerManager_->GetAudioChunkSync(&s, scratch, unbuffered) != Success) continue;
                // Both ways need the samples in the result's own format.
                if (!scratch->IsSimilarExceptForNumFrames(result) || at >= resultFrames) continue;
                // A copy overwrites, so it is allowed only while nothing has been written; later
                // pieces must be added to what is there. The copy does not depend on the sample
                // size, while mix reads 16-bit samples only.
                if (!written && isUnity(s.gain) && isUnity(s.transitionGainStart) && isUnity(s.transitionGainEnd) &&
                    isUnity(node->gainStart) && isUnity(node->gainEnd)) {
                    long long scratchBytes = 0;
                    scratch->GetActualSizeOfContainedAudio(&scratchBytes);
                    const unsigned long long offset = at * bytesPerFrame;
                    // Limits the copy to the room left. With 1601 frames of 4 bytes and a start at
                    // frame 600, the offset is 2400 and at most 4004 bytes fit.
                    const unsigned long long n =
                        std::min<unsigned long long>((unsigned long long)scratchBytes, (unsigned long long)resultBytes - offset);
                    std::memcpy(static_cast<unsigned char*>(result->Buffer()) + offset, scratch->Buffer(), std::size_t(n));
                    written = true;
                } else if (resultFrames > 1 && depth == Enums::BitDepth16) {
                    mix(*result, resultFrames, *scratch, unsigned(at), s, *node, big);
                    written = true;
                }
            }
        }
        // The render information's nodes are its own; it clears them when it goes.
    }

    chunkPool_->ReleaseAudioChunk(scratch);
    if (status == Success) {
        result->SetPlayListFrameIndex(frame);
        *out = result;
        return Success;
    }
    // The frame's length is known: the caller still gets its silence.
    if (resultFrames != 0 && result->Alloc(resultFrames, channels, sampleRate, depth, endian) == Success &&
        result->FillWithSilence() == Success) {
        *out = result;
        return status;
    }
    // Here nothing is handed out: the chunk goes back to the pool and *out stays null.
    chunkPool_->ReleaseAudioChunk(result);
    return status;
}
