// The movie reader library: plain functions over a QuickTimeReader.

#include "libs/movieio/MovieReader64.h"

#include "libs/movie/QuickTimeReader.h"
#include "libs/movieio/LibrarySupport.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

using namespace QuorbeamQuickTime64Atom;
using qbmovieio::Code;
using qbmovieio::NullHandle;

// Gives C callers a handle that joins two views of one movie file: a reader that parses the atoms
// and fetches sound and time code, and a plain file for video samples. QTVFileOpen makes the
// handle, the other functions work on it, and QTVReadFileClose destroys it. Queries look values up
// in the parsed movie and turn failures into result codes. Video and sound data go out as malloc
// copies that the caller frees, while the firmware text stays in the handle and ends with it.
struct CQuickTimeVideoReader {
    QuickTimeReader<SyncFileReader> reader;
    bool open = false;
    // Video samples go straight from the file into the caller's memory, one copy.
    FileIO samples;
    // The firmware text as a terminated copy: the atom's own bytes need not end in a zero.
    std::string firmware;
};

namespace {

// A macro rather than a function, because it must return from the exported function and __func__
// must give that function's name. The do-while makes it a single statement.
#define QB_REQUIRE_READER(h)                                     \
    do {                                                         \
        if (!(h))                                                \
            return NullHandle(__func__, "videoReader != NULL");  \
    } while (0)

// Prints the step that failed, since the callers of QTVGetMovieInfo get the same kQTVReadFailed
// for each of them.
int Fail(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    return kQTVReadFailed;
}

// Drop-frame time code back from a frame count: the exact inverse of the writer's count
// (107,892 frames an hour; two frame numbers skipped each minute but every tenth).
void DropFrameTimeCode(uint32_t count, uint32_t fps, uint8_t* h, uint8_t* m, uint8_t* s, uint8_t* f)
{
    // At 30 frames a second ten minutes hold 18000 - 18 = 17982 frames, six such blocks make the
    // 107892 of an hour, and a shortened minute holds 1798.
    const uint32_t perHour = 107892, perTen = 600 * fps - 18, perMinute = 60 * fps - 2;
    const uint32_t hours = count / perHour;
    const uint32_t rest = count % perHour;
    const uint32_t tens = rest / perTen;
    uint32_t inTen = rest % perTen;
    uint32_t minute = 0;
    // The first minute of each ten is full length; the others are shorter and start at frame
    // number 2, hence the + 2. With fps 30, count 1800 gives minute 1 and frame 2, 00:01:00;02,
    // right after 00:00:59;29. Count 17982 starts the next block and gives 00:10:00;00.
    if (inTen >= 60 * fps) {
        minute = 1 + (inTen - 60 * fps) / perMinute;
        inTen = (inTen - 60 * fps) % perMinute + 2;
    }
    *h = uint8_t(hours);
    *m = uint8_t(tens * 10 + minute);
    *s = uint8_t(inTen / fps);
    *f = uint8_t(inTen % fps);
}

// The start time code of the track the video references as 'tmcd'; a movie without one, or
// whose description has no frame rate, has a zero time code.
int ReadStartTimeCode(CQuickTimeVideoReader* h, QBQT_RTimeCodeID* out)
{
    *out = QBQT_RTimeCodeID{};
    MovieAtom& movie = h->reader.MovieAtom();
    unsigned int index = 0;
    // No time-code track is not an error: the caller gets the zeroed structure.
    if (movie.GetVideoTimeCodeTrackIndex(&index) != kOk)
        return kQTVSuccess;
    unsigned int timeScale = 0, frameDuration = 0;
    unsigned char fps = 0;
    char reel[1024] = {};
    if (movie.GetVideoTimeCodeCalculationInformation(&timeScale, &frameDuration, &fps, reel, sizeof reel) != kOk)
        return kQTVReadFailed;
    // This also keeps DropFrameTimeCode from dividing by zero.
    if (fps == 0)
        return kQTVSuccess;
    unsigned long long chunkOffset = 0, offsetInChunk = 0;
    unsigned int chunkSize = 0, sampleSize = 0;
    // The sample holds the start as a 32-bit frame count, so fewer than 4 bytes cannot be decoded.
    if (movie.GetVideoTimeCodeRetrievalInformation(&chunkOffset, &chunkSize, &offsetInChunk, &sampleSize) != kOk ||
        sampleSize < 4)
        return kQTVReadFailed;
    QuickTimeMediaSampleBuffer buffer;
    // The buffer may be decoded only after both Read and Wait have returned 0.
    if (h->reader.File().Read(buffer, static_cast<long long>(chunkOffset + offsetInChunk), 4) != 0 ||
        h->reader.File().Wait(buffer) != 0)
        return kQTVReadFailed;
    uint32_t count = 0;
    if (!buffer.ReadUInt32BE(count))
        return kQTVReadFailed;

    // Stays 0 when the track has no sample table, and the count is then converted as non-drop.
    uint32_t flags = 0;
    const SampleTableAtom* table =
        movie.tracks[index].Information() ? movie.tracks[index].Information()->SampleTable() : nullptr;
    if (table)
        table->sampleDescription.GetTimeCodeFlags(&flags);
    if (flags & 1) {
        DropFrameTimeCode(count, fps, &out->hours, &out->minutes, &out->seconds, &out->frames);
        out->flags = 1;
    } else {
        QuickTimeFile::TimeCodeFromTicks(count, fps, &out->hours, &out->minutes, &out->seconds, &out->frames);
    }
    // Allocated with malloc because a C caller releases it with free. If the allocation fails,
    // reelName stays null and the time code is still returned as a success.
    if (reel[0]) {
        out->reelName = static_cast<char*>(std::malloc(std::strlen(reel) + 1));
        if (out->reelName)
            std::strcpy(out->reelName, reel);
    }
    return kQTVSuccess;
}

// Media time of the first edit that shows media; empty edits (media time -1) are skipped.
int MediaStart(const TrackAtom* track, uint32_t* start)
{
    // A missing track is a failure, while a track without edits simply starts at 0.
    if (!track)
        return kQTVReadFailed;
    if (!track->edit) {
        *start = 0;
        return kQTVSuccess;
    }
    // An edit atom with no list, or with an empty one, is taken as a broken movie and not as a
    // start of 0.
    if (!track->edit->editList || track->edit->editList->entries.empty())
        return kQTVReadFailed;
    // The first entry with media decides and later ones are ignored: media times -1, 1001, 5000
    // give 1001.
    for (const auto& entry : track->edit->editList->entries) {
        if (entry.mediaTime == -1)
            continue;
        *start = static_cast<uint32_t>(entry.mediaTime);
        return kQTVSuccess;
    }
    *start = 0;
    // Reached when the list holds nothing but empty edits.
    return kQTVSuccess;
}

}  // namespace

