/*
 * Writes a QuickTime movie in one pass: a fixed prefix, then media data as it arrives, then the
 * 'moov' atom that indexes it. Create comes first, then the Prepare calls that make the tracks,
 * then the sample writes, and Close or Abandon ends the file. A sample write appends its bytes
 * through WriteMedia and records their offset in movie, so the tables grow in memory and reach the
 * file only at Close. Flags such as created_, videoPrepared_ and closed_ enforce this order, and
 * failure_ keeps the first recorded failure so that Close withholds the index.
 */
#pragma once
// The members of BasicQuickTimeWriter, for the .cpp files that instantiate it: the library
// with SyncFileWriter (QuickTimeWriter.cpp) and tests with their own file writers. Include it
// from .cpp files only.

#include "libs/movie/QuickTimeWriter.h"

#include <algorithm>
#include <climits>
#include <new>

using namespace QuorbeamQuickTime64Atom;

template <class Writer>
int BasicQuickTimeWriter<Writer>::WriteAt(FileBuffer& buffer, long long position, unsigned long size)
{
    // Waits for the write before returning, because Create and CloseSteps pass local buffers that
    // are gone once they return. A write that did not start is not waited for.
    int r = file.Write(buffer, position, size);
    if (r == 0)
        r = file.Wait(buffer);
    return r;
}

template <class Writer>
int BasicQuickTimeWriter<Writer>::Create(const char* path)
{
    // One writer makes one file: no method here resets created_, not even Close or Abandon.
    if (created_)
        return kWriterLayer;
    int r = file.Create(path);
    if (r != 0)
        return r | kWriterLayer;

    FileBuffer buffer(allocator_);
    if (buffer.Alloc(kPrefixSize, nullptr) != 0)
        return kNoMemory | kWriterLayer;
    FtypAtom ftyp;
    ftyp.majorBrand = FourCC("qt  ");
    ftyp.minorVersion = 1;
    ftyp.compatibleBrands[0] = FourCC("qt  ");
    // The 'wide' atom is 8 spare bytes right before the 'mdat' header. When the media outgrows a
    // 32-bit size, CloseSteps puts one 16-byte header over both, so no media byte moves and the
    // recorded offsets stay true.
    WideAtom wide;
    MdatAtomPrefix mdat;
    // The real size is known only at the end; CloseSteps writes it over this one.
    mdat.size = kMdatPlaceholder;
    if ((r = ftyp.Write(buffer)) != kOk || (r = wide.Write(buffer)) != kOk || (r = mdat.Write(buffer)) != kOk)
        return r | kWriterLayer;
    // Writing the atoms moved the cursor to the end of the buffer; it goes back so that the whole
    // prefix is written.
    buffer.SetCursor(0);
    if ((r = WriteAt(buffer, 0, kPrefixSize)) != 0)
        return r | kWriterLayer;
    // Set last: until the prefix is in the file, the Prepare and sample methods refuse to run.
    created_ = true;
    return 0;
}

template <class Writer>
int BasicQuickTimeWriter<Writer>::PrepareWriterForVideo(uint32_t width, uint32_t height, uint32_t frameDuration,
                                                         uint32_t timeScale, uint32_t hSpacing, uint32_t vSpacing,
                                                         uint16_t depth, uint32_t dataFormat, uint32_t vendor,
                                                         uint16_t version, const char* compressorName)
{
    if (!created_ || videoPrepared_)
        return kWriterLayer;
    int r = movie.CreateVideoTrack(width, height, hSpacing, vSpacing, depth, dataFormat, vendor, version,
                                   compressorName);
    if (r != kOk)
        return r | kWriterLayer;
    // Kept for CloseSteps, which sets the frame rate and finishes the time-code track with them.
    frameDuration_ = frameDuration;
    timeScale_ = timeScale;
    videoPrepared_ = true;
    return 0;
}

