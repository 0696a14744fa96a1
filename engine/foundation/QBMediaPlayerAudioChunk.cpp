/*
 * Keeps a block of interleaved samples together with its format, and fills, copies and compares
 * such blocks. Alloc sets the frame count and format from which byte sizes are computed as frames
 * times channels times bytes per sample. The frame count can later be lowered without touching the
 * buffer, so the buffer may be larger than the audio it contains. Methods that read or write
 * samples therefore check the buffer's size against the computed one first.
 */
#include "QBMediaPlayerAudioChunk.h"

#include "QBMediaPlayerMath.h"
#include "QBMediaPlayerStatus.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace QBMediaPlayerStatus;
using Chunk = QBMediaPlayerAudioChunk;

// Gives the bytes that one sample takes in memory: 10 and 12 bits use 2 bytes, and 24 bits use 4,
// so a 24-bit stereo frame takes 8 bytes. An unsupported depth stores 0 and returns BadArgument.
unsigned Chunk::GetDatumSizeForBitDepth(BitDepth bd, unsigned* size)
{
    unsigned s = 0;
    switch (static_cast<unsigned>(bd)) {
    case 8: s = 1; break;
    case 10:
    case 12:
    case 16: s = 2; break;
    case 24:
    case 32: s = 4; break;
    default: break;
    }
    if (size) *size = s;
    return s ? Success : BadArgument;
}

unsigned long long Chunk::ContainedBytes() const
{
    unsigned datum = 0;
    GetDatumSizeForBitDepth(bitDepth_, &datum);
    return frames_ * channels_ * datum;  // bounded by kMaxBytes at Alloc
}

unsigned Chunk::Alloc(unsigned long long frames, unsigned channels, unsigned sampleRate, BitDepth bd, Endian endian)
{
    if (!valid_) return NotValid;
    unsigned datum = 0;
    if (GetDatumSizeForBitDepth(bd, &datum) != Success) return BadArgument;
    const unsigned long long perFrame = static_cast<unsigned long long>(channels) * datum;
    // Dividing the limit keeps the product below from overflowing. For 16-bit stereo perFrame is
    // 4, so up to 1073741824 frames pass. With no channels perFrame is 0, and the test is skipped
    // to avoid dividing by zero.
    if (perFrame && frames > kMaxBytes / perFrame) return BadArgument;
    const unsigned long long bytes = frames * perFrame;
    if (bytes && buffer_.Alloc(static_cast<long long>(bytes), 0, nullptr) != Success) return OutOfMemory;
    // The description changes only once the buffer is there, so a refused request leaves the old
    // one in place. The playlist frame index is not reset.
    frames_ = frames;
    channels_ = channels;
    sampleRate_ = sampleRate;
    bitDepth_ = bd;
    endian_ = endian;
    return Success;
}

unsigned Chunk::GetActualSizeOfContainedAudio(long long* bytes)
{
    if (!valid_) return NotValid;
    if (!bytes || GetDatumSizeForBitDepth(bitDepth_, nullptr) != Success) return BadArgument;
    *bytes = static_cast<long long>(ContainedBytes());
    return Success;
}

unsigned Chunk::GetNumFrames(unsigned* frames)
{
    if (!valid_) return NotValid;
    if (!frames) return BadArgument;
    *frames = static_cast<unsigned>(frames_);
    return Success;
}

unsigned Chunk::SetActualNumFrames(unsigned frames)
{
    if (!valid_) return NotValid;
    // The count can only shrink: after 1000 frames are cut to 800, asking for 900 is refused
    // although the buffer still has room. Only a new Alloc raises it.
    if (frames > frames_) return BadArgument;
    frames_ = frames;
    return Success;
}

unsigned Chunk::GetNumChannels(unsigned* out) { return CopyOut(valid_, out, channels_); }
unsigned Chunk::GetSampleRate(unsigned* out) { return CopyOut(valid_, out, sampleRate_); }
unsigned Chunk::GetBitDepth(BitDepth* out) { return CopyOut(valid_, out, bitDepth_); }
unsigned Chunk::GetEndian(Endian* out) { return CopyOut(valid_, out, endian_); }
unsigned Chunk::GetPlayListFrameIndex(unsigned* out) { return CopyOut(valid_, out, playListFrameIndex_); }

unsigned Chunk::GetBytesPerFrame(unsigned* bytes)
{
    if (!valid_) return NotValid;
    unsigned datum = 0;
    if (!bytes || GetDatumSizeForBitDepth(bitDepth_, &datum) != Success) return BadArgument;
    *bytes = datum * channels_;
    return Success;
}

