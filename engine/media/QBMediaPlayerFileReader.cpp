/*
 * Implements the movie and AVI readers over the two container libraries, turning their results
 * into the engine's statuses. The base class holds the path, answers the stream count and encode
 * format from the importer manager, and prepares audio chunks. For an audio read,
 * PrepareAudioChunk asks the concrete reader's own getters for the format, checks it and allocates
 * the chunk; the frames are then stored as they are, or widened from three to four bytes a sample
 * by copyFrames. A reader must be opened before samples are read, and it refuses a second Open
 * while it is open.
 */
#include "engine/media/QBMediaPlayerFileReader.h"

#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/media/QBMediaPlayerImporterManagerStatics.h"

#include <cstring>
#include <new>

using namespace QBMediaPlayerStatus;
using QBMediaPlayerFileReaderStatus::EmptySample;
using QBMediaPlayerFileReaderStatus::NoImageDescriptionExtension;
using QBMediaPlayerFileReaderStatus::NotRead;

// ---- Shared ----

std::unique_ptr<QBMediaPlayerFileReader> QBMediaPlayerFileReader::ForFileType(QBMediaPlayerEnums::FileType type)
{
    if (type == QBMediaPlayerEnums::FileTypeMovie || type == QBMediaPlayerEnums::FileTypeMP4)
        return std::make_unique<QBMediaPlayerMOVFileReader>();
    if (type == QBMediaPlayerEnums::FileTypeAVI) return std::make_unique<QBMediaPlayerAVIFileReader>();
    // Null is the only sign of a type without a reader, so callers have to test the pointer.
    return nullptr;
}

unsigned QBMediaPlayerFileReader::Open(const std::string& path)
{
    // The derived Opens call this last, so the path names a file that did open. Neither Close
    // clears it: OpenedFile and IsOpenedFile speak of the last opened path, not of whether it is
    // still open.
    path_ = path;
    return Success;
}

unsigned QBMediaPlayerFileReader::GetVideoNumberOfStreams(unsigned* streams)
{
    if (!streams) return BadArgument;
    QBMediaPlayerFileInfoVideoEx info;
    // The query goes by path, not through the open reader, and its failure status is passed on
    // unchanged.
    if (unsigned s = QBMediaPlayerImporterManagerStatics::GetFileInfoEx(path_, &info)) return s;
    // Without the flag the count is just its default 0, which must not pass for an answer.
    if (!info.numberOfStreamsKnown) return Failed;
    *streams = info.numberOfStreams;
    return Success;
}

unsigned QBMediaPlayerFileReader::GetVideoEncodeFormat(QBMediaPlayerEnums::VideoEncodeFormat* format)
{
    if (!format) return BadArgument;
    QBMediaPlayerFileInfoVideoEx info;
    if (unsigned s = QBMediaPlayerImporterManagerStatics::GetFileInfoEx(path_, &info)) return s;
    // As with the stream count, the default 0 is kept from being read as a real format.
    if (!info.videoEncodeFormatKnown) return Failed;
    *format = QBMediaPlayerEnums::VideoEncodeFormat(info.videoEncodeFormat);
    return Success;
}

unsigned QBMediaPlayerFileReader::PrepareAudioChunk(unsigned track, unsigned count, QBMediaPlayerAudioChunk& chunk,
                                                    unsigned* frameSize)
{
    unsigned channels = 0, rate = 0;
    unsigned short bits = 0;
    AudioEndian endian = AudioEndianLittle;
    // The getters are virtual, so the same steps serve both containers; the first status that is
    // not Success goes straight back, before the chunk is touched.
    if (frameSize)
        if (unsigned s = GetAudioFrameSize(track, frameSize)) return s;
    if (unsigned s = GetAudioNumberOfChannels(track, &channels)) return s;
    if (unsigned s = GetAudioSampleRate(track, &rate)) return s;
    if (unsigned s = GetAudioBitsPerSample(track, &bits)) return s;
    if (unsigned s = GetAudioEndian(track, &endian)) return s;
    // Only these rates and depths pass: 16-bit at 48000 Hz does, 20-bit or 32000 Hz is refused
    // with 4. A format without channels is refused too, as its frames would hold no bytes.
    const bool rateOk = rate == 44100 || rate == 48000;
    const bool bitsOk = bits == 8 || bits == 10 || bits == 12 || bits == 16 || bits == 24 || bits == 32;
    if (!rateOk || !bitsOk || (endian != AudioEndianLittle && endian != AudioEndianBig) || channels == 0)
        return Refused;
    // The chunk takes on the file's own byte order, which copyFrames later relies on to find the
    // sign byte. Any allocation failure is reported as 7.
    if (chunk.Alloc(count, channels, rate, QBMediaPlayerEnums::BitDepth(bits), QBMediaPlayerEnums::Endian(endian)) !=
        Success)
        return NotRead;
    return Success;
}