template <class Writer>
int BasicQuickTimeWriter<Writer>::PrepareWriterForAudio(uint32_t trackCount, uint32_t numChannels,
                                                         uint32_t bytesPerSample, uint16_t bitsPerSample,
                                                         uint32_t sampleRate,
                                                         SoundSampleDescription::SupportedCodecFormats format,
                                                         SoundSampleDescription::Endian endian)
{
    if (!created_ || audioPrepared_)
        return kWriterLayer;
    // All tracks get the same format; WriteAudioFrames later picks one by its index, counted from
    // 0.
    for (uint32_t i = 0; i < trackCount; ++i) {
        int r = movie.CreateAudioTrack(uint16_t(numChannels), bytesPerSample, bitsPerSample, sampleRate, format,
                                       endian, nullptr);
        if (r != kOk)
            return r | kWriterLayer;
    }
    audioPrepared_ = true;
    return 0;
}

template <class Writer>
int BasicQuickTimeWriter<Writer>::PrepareWriterForVideoTimeCode(uint32_t timeScale, uint32_t frameDuration,
                                                                 uint8_t numberOfFrames, float width, float height,
                                                                 float verticalOffset)
{
    // Needs the video track first, because CloseSteps takes the time code's duration from the
    // video and its time scale from timeScale_.
    if (!created_ || !videoPrepared_ || timeCodeTrackPrepared_)
        return kWriterLayer;
    int r = movie.CreateVideoTimeCodeTrack(timeScale, frameDuration, numberOfFrames, width, height, verticalOffset);
    if (r != kOk)
        return r | kWriterLayer;
    timeCodeTrackPrepared_ = true;
    return 0;
}

// Appends what lies between the buffer's cursor and its end, and gives the file position it went
// to. The position is read before the write, since the write moves it. This does not wait for
// completion: WriteVideoSample and WriteAudioFrames do so afterwards with file.Wait.
template <class Writer>
int BasicQuickTimeWriter<Writer>::WriteMedia(QuickTimeMediaSampleBuffer& data, long long* offset)
{
    *offset = file.GetFilePos();
    if (*offset < 0)
        return 2 | kWriterLayer;
    // file.Write takes an unsigned long, which has 32 bits on Windows, so a larger count is
    // refused rather than cut by the cast.
    const int64_t bytes = data.Remaining();
    if (bytes < 0 || uint64_t(bytes) > ULONG_MAX)
        return 4 | kWriterLayer;
    int r = file.Write(data, static_cast<unsigned long>(bytes));
    if (r != 0) {
        // The file may hold part of the data now: nothing written later makes it whole.
        if (!failure_)
            failure_ = r;
        return r | kWriterLayer;
    }
    return 0;
}

// Appends one video sample and records it as a chunk of its own. The caller has to keep the buffer
// until the write is complete, as WriteVideoSample does by waiting.
template <class Writer>
int BasicQuickTimeWriter<Writer>::WriteVideoSampleAsync(QuickTimeMediaSampleBuffer& sample, uint32_t duration)
{
    if (!created_ || !videoPrepared_ || (duration == 0 && defaultVideoSampleDuration == 0) || closed_)
        return kWriterLayer;
    // Sample sizes are 32-bit in the sample table.
    if (sample.Remaining() < 0 || uint64_t(sample.Remaining()) > UINT32_MAX)
        return kBadArgument | kWriterLayer;
    long long offset = 0;
    int r = WriteMedia(sample, &offset);
    if (r != 0)
        return r;
    // Taken after the write, so this counts on file.Write leaving the buffer's cursor in place.
    unsigned int size = static_cast<unsigned int>(sample.Remaining());
    // A nonzero default wins over the argument: with a default of 100, a duration of 200 is
    // recorded as 100.
    const uint32_t d = defaultVideoSampleDuration ? defaultVideoSampleDuration : duration;
    r = movie.SetVideoChunkRetrievalInformation(static_cast<unsigned long long>(offset), 1, &size, d);
    // The bytes are in the file but no table points to them, so failure_ makes Close leave out the
    // 'moov'.
    if (r != kOk) {
        if (!failure_)
            failure_ = r;
        return r | kTableLayer;
    }
    // Once timing is in use, the sync, offset and duration lists have one element per recorded
    // sample. FinishVideoTiming walks them with a shared index and needs their lengths equal.
    if (videoTimingGiven_) {
        videoSync_.push_back(1);
        videoDisplayOffsets_.push_back(0);
    }
    videoDurations_.push_back(d);
    return 0;
}