unsigned Chunk::SetPlayListFrameIndex(unsigned index)
{
    if (!valid_) return NotValid;
    playListFrameIndex_ = index;
    return Success;
}

// Copies format and samples but leaves this chunk's playlist frame index as it was.
unsigned Chunk::Copy(Chunk* source)
{
    if (!valid_) return NotValid;
    if (!source || !source->valid_) return BadArgument;
    if (source == this) return Success;
    const unsigned long long bytes = source->ContainedBytes();
    // Checked before Alloc, so a source whose buffer is shorter than its description leaves this
    // chunk unchanged.
    if (static_cast<unsigned long long>(source->buffer_.BufferSize()) < bytes) return Failed;
    if (unsigned st = Alloc(source->frames_, source->channels_, source->sampleRate_, source->bitDepth_, source->endian_);
        st != Success)
        return st;
    if (bytes) std::memcpy(buffer_.Buffer(), source->buffer_.Buffer(), bytes);
    return Success;
}

unsigned Chunk::FillWithTone(double frequency, double amplitude, unsigned startSample, unsigned* nextStartSample)
{
    if (!valid_ || sampleRate_ == 0) return NotValid;
    // Other bit depths are left untouched, yet the call reports Success.
    if (bitDepth_ != QBMediaPlayerEnums::BitDepth16) return Success;
    if (static_cast<unsigned long long>(buffer_.BufferSize()) < ContainedBytes()) return Failed;
    // Samples are written in the chunk's byte order (native when it has none).
    const bool swap = (endian_ == QBMediaPlayerEnums::EndianBig && std::endian::native == std::endian::little) ||
                      (endian_ == QBMediaPlayerEnums::EndianLittle && std::endian::native == std::endian::big);
    auto* out = static_cast<std::uint16_t*>(buffer_.Buffer());
    const double twoPi = 2.0 * static_cast<double>(QBMediaPlayerMath::PI);
    for (unsigned long long i = 0; i < frames_; ++i) {
        // The position is reduced to a fraction of one second, keeping the sine's argument small
        // on long runs. At 48000 Hz, sample 48000 has phase 0 again, which joins without a jump
        // for whole-number frequencies. The sum is 64-bit and does not wrap at the 32-bit limit.
        const double phase = static_cast<double>((startSample + i) % sampleRate_) / sampleRate_;
        double v = std::sin(twoPi * frequency * phase) * amplitude * 32767.0;
        // Clip before converting: an amplitude above 1 must not overflow the sample.
        if (!(v >= -32768.0)) v = -32768.0;
        // The negated test above also turns a NaN into -32768, so v is in range for the cast.
        if (v > 32767.0) v = 32767.0;
        auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        // For example, 0x1234 becomes 0x3412.
        if (swap) sample = static_cast<std::uint16_t>(sample << 8 | sample >> 8);
        for (unsigned c = 0; c < channels_; ++c) out[i * channels_ + c] = sample;
    }
    // The caller passes this value as startSample for the next chunk to continue the tone: at
    // 48000 Hz, a start of 47000 plus 2000 frames gives 1000.
    if (nextStartSample)
        *nextStartSample = static_cast<unsigned>((static_cast<unsigned long long>(startSample) + frames_) % sampleRate_);
    return Success;
}

unsigned Chunk::FillWithSilence()
{
    if (!valid_) return NotValid;
    // Clears the whole buffer, including any part beyond a lowered frame count.
    if (buffer_.Buffer() && buffer_.BufferSize() > 0)
        std::memset(buffer_.Buffer(), 0, static_cast<std::size_t>(buffer_.BufferSize()));
    return Success;
}

unsigned Chunk::Nullify()
{
    if (!valid_) return Success;
    buffer_.Nullify();
    frames_ = 0;
    channels_ = sampleRate_ = playListFrameIndex_ = 0;
    endian_ = QBMediaPlayerEnums::EndianNone;
    // A cleared chunk has BitDepth8 while a newly constructed one has BitDepthNone, so the two do
    // not compare as similar.
    bitDepth_ = QBMediaPlayerEnums::BitDepth8;
    return Success;
}

// The first test turns away a null other before its frame count is read.
bool Chunk::IsSimilar(Chunk* other) { return IsSimilarExceptForNumFrames(other) && frames_ == other->frames_; }

bool Chunk::IsSimilarExceptForNumFrames(Chunk* other)
{
    return other && valid_ && channels_ == other->channels_ && sampleRate_ == other->sampleRate_ &&
           bitDepth_ == other->bitDepth_ && endian_ == other->endian_;
}