namespace {

// Copies `frames` file frames of `fileFrameSize` bytes into the chunk at frame `at`. Samples
// packed in three bytes go into the chunk's four-byte containers as the same 24-bit value;
// any other difference between the file's and the chunk's frame layout is refused (4).
unsigned copyFrames(const uint8_t* from, unsigned frames, unsigned fileFrameSize, QBMediaPlayerAudioChunk& chunk,
                    unsigned at)
{
    unsigned chunkFrameSize = 0, channels = 0;
    QBMediaPlayerEnums::Endian endian = QBMediaPlayerEnums::EndianNone;
    chunk.GetBytesPerFrame(&chunkFrameSize);
    chunk.GetNumChannels(&channels);
    chunk.GetEndian(&endian);
    // The position counts in the chunk's frames, not the file's: for 24-bit stereo, frame 100
    // starts at byte 800 here against 600 in the file. The product is formed in size_t so that it
    // does not wrap at 32 bits. Nothing here checks the chunk's room; callers keep `at` plus
    // `frames` within the allocated count.
    auto* to = static_cast<uint8_t*>(chunk.Buffer()) + std::size_t(at) * chunkFrameSize;
    if (fileFrameSize == chunkFrameSize) {
        std::memcpy(to, from, std::size_t(frames) * fileFrameSize);
        return Success;
    }
    // Three bytes a sample into four is the one conversion done: for stereo, 6 bytes a frame into
    // 8.
    if (fileFrameSize != channels * 3 || chunkFrameSize != channels * 4) return Refused;
    const bool big = endian == QBMediaPlayerEnums::EndianBig;
    for (std::size_t i = 0, n = std::size_t(frames) * channels; i < n; ++i, from += 3, to += 4) {
        // The sign bit sits in the most significant byte, first in big-endian and last in
        // little-endian samples. Repeating it through the added byte keeps the value:
        // little-endian 00 00 80 (-8388608) becomes 00 00 80 FF, big-endian 80 00 00 becomes FF 80
        // 00 00. A plain zero there would turn negative samples positive.
        const uint8_t sign = ((big ? from[0] : from[2]) & 0x80) ? 0xFF : 0x00;
        if (big) {
            to[0] = sign;
            std::memcpy(to + 1, from, 3);
        } else {
            std::memcpy(to, from, 3);
            to[3] = sign;
        }
    }
    return Success;
}

}  // namespace

// ---- Movie reader ----

QBMediaPlayerMOVFileReader::~QBMediaPlayerMOVFileReader() { Close(); }

unsigned QBMediaPlayerMOVFileReader::Open(const std::string& path)
{
    // The atom tree is read once; a second file needs a second reader.
    if (opened_) return NotRead;
    if (reader_.Open(path.c_str()) != 0) {
        // Close returns early while the reader is not marked open, so a file left by a failed open
        // has to be closed here.
        reader_.File().Close();
        return NotRead;
    }
    opened_ = true;
    return QBMediaPlayerFileReader::Open(path);
}

unsigned QBMediaPlayerMOVFileReader::Close()
{
    // Released before the open test, so the buffer goes even when there is no file to close.
    audioBuffer_.Release();
    if (!opened_) return NotRead;
    // Cleared before the file is closed: a failing close is reported once and not tried again, by
    // the destructor either.
    opened_ = false;
    return reader_.File().Close() == 0 ? Success : NotRead;
}

// The flag is tested first, so a closed reader answers false without consulting the atom tree.
bool QBMediaPlayerMOVFileReader::HasVideo() { return opened_ && reader_.MovieAtom().HasVideo(); }
bool QBMediaPlayerMOVFileReader::HasAudio() { return opened_ && reader_.MovieAtom().HasAudio(); }