template <class Writer>
int BasicQuickTimeWriter<Writer>::WriteVideoSample(QuickTimeMediaSampleBuffer& sample, uint32_t duration)
{
    int r = WriteVideoSampleAsync(sample, duration);
    if (r != 0)
        return r;
    r = file.Wait(sample);
    return r ? (r | kWriterLayer) : 0;
}

template <class Writer>
int BasicQuickTimeWriter<Writer>::WriteVideoSample(QuickTimeMediaSampleBuffer& sample, uint32_t duration, bool sync,
                                                   int32_t displayOffset)
{
    // The first call with timing fills in the past: after 3 plain samples both lists get 3 default
    // elements, and the write below adds the fourth.
    if (!videoTimingGiven_) {
        // Samples written before kept the defaults: sync, no offset.
        videoSync_.assign(videoDurations_.size(), 1);
        videoDisplayOffsets_.assign(videoDurations_.size(), 0);
        videoTimingGiven_ = true;
    }
    int r = WriteVideoSample(sample, duration);
    if (r != 0)
        return r;
    // The plain overload has just pushed the defaults for this sample; they are replaced here.
    videoSync_.back() = sync ? 1 : 0;
    videoDisplayOffsets_.back() = displayOffset;
    return 0;
}

template <class Writer>
int BasicQuickTimeWriter<Writer>::WriteAudioFramesAsync(QuickTimeMediaSampleBuffer& frames, int audioIndex,
                                                         uint32_t frameCount)
{
    if (!created_ || !audioPrepared_ || closed_)
        return kWriterLayer;
    unsigned int frameSize = 0;
    // The index is checked for a negative value before the cast to unsigned, which would turn -1
    // into a huge index.
    if (audioIndex < 0 || movie.GetAudioFrameSize(unsigned(audioIndex), &frameSize) != kOk)
        return kAbsent | kTableLayer;
    // A chunk of no frames would be a run of empty samples: there is nothing to record.
    if (frameCount == 0 && frames.Remaining() == 0)
        return 0;
    // The buffer must hold exactly frameCount whole frames: with 6-byte frames, 1000 frames need
    // 6000 bytes. The product is taken in 64 bits so that it cannot wrap.
    if (frames.Remaining() < 0 || uint64_t(frames.Remaining()) != uint64_t(frameCount) * frameSize)
        return kBadArgument;
    long long offset = 0;
    int r = WriteMedia(frames, &offset);
    if (r != 0)
        return r;
    r = movie.SetAudioFramesChunkRetrievalInformation(audioIndex, static_cast<unsigned long long>(offset),
                                                      frameCount);
    if (r != kOk) {
        if (!failure_)
            failure_ = r;
        return r | kTableLayer;
    }
    return 0;
}

template <class Writer>
int BasicQuickTimeWriter<Writer>::WriteAudioFrames(QuickTimeMediaSampleBuffer& frames, int audioIndex,
                                                    uint32_t frameCount)
{
    int r = WriteAudioFramesAsync(frames, audioIndex, frameCount);
    if (r != 0)
        return r;
    r = file.Wait(frames);
    return r ? (r | kWriterLayer) : 0;
}

// Writes the start time code as a single 4-byte sample and copies its reel name and drop-frame
// flag to the track. It succeeds once per file; timeCodeWritten_ is set only after each step has
// worked.
template <class Writer>
int BasicQuickTimeWriter<Writer>::WriteVideoTimeCode(QuickTime64TimeCodeRecord* record)
{
    if (!created_ || !timeCodeTrackPrepared_ || timeCodeWritten_ || closed_)
        return kWriterLayer;
    if (!record)
        return kShortData;
    unsigned char framesPerSecond = 0;
    int r = movie.GetVideoTimeCodeCalculationInformation(nullptr, nullptr, &framesPerSecond, nullptr, 0);
    if (r != kOk)
        return r | kWriterLayer;
    // The sample holds a frame count, not hours and minutes, so the record is converted with the
    // track's frames per second.
    uint32_t ticks = 0;
    r = TicksFromTimeCode(record->hours, record->minutes, record->seconds, record->frames, record->flags,
                          framesPerSecond, &ticks);
    if (r != 0)
        return r | kWriterLayer;

    QuickTimeMediaSampleBuffer sample;
    if (sample.Alloc(4, nullptr) != 0 || !sample.WriteUInt32BE(ticks))
        return kShortData | kWriterLayer;
    sample.SetCursor(0);
    long long offset = 0;
    r = WriteMedia(sample, &offset);
    if (r != 0)
        return r;
    r = movie.SetVideoTimeCodeChunkRetrievalInformation(static_cast<unsigned long long>(offset), 4);
    if (r != kOk)
        return r | kTableLayer;
    r = movie.SetVideoTimeCodeReelName(record->ReelName());
    if (r != kOk)
        return r | kTableLayer;
    if (record->flags & 1)
        movie.SetVideoTimeCodeDropFrameTimeCode();
    else
        movie.ClearVideoTimeCodeDropFrameTimeCode();
    timeCodeWritten_ = true;
    return 0;
}