extern "C" {

QTVResult QTVFileOpen(CQuickTimeVideoReader** videoReader, const char* path)
{
    if (!videoReader)
        return kQTVNullArgument;
    *videoReader = nullptr;
    // With nothrow, a failed allocation of the handle becomes a result code instead of an
    // exception passing into C code.
    auto* h = new (std::nothrow) CQuickTimeVideoReader;
    if (!h)
        return kQTVNoMemory;
    // The file is opened twice, once for the reader and once for direct video reads. If either
    // fails, the handle is deleted and the caller's pointer stays null.
    if (!path || h->reader.Open(path) != 0 || h->samples.openRead(path) != 0) {
        delete h;
        return kQTVCannotOpen;
    }
    h->open = true;
    *videoReader = h;
    return kQTVSuccess;
}

// Fills the outputs step by step, so a failure can leave the earlier ones already written. The
// values are valid as a set only when the result is kQTVSuccess.
QTVResult QTVGetMovieInfo(CQuickTimeVideoReader* h, uint32_t* width, uint32_t* height, long* timeScale,
                          long* frameDuration, uint32_t* videoCodec, uint32_t* hSpacing, uint32_t* vSpacing,
                          uint16_t* depth, uint16_t* colorMatrix, double* audioSampleRate, uint32_t* audioFormatFlags,
                          uint32_t* audioFormat, uint32_t* audioChannels, uint32_t* audioBitsPerSample,
                          QBQT_RTimeCodeID* timeCode, uint32_t* audioTrackCount)
{
    QB_REQUIRE_READER(h);
    // All pointers are required, and this check comes before the first output is written.
    if (!width || !height || !timeScale || !frameDuration || !videoCodec || !hSpacing || !vSpacing || !depth ||
        !colorMatrix || !audioSampleRate || !audioFormatFlags || !audioFormat || !audioChannels ||
        !audioBitsPerSample || !timeCode || !audioTrackCount)
        return kQTVNullArgument;
    MovieAtom& movie = h->reader.MovieAtom();

    unsigned int w = 0, hgt = 0;
    if (movie.GetFrameDimensions(&w, &hgt) != kOk)
        return Fail("Error getting frame dimension");
    *width = w;
    *height = hgt;

    unsigned short bits = 0;
    // An unknown depth does not fail the call; *depth then keeps the caller's value, so it should
    // be set beforehand.
    if (movie.GetVideoBitDepth(&bits) == kOk)
        *depth = bits;

    // The frame duration is the media duration over the sample count; a track without
    // samples has none.
    const TrackAtom* video = movie.VideoTrack();
    uint32_t samples = 0;
    // The test for zero samples must come before the division below. That is an integer division:
    // a duration of 24024 over 24 samples gives 1001, and a remainder is dropped.
    if (!video || !video->Information() || video->Information()->GetNumberOfSamples(&samples) != kOk || samples == 0)
        return Fail("Error GetVideoFrameRate");
    *timeScale = long(video->media.mediaHeader.timeScale);
    *frameDuration = long(video->media.mediaHeader.duration / samples);

    unsigned int hs = 1, vs = 1;
    if (movie.GetPixelAspectRatio(&hs, &vs) != kOk)
        return Fail("Error GetPixelAspectRatio");
    *hSpacing = hs;
    *vSpacing = vs;

    unsigned short primaries = 1, transfer = 1, matrix = 1;
    if (movie.GetColorMatrix(&primaries, &transfer, &matrix) != kOk)
        return Fail("Error GetColorMatrix");
    *colorMatrix = matrix;

    *videoCodec = 0;
    unsigned int codec = 0;
    if (movie.GetVideoCodecType(&codec) != kOk)
        return Fail("Error GetVideoCodecType");
    *videoCodec = codec;

    unsigned int tracks = 0;
    movie.GetNumAudioTracks(&tracks);
    *audioTrackCount = tracks;
    // Without sound the other audio outputs are left untouched, so callers must look at
    // audioTrackCount first. With several tracks, the values describe track 0.
    if (tracks != 0) {
        unsigned int channels = 0, rate = 0, format = 0;
        if (h->reader.GetAudioInfo(0, &channels, &rate, &format) != 0)
            return Fail("Error GetAudioInfo");
        unsigned int bytes = 0;
        if (movie.GetAudioBytesPerSample(0, &bytes) != kOk)
            return Fail("Error GetAudioSampleSize");
        unsigned short endian = 0;
        // An unreadable byte order counts as little-endian. In the flags below 'twos' gives 6
        // (big-endian 2 + signed 4) and 'sowt' gives 4, whatever the atom says; other formats get
        // 2 or 0, without the signed bit.
        const bool big = movie.GetAudioEndian(0, &endian) == kOk && endian == 2;
        *audioChannels = channels;
        *audioSampleRate = double(rate);
        *audioFormat = format;
        *audioBitsPerSample = bytes * 8;
        *audioFormatFlags = format == Code("twos") ? 6 : format == Code("sowt") ? 4 : big ? 2 : 0;
    }
    // Comes last, so a time code that cannot be read fails the call after the other outputs have
    // been filled.
    return ReadStartTimeCode(h, timeCode);
}

// The start is in units of the track's media time scale, not the movie's. A movie without video
// fails inside MediaStart.
QTVResult QTVGetVideoMediaStart(CQuickTimeVideoReader* h, uint32_t* start)
{
    QB_REQUIRE_READER(h);
    if (!start)
        return kQTVNullArgument;
    return MediaStart(h->reader.MovieAtom().VideoTrack(), start);
}

QTVResult QTVGetAudioMediaStart(CQuickTimeVideoReader* h, uint32_t* start)
{
    QB_REQUIRE_READER(h);
    if (!start)
        return kQTVNullArgument;
    MovieAtom& movie = h->reader.MovieAtom();
    unsigned int index = 0;
    // Sound tracks are numbered among themselves, so number 0 must be mapped to its place in
    // movie.tracks before indexing. Later sound tracks are not consulted.
    if (movie.MapAudioTrackIndexToGlobalTrackIndex(0, &index) != kOk)
        return kQTVReadFailed;
    return MediaStart(&movie.tracks[index], start);
}

QTVResult QTVGetVideoFrameCount(CQuickTimeVideoReader* h, uint32_t* count)
{
    QB_REQUIRE_READER(h);
    if (!count)
        return kQTVNullArgument;
    unsigned int n = 0;
    if (h->reader.MovieAtom().GetNumberOfFrames(&n) != kOk)
        return kQTVReadFailed;
    *count = n;
    return kQTVSuccess;
}

// On success the caller owns *data and must free it, even for an empty sample; on failure *data is
// null and *size is 0.
QTVResult QTVReadVideoSampleAtIndex(CQuickTimeVideoReader* h, int32_t index, uint8_t** data, uint32_t* size)
{
    QB_REQUIRE_READER(h);
    if (!data || !size)
        return kQTVNullArgument;
    *data = nullptr;
    *size = 0;
    unsigned long long offset = 0;
    unsigned int bytes = 0;
    // The sign is tested before the cast, which would turn -1 into a huge unsigned index.
    if (index < 0 ||
        h->reader.MovieAtom().GetVideoSampleRetrievalInformationFromSampleIndex(static_cast<unsigned long long>(index),
                                                                              &offset, &bytes) != kOk)
        return kQTVReadFailed;
    // The table may claim up to 4 GiB for a sample of a small file: the sample must lie inside
    // the file before any memory is taken for it.
    const int64_t fileSize = h->samples.fileSize();
    // Compares with the space left instead of adding, because offset + bytes could wrap around.
    // The offset test comes first so that the subtraction cannot wrap either: in a 1000-byte file,
    // offset 900 leaves 100, and a 200-byte sample is refused.
    if (fileSize < 0 || offset > uint64_t(fileSize) || bytes > uint64_t(fileSize) - offset)
        return kQTVReadFailed;
    // malloc(0) may return null, which would look like a lack of memory, so an empty sample takes
    // one byte.
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!copy)
        return kQTVReadFailed;
    uint64_t got = 0;
    // A short read is a failure too: the copy is freed and no partial sample is handed out.
    if (bytes && (h->samples.read(copy, bytes, &got, static_cast<int64_t>(offset)) != 0 || got != bytes)) {
        std::free(copy);
        return kQTVReadFailed;
    }
    *data = copy;
    *size = bytes;
    return kQTVSuccess;
}