unsigned QBMediaPlayerMOVFileReader::GetVideoCodecType(unsigned* code)
{
    if (!code) return BadArgument;
    *code = 0;
    // The movie library answers 0 for success; here and in the getters below, any other result
    // becomes 7.
    return reader_.MovieAtom().GetVideoCodecType(code) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetVideoFrameDimensions(unsigned* width, unsigned* height)
{
    if (!width || !height) return BadArgument;
    return reader_.MovieAtom().GetFrameDimensions(width, height) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetVideoFrameRateAndScale(unsigned* rate, unsigned* scale)
{
    if (!rate || !scale) return BadArgument;
    return reader_.MovieAtom().GetVideoFrameRate(rate, scale) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetVideoNumberOfFrames(unsigned* frames)
{
    if (!frames) return BadArgument;
    return reader_.MovieAtom().GetNumberOfFrames(frames) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetVideoPixelAspectRatio(unsigned* numerator, unsigned* denominator)
{
    if (!numerator || !denominator) return BadArgument;
    return reader_.MovieAtom().GetPixelAspectRatio(numerator, denominator) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::ReadVideoSampleAtSampleIndex(unsigned long long index,
                                                                  QBMediaPlayerSampleBuffer& buffer)
{
    if (!opened_) return NotRead;
    unsigned long long offset = 0;
    unsigned size = 0;
    // The movie's tables turn the sample index into a byte offset and a size in the file.
    if (reader_.MovieAtom().GetVideoSampleRetrievalInformationFromSampleIndex(index, &offset, &size) != 0)
        return NotRead;
    SyncFileReader& file = reader_.File();
    // Checked before the buffer is sized for it: a damaged table must not size gigabytes.
    const int64_t fileSize = file.FileSize();
    // The offset is tested first, so the subtraction cannot wrap, whereas offset plus size could.
    // With a file of 1000 bytes, offset 900 and size 200, 200 exceeds the remaining 100 and the
    // sample is refused. A negative file size counts as a failed query.
    if (fileSize < 0 || offset > static_cast<unsigned long long>(fileSize) ||
        size > static_cast<unsigned long long>(fileSize) - offset)
        return NotRead;
    // An empty movie sample gives an empty buffer with Alloc's own status; the AVI reader answers
    // 27 instead.
    if (size == 0) return buffer.Alloc(0, nullptr);
    // Straight into the caller's block (kept from sample to sample when large enough): no copy.
    if (unsigned s = buffer.Alloc(size, static_cast<long long>(offset), file.BlockSize())) return s;
    // Offset and size must be the ones the buffer was allocated for, since its block is laid out
    // for that place in the file; the block length tells the read how much room it has.
    return file.ReadBlocksInto(buffer.NakedBuffer(), static_cast<uint64_t>(buffer.BlockLength()),
                               static_cast<long long>(offset), size) == 0
               ? Success
               : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetImageDescriptionExtension(unsigned index, QBMediaPlayerFileBuffer& buffer)
{
    unsigned long long size = 0;
    // The first call passes no buffer and only asks for the size; the second, after the
    // allocation, copies the bytes. An extension of size 0 counts as absent.
    if (reader_.MovieAtom().GetImageDescriptionExtension(index, nullptr, 0, &size) != 0 || size == 0)
        return NoImageDescriptionExtension;
    if (buffer.Alloc(static_cast<long long>(size), nullptr) != Success) return NotRead;
    return reader_.MovieAtom().GetImageDescriptionExtension(index, static_cast<unsigned char*>(buffer.Buffer()), size,
                                                            &size) == 0
               ? Success
               : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::ReadAudioFramesAtFrameIndex(unsigned track, long long frameIndex, unsigned count,
                                                                 QBMediaPlayerAudioChunk& chunk)
{
    unsigned frameSize = 0;
    // Besides checking and allocating, this returns the file's frame size, needed below to measure
    // and copy what arrives.
    if (unsigned s = PrepareAudioChunk(track, count, chunk, &frameSize)) return s;
    unsigned read = 0;
    unsigned status = Success;
    // The movie reader hands out at most one file chunk of audio a call.
    while (read < count) {
        unsigned got = 0;
        // A call that succeeds with no frames would loop for ever, and one with more than asked
        // would run past the chunk, so both end the read. The buffer must also really hold the
        // frames it reports; that product is taken in 64 bits so it cannot wrap.
        if (reader_.ReadAudioFramesAtFrameIndex(track, frameIndex + read, count - read, &got, audioBuffer_) != 0 ||
            got == 0 || got > count - read ||
            static_cast<unsigned long long>(audioBuffer_.Remaining()) < static_cast<unsigned long long>(got) * frameSize) {
            status = NotRead;
            break;
        }
        // Each piece goes in behind the previous ones: 1000 frames from file chunks of 400 arrive
        // as 400, 400 and 200, at frames 0, 400 and 800.
        if (unsigned s = copyFrames(audioBuffer_.Data() + audioBuffer_.Cursor(), got, frameSize, chunk, read)) {
            status = s;
            break;
        }
        read += got;
    }
    // Frames read before a failure stay usable: if 800 of 1000 arrive, the chunk says 800 but the
    // status is still an error. Callers that accept a short read have to look at both.
    if (read < count) chunk.SetActualNumFrames(read);
    return status;
}

bool QBMediaPlayerMOVFileReader::IsSupportedZorviSourceFile()
{
    bool supported = false;
    // A failed check counts as not supported, the same as a plain no.
    return opened_ && reader_.IsSupportedZorviSourceFile(&supported) == 0 && supported;
}

unsigned QBMediaPlayerMOVFileReader::GetAudioSampleSize(unsigned track, unsigned* bytes)
{
    if (!bytes) return BadArgument;
    return reader_.MovieAtom().GetAudioBytesPerSample(track, bytes) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetAudioBitsPerSample(unsigned track, unsigned short* bits)
{
    if (!bits) return BadArgument;
    return reader_.MovieAtom().GetAudioBitsPerSample(track, bits) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetAudioFrameSize(unsigned track, unsigned* bytes)
{
    if (!bytes) return BadArgument;
    return reader_.MovieAtom().GetAudioFrameSize(track, bytes) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetAudioNumberOfChannels(unsigned track, unsigned* channels)
{
    if (!channels) return BadArgument;
    return reader_.MovieAtom().GetNumAudioChannels(track, channels) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetAudioNumberOfTracks(unsigned* tracks)
{
    if (!tracks) return BadArgument;
    if (!opened_) return NotRead;
    return reader_.MovieAtom().GetNumAudioTracks(tracks) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetAudioSampleRate(unsigned track, unsigned* rate)
{
    if (!rate) return BadArgument;
    return reader_.GetAudioSampleRate(track, rate) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetAudioDataFormat(unsigned track, unsigned* format)
{
    if (!format) return Success;
    return reader_.MovieAtom().GetAudioDataFormat(track, format) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetAudioDuration(unsigned track, unsigned* samples)
{
    if (!samples) return BadArgument;
    return reader_.MovieAtom().GetAudioDuration(track, samples) == 0 ? Success : NotRead;
}

unsigned QBMediaPlayerMOVFileReader::GetAudioEndian(unsigned track, AudioEndian* endian)
{
    if (!endian) return BadArgument;
    unsigned char big = 0;
    // Only the byte order is wanted, so null is passed for the other output. Any nonzero flag
    // means big-endian, and PrepareAudioChunk hands the answer on to the chunk.
    if (reader_.GetAudioFormat(track, nullptr, &big) != 0) return NotRead;
    *endian = big ? AudioEndianBig : AudioEndianLittle;
    return Success;
}

// ---- AVI reader ----

QBMediaPlayerAVIFileReader::~QBMediaPlayerAVIFileReader() { reader_.Destroy(); }

unsigned QBMediaPlayerAVIFileReader::Open(const std::string& path)
{
    if (opened_) return NotRead;
    if (reader_.OpenFile(path.c_str()) != AVI_S_OK) {
        // Whatever the failed open left behind is given up at once, since Close does nothing until
        // the reader is marked open.
        reader_.Destroy();
        return NotRead;
    }
    // A file without sound has no audio stream to position, hence the test.
    if (reader_.audio.initialised) reader_.audio.SetReadPointerToStart();
    opened_ = true;
    return QBMediaPlayerFileReader::Open(path);
}

unsigned QBMediaPlayerAVIFileReader::Close()
{
    if (!opened_) return NotRead;
    // Cleared first, so the reader counts as closed even if Destroy reports an error.
    opened_ = false;
    return reader_.Destroy() == AVI_S_OK ? Success : NotRead;
}

bool QBMediaPlayerAVIFileReader::HasVideo() { return opened_ && reader_.video.initialised; }
bool QBMediaPlayerAVIFileReader::HasAudio() { return opened_ && reader_.audio.initialised; }

unsigned QBMediaPlayerAVIFileReader::GetVideoCodecType(unsigned* code)
{
    if (!code) return BadArgument;
    if (!HasVideo()) return NotRead;
    *code = reader_.video.GetFormat();
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetVideoFrameDimensions(unsigned* width, unsigned* height)
{
    if (!HasVideo()) return NotRead;
    // The bitmap height is negative for top-down pictures; the size is its magnitude.
    const int32_t h = reader_.video.bitmapHeader.biHeight;
    // Either pointer may be null here when only one measure is wanted; the movie reader insists on
    // both.
    if (width) *width = unsigned(reader_.video.bitmapHeader.biWidth);
    // Negating as unsigned gives -1080 as 1080 and is defined for the lowest 32-bit value too,
    // where a signed negation would overflow.
    if (height) *height = h < 0 ? 0u - unsigned(h) : unsigned(h);
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetVideoFrameRateAndScale(unsigned* rate, unsigned* scale)
{
    // In the AVI stream header dwRate ÷ dwScale is frames per second, so the two change places:
    // dwRate 30000 with dwScale 1001 comes out as rate 1001, scale 30000. A null pointer gives 7
    // here, not 2.
    if (!rate || !scale || !HasVideo()) return NotRead;
    *rate = reader_.video.header.dwScale;
    *scale = reader_.video.header.dwRate;
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetVideoNumberOfFrames(unsigned* frames)
{
    if (!frames) return BadArgument;
    if (!HasVideo()) return NotRead;
    *frames = reader_.extendedHeader.dwGrandFrames;
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetVideoPixelAspectRatio(unsigned* numerator, unsigned* denominator)
{
    if (!HasVideo()) return NotRead;
    if (numerator) *numerator = unsigned(reader_.video.pixelAspectNum);
    if (denominator) *denominator = unsigned(reader_.video.pixelAspectDen);
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::ReadVideoSampleAtSampleIndex(unsigned long long index,
                                                                  QBMediaPlayerSampleBuffer& buffer)
{
    if (!HasVideo()) return NotRead;
    uint32_t size = 0, alignedSize = 0;
    int32_t leading = 0;
    uint64_t alignedPosition = 0;
    // Yields the sample's size and the aligned span around it. A 1000-byte sample at byte 1300
    // lies in the span starting at 1024 with 276 leading bytes, 1536 bytes long.
    if (reader_.video.GetSampleParameters(uint32_t(index), kAlignment, &size, &leading, &alignedPosition,
                                          &alignedSize) != AVI_S_OK)
        return NotRead;
    // Returned before the allocation, so the caller's buffer keeps what it had.
    if (size == 0) return EmptySample;
    // The buffer is told the sample's true position, aligned start plus leading bytes, and works
    // out its own offset from that.
    if (buffer.Alloc(size, static_cast<long long>(alignedPosition) + leading, kAlignment) != Success) return NotRead;
    // The read fills the block from its start, so the data is found only if the buffer's offset
    // equals the leading bytes, and it fits only if the block holds the whole aligned span.
    if (buffer.DataOffset() != leading || buffer.BlockLength() < static_cast<long long>(alignedSize)) return NotRead;
    uint64_t got = 0;
    // The read may stop short of the aligned size, as it can at the end of the file, provided the
    // sample is complete: in the example above 276 + 1000 = 1276 of the 1536 bytes are enough.
    if (reader_.video.ReadSample(reader_.BlockFile(), alignedPosition, alignedSize, buffer.NakedBuffer(), &got) !=
            AVI_S_OK ||
        got < uint64_t(leading) + size)
        return NotRead;
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::ReadAudioFramesAtFrameIndex(unsigned track, long long frameIndex, unsigned count,
                                                                 QBMediaPlayerAudioChunk& chunk)
{
    unsigned frameSize = 0;
    if (unsigned s = GetAudioFrameSize(track, &frameSize)) return s;
    // The frame size is already known from the call above, so null is passed for it.
    if (unsigned s = PrepareAudioChunk(track, count, chunk, nullptr)) return s;
    unsigned chunkFrameSize = 0, channels = 0;
    chunk.GetBytesPerFrame(&chunkFrameSize);
    chunk.GetNumChannels(&channels);
    if (frameSize == 0) return Refused;
    // Frames of the chunk's layout are read straight into it; 24-bit frames (three bytes a
    // sample in the file, four in the chunk) go through the scratch buffer.
    const bool direct = frameSize == chunkFrameSize;
    // Refused before anything is read, under the same rule copyFrames applies.
    if (!direct && (frameSize != channels * 3 || chunkFrameSize != channels * 4)) return Refused;
    uint8_t* into = static_cast<uint8_t*>(chunk.Buffer());
    if (!direct) {
        try {
            // Sized in file frames: 1000 frames of 24-bit stereo take 6000 bytes here and 8000 in
            // the chunk. The vector stays with the reader, so later reads can reuse its memory.
            audioScratch_.resize(std::size_t(count) * frameSize);
        } catch (const std::bad_alloc&) {
            return NotRead;
        }
        into = audioScratch_.data();
    }
    uint32_t delivered = 0;
    reader_.audio.GetDataFromPosition(frameIndex, into, count, frameSize, &delivered, reader_.File());
    // The delivered count alone decides the outcome; the call's own result is not looked at.
    if (delivered == 0) return NotRead;
    if (delivered > count) return NotRead;
    // The whole run comes from one call, so widening starts at frame 0, without the loop the movie
    // reader needs.
    if (!direct)
        if (unsigned s = copyFrames(into, delivered, frameSize, chunk, 0)) return s;
    // A short read is a Success here with the smaller count set in the chunk, while the movie
    // reader returns an error with it.
    if (delivered < count) chunk.SetActualNumFrames(delivered);
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetAudioSampleSize(unsigned, unsigned* bytes)
{
    if (!HasAudio()) return NotRead;
    // Rounded up to whole bytes: 12 bits take 2, 24 take 3.
    if (bytes) *bytes = (reader_.audio.waveFormat.wBitsPerSample + 7u) / 8u;
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetAudioBitsPerSample(unsigned, unsigned short* bits)
{
    if (!HasAudio()) return NotRead;
    if (bits) *bits = reader_.audio.waveFormat.wBitsPerSample;
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetAudioFrameSize(unsigned, unsigned* bytes)
{
    if (!HasAudio()) return NotRead;
    // Worked out from channels and bits: 24-bit stereo gives 2 × 3 = 6, the packed size the audio
    // read compares with the chunk's frames.
    if (bytes) *bytes = reader_.audio.waveFormat.nChannels * ((reader_.audio.waveFormat.wBitsPerSample + 7u) / 8u);
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetAudioNumberOfChannels(unsigned, unsigned* channels)
{
    if (!HasAudio()) return NotRead;
    if (channels) *channels = reader_.audio.waveFormat.nChannels;
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetAudioNumberOfTracks(unsigned* tracks)
{
    if (!opened_) return NotRead;
    // An open file without sound is a valid answer of 0 tracks; only a closed reader fails.
    if (tracks) *tracks = HasAudio() ? 1 : 0;
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetAudioSampleRate(unsigned, unsigned* rate)
{
    // A zero scale would divide by zero. Otherwise the rate is a whole-number quotient: 192000
    // over 4 gives 48000, and any remainder is dropped.
    if (!HasAudio() || reader_.audio.header.dwScale == 0) return NotRead;
    if (rate) *rate = reader_.audio.header.dwRate / reader_.audio.header.dwScale;
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetAudioDataFormat(unsigned, unsigned* format)
{
    if (!HasAudio()) return NotRead;
    // This is the numeric WAVE format tag, 1 for plain PCM, not a four-character code.
    if (format) *format = reader_.audio.waveFormat.wFormatTag;
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetAudioDuration(unsigned, unsigned* samples)
{
    if (!HasAudio()) return NotRead;
    // The stream header counts its length in the units of its own rate and scale, so dividing by
    // the sample rate above gives seconds.
    if (samples) *samples = reader_.audio.header.dwLength;
    return Success;
}

unsigned QBMediaPlayerAVIFileReader::GetAudioEndian(unsigned, AudioEndian* endian)
{
    if (!HasAudio()) return NotRead;
    // RIFF files store PCM samples little-endian, so nothing has to be looked up.
    if (endian) *endian = AudioEndianLittle;
    return Success;
}