// Sync samples, display offsets and the edit's start for a stream with reordered frames.
template <class Writer>
int BasicQuickTimeWriter<Writer>::FinishVideoTiming()
{
    // Without explicit timing there is nothing to add: each sample is a sync sample shown at its
    // decode time.
    if (!videoTimingGiven_ || videoSync_.empty())
        return kOk;
    TrackAtom* video = movie.VideoTrack();
    SampleTableAtom* table = video && video->Information() ? video->Information()->SampleTable() : nullptr;
    if (!table)
        return kAbsent;

    // A track without a sync table has sync samples only, so the table is made just when some
    // sample is not one. Its sample numbers start at 1: flags 1, 0, 0, 1 give entries 1 and 4.
    if (std::find(videoSync_.begin(), videoSync_.end(), 0) != videoSync_.end()) {
        auto* stss = new (std::nothrow) SyncSampleAtom;
        if (!stss)
            return kNoMemory;
        table->syncSample.reset(stss);
        for (size_t i = 0; i < videoSync_.size(); ++i)
            if (videoSync_[i])
                stss->samples.insert(uint32_t(i + 1));
        stss->numberOfEntries = uint32_t(stss->samples.size());
    }

    const bool anyOffset = std::any_of(videoDisplayOffsets_.begin(), videoDisplayOffsets_.end(),
                                       [](int32_t o) { return o != 0; });
    if (anyOffset) {
        // Runs of equal offsets; version 1 when an offset is negative.
        std::vector<std::pair<uint32_t, int32_t>> runs;
        for (int32_t o : videoDisplayOffsets_) {
            if (!runs.empty() && runs.back().second == o)
                ++runs.back().first;
            else
                runs.emplace_back(1, o);
        }
        const bool negative = std::any_of(videoDisplayOffsets_.begin(), videoDisplayOffsets_.end(),
                                          [](int32_t o) { return o < 0; });
        UnparsedAtom ctts;
        ctts.type = FourCC("ctts");
        // Version and flags take 4 bytes, the run count 4 and each run 8. Offsets 200, 200, 0 make
        // the runs (2, 200) and (1, 0), so the payload is 24 bytes and the atom 32.
        ctts.payloadLength = 8 + 8 * uint64_t(runs.size());
        ctts.payload.reset(new (std::nothrow) uint8_t[ctts.payloadLength]);
        if (!ctts.payload)
            return kNoMemory;
        FileBuffer bytes;
        if (bytes.Alloc(ctts.payloadLength, ctts.payload.get()) != 0 || !bytes.WriteUInt32BE(negative ? 0x01000000u : 0) ||
            !bytes.WriteUInt32BE(uint32_t(runs.size())))
            return kNoRoom;
        for (const auto& [count, offset] : runs)
            if (!bytes.WriteUInt32BE(count) || !bytes.WriteUInt32BE(uint32_t(offset)))
                return kNoRoom;
        ctts.size = 8 + ctts.payloadLength;
        table->kept[ctts.type] = std::move(ctts);
    }

    // The edit starts where the first displayed frame does.
    int64_t decodeTime = 0, firstDisplay = INT64_MAX;
    // Takes the smallest decode time plus offset. With durations of 100 and offsets 100, 200, 0
    // the samples show at 100, 300 and 200, so the edit starts at 100 and playback has no gap in
    // front.
    for (size_t i = 0; i < videoDisplayOffsets_.size(); ++i) {
        firstDisplay = std::min(firstDisplay, decodeTime + videoDisplayOffsets_[i]);
        decodeTime += videoDurations_[i];
    }
    if (firstDisplay > 0 && firstDisplay <= INT32_MAX && video->edit && video->edit->editList &&
        !video->edit->editList->entries.empty())
        video->edit->editList->entries.front().mediaTime = firstDisplay;
    return kOk;
}