// May return fewer frames than asked, for example at the end of a chunk. To go on, call again from
// firstFrame + *framesRead.
QTVResult QTVReadAudioFramesAtIndex(CQuickTimeVideoReader* h, int32_t audioTrack, int64_t firstFrame,
                                    uint32_t frameCount, uint32_t* framesRead, uint8_t** data)
{
    QB_REQUIRE_READER(h);
    if (!framesRead || !data)
        return kQTVNullArgument;
    *framesRead = 0;
    *data = nullptr;
    if (audioTrack < 0)
        return kQTVReadFailed;
    QuickTimeMediaSampleBuffer buffer;
    unsigned int frames = 0;
    if (h->reader.ReadAudioFramesAtFrameIndex(unsigned(audioTrack), firstFrame, frameCount, &frames, buffer) != 0)
        return kQTVReadFailed;
    // An empty buffer is a success with zero frames and null data, so a loop over the sound must
    // test the frame count as well as the result.
    if (buffer.Length() <= 0)
        return kQTVSuccess;
    const size_t n = size_t(buffer.Length());
    // The local buffer goes away on return, so its bytes are copied into memory that the caller
    // can free.
    auto* copy = static_cast<uint8_t*>(std::malloc(n));
    if (!copy)
        return kQTVReadFailed;
    std::memcpy(copy, buffer.Data(), n);
    *data = copy;
    *framesRead = frames;
    return kQTVSuccess;
}

int QTVReadIsSupportedZorviSource(CQuickTimeVideoReader* h)
{
    // A yes-or-no answer: a null handle is named on standard error and answered no.
    if (!h) {
        NullHandle(__func__, "videoReader != NULL");
        return 0;
    }
    bool supported = false;
    // A failed check counts as no, so the caller cannot tell it from an unsupported file.
    return h->reader.IsSupportedZorviSourceFile(&supported) == 0 && supported ? 1 : 0;
}

// Each output is optional, and an absent field gives a null pointer and length 0. The caller must
// not free these pointers, unlike the sample data: no copies are made for it here.
QTVResult QTVReadGetUserDataFields(CQuickTimeVideoReader* h, char** firmware, uint8_t** cameraID,
                                   uint32_t* cameraIDLength, uint32_t* firstSettingsWord, uint8_t** lens,
                                   uint32_t* lensLength, uint32_t** settings, uint32_t* settingsLength,
                                   char** fieldOfView, uint32_t* fieldOfViewLength)
{
    QB_REQUIRE_READER(h);
    MovieAtom& movie = h->reader.MovieAtom();
    if (firmware) {
        char* text = nullptr;
        movie.GetFirmwareVersion(&text);
        *firmware = nullptr;
        if (text) {
            // Replaces the text of the previous call, so an earlier firmware pointer is no longer
            // valid after asking again or after closing.
            h->firmware.assign(text);
            *firmware = h->firmware.data();
        }
    }
    unsigned char* bytes = nullptr;
    unsigned int count = 0;
    movie.GetCameraID(&bytes, &count);
    if (cameraID)
        *cameraID = bytes;
    if (cameraIDLength)
        *cameraIDLength = bytes ? count : 0;

    unsigned int* words = nullptr;
    // Reset before each query, because the variable is shared and could otherwise carry the
    // previous field's length.
    count = 0;
    movie.GetCameraSettings(&words, &count);
    if (settings)
        *settings = words;
    if (settingsLength)
        *settingsLength = words ? count : 0;
    // The count is in bytes, so 4 means one full word. With less, *firstSettingsWord keeps the
    // caller's value.
    if (firstSettingsWord && words && count >= 4)
        *firstSettingsWord = words[0];

    bytes = nullptr;
    count = 0;
    movie.GetCameraLens(&bytes, &count);
    if (lens)
        *lens = bytes;
    if (lensLength)
        *lensLength = bytes ? count : 0;

    bytes = nullptr;
    count = 0;
    movie.GetCameraFOV(&bytes, &count);
    if (fieldOfView)
        *fieldOfView = reinterpret_cast<char*>(bytes);
    if (fieldOfViewLength)
        *fieldOfViewLength = bytes ? count : 0;
    return kQTVSuccess;
}

// Ends the handle and the firmware text inside it; samples, sound and reel names from malloc stay
// valid until the caller frees them. A null handle is reported as an error, not ignored.
QTVResult QTVReadFileClose(CQuickTimeVideoReader* h)
{
    QB_REQUIRE_READER(h);
    delete h;
    return kQTVSuccess;
}

}  // extern "C"