template <class Writer>
int BasicQuickTimeWriter<Writer>::CloseSteps(long long end, int* atomFailure)
{
    // The 'mdat' size: 8 bytes at 40, or 16 bytes over 'wide' when it needs 64 bits.
    FileBuffer header(allocator_);
    MdatAtomPrefix mdat;
    // The size runs from the header's own start to the end of the media. With end at 1040 it is
    // 1000, written at 40. With end at 5000000040 the 5000000000 does not fit in 32 bits, so
    // 5000000008 is written from 32 on.
    const uint64_t small = uint64_t(end) - 40;
    const bool large = (small >> 32) != 0;
    mdat.size = large ? uint64_t(end) - 32 : small;
    const unsigned long headerBytes = large ? 16 : 8;
    if (header.Alloc(headerBytes, nullptr) != 0)
        return kNoMemory;
    int r = mdat.Write(header);
    // atomFailure is set for errors from building atoms but not for file or memory errors, so that
    // Close can still report it if closing the file fails too.
    if (r != kOk)
        return *atomFailure = r;
    header.SetCursor(0);
    if ((r = WriteAt(header, large ? 32 : 40, headerBytes)) != 0)
        return r;

    if (videoPrepared_) {
        if ((r = movie.SetVideoFrameRate(frameDuration_, timeScale_)) != kOk ||
            (r = FinishVideoTiming()) != kOk)
            return *atomFailure = r;
    }
    if (audioPrepared_ && (r = movie.FinalizeAudio()) != kOk)
        return *atomFailure = r;
    // Runs after the video's rate and timing are set, because the time-code track takes over the
    // video's duration.
    if (timeCodeTrackPrepared_) {
        unsigned int duration = 0;
        if ((r = movie.GetVideoDuration(&duration)) != kOk ||
            (r = movie.FinalizeVideoTimeCode(timeScale_, duration)) != kOk)
            return *atomFailure = r;
    }

    // Asked for only now, since the steps above add tables and change the size.
    const uint64_t moovSize = movie.Size();
    // The movie atom is written from one buffer sized in 32 bits: a larger one is refused.
    if (moovSize > UINT32_MAX)
        return *atomFailure = kNoRoom;
    FileBuffer moov(allocator_);
    if (moov.Alloc(moovSize, nullptr) != 0)
        return kNoMemory;
    if ((r = movie.Write(moov)) != kOk)
        return *atomFailure = r;
    // Size() and Write() must agree to the byte, or the atom's stated length would be wrong for a
    // reader.
    if (moov.Cursor() != int64_t(moovSize))
        return *atomFailure = kNoRoom;
    moov.SetCursor(0);
    return WriteAt(moov, end, static_cast<unsigned long>(moovSize));
}

template <class Writer>
int BasicQuickTimeWriter<Writer>::Close()
{
    if (!created_)
        return 0;
    if (closed_)
        return kWriterLayer;
    // Set before the work, so a Close that fails is not run again: a second call returns
    // kWriterLayer.
    closed_ = true;
    // Both the end of the 'mdat' and the place of the 'moov', so it is read before CloseSteps
    // rewrites the header.
    const long long end = file.GetFilePos();
    int result = 0;
    int atomFailure = 0;
    if (end < kPrefixSize) {
        result = 2;
    } else if (failure_) {
        // Media data went missing: the file keeps its placeholder 'mdat' size and gets no
        // 'moov', so it cannot pass for a whole movie.
        result = failure_;
    } else {
        result = CloseSteps(end, &atomFailure);
    }
    // If closing the file fails, this replaces the result, and only an atom failure is kept beside
    // it.
    if (file.Close() != 0)
        return kWriterLayer | atomFailure;
    return result ? (result | kWriterLayer) : 0;
}

// Ends the file without a final 'mdat' size or 'moov'. Later sample writes and Close are refused
// through closed_.
template <class Writer>
int BasicQuickTimeWriter<Writer>::Abandon()
{
    if (created_ && !closed_) {
        closed_ = true;
        file.Close();
    }
    return 0;
}
