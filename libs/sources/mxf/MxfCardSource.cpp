/*
 * Turns a card clip's description and MXF files into a movie of sample references, then reads that
 * movie back as video and audio frames for a conversion. The description is cached first and fills
 * the clip's fields; opening then has a subclass walk the files, and that walk appends through
 * addSegment and addSoundFile, or an earlier reference movie is taken instead. A run needs
 * initParameters, then InitializeMovie, then repeated StartNextDecode and audioStep calls, which
 * share the sample position, the audio position and the open file handles until releaseReading
 * closes them.
 */
#include "libs/sources/mxf/MxfCardSource.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "libs/runtime/PipeMessage.h"
#include "libs/runtime/audioFrame.h"
#include "libs/sources/mxf/MxfDemuxParser.h"
#include "libs/sources/mxf/MxfReferenceMovie.h"
#include "libs/common/ConversionParameterKeys.h"

namespace qb::sources {

namespace fs = std::filesystem;
namespace keys = qb::transcode;
using namespace qb::runtime;

namespace {

// A missing key and a value that gives no integer both come back empty, so callers can keep their
// current value or supply a default with value_or.
std::optional<std::int64_t> intAt(const qb::Value& d, const char* key) {
    const qb::Value* v = d.find(key);
    return v ? v->toInt64() : std::nullopt;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a signed char holds for non-ASCII bytes.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// Writes the high byte first whatever the host's byte order: 0x1234 becomes 0x12, 0x34. The caller
// must have sized the buffer to hold both bytes.
void putBE16(qb::Data& d, std::size_t at, std::uint16_t v) {
    d[at] = std::uint8_t(v >> 8), d[at + 1] = std::uint8_t(v);
}
void putBE32(qb::Data& d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

}  // namespace

// True means stop: the status callback returns true to go on, so its answer is inverted. Without a
// callback nothing is cancelled.
bool StatusCancel::poll() {
    if (!status_) return false;
    const auto now = std::chrono::steady_clock::now();
    // Parsers may poll in a tight loop, so calls within 100 ms of the last question answer "go on"
    // without asking the callback.
    if (now - asked_ < std::chrono::milliseconds(100)) return false;
    asked_ = now;
    return !status_(fraction_);
}

MxfCardSource::MxfCardSource() = default;

MxfCardSource::~MxfCardSource() { releaseReading(); }

qb::Value MxfCardSource::descriptionOf(const fs::path& path) const {
    return descriptionOfUsingReelName(path, reelNameForPath(path).value_or(""));
}

// Fills the cache on first use, then copies the description's values into the mutable fields on
// each call, which is why a const method can set up the reader. A key missing from the description
// leaves its field as it was.
qb::Value MxfCardSource::descriptionOfUsingReelName(const fs::path& path, const std::string& reel) const {
    // Only a non-null description counts as cached, so a null result is asked for again on the
    // next call.
    if (movieDescription_.isNull()) {
        movieDescription_ = mutableDescriptionFor(path, reel);
        if (const qb::Value* files = movieDescription_.find(keys::kSourceFilePath); files && files->array() &&
                                                                                   !files->array()->empty())
            if (const std::string* t = files->array()->front().text()) sourceFileName_ = *t;
        if (const qb::Value* m = movieDescription_.find(keys::kClipMetadata)) metadata_ = *m;
    }
    const qb::Value& d = movieDescription_;
    if (auto v = intAt(d, keys::kClipFrameCount)) framesInMovie_ = std::uint32_t(*v);
    if (auto v = intAt(d, keys::kClipFrameDuration)) frameTemplate_.frameDuration = std::uint32_t(*v);
    if (auto v = intAt(d, keys::kClipTimescale)) frameTemplate_.timeScale = std::uint32_t(*v);
    if (auto v = intAt(d, keys::kTrackWidth)) trackWidth_ = std::uint32_t(*v);
    if (auto v = intAt(d, keys::kRDCFrameHeight)) frameTemplate_.height = std::uint32_t(*v);
    if (auto v = intAt(d, keys::kRDCFrameWidth)) frameTemplate_.width = std::uint32_t(*v);
    if (auto v = intAt(d, keys::kClipDataFormat)) videoFourCC_ = FourCC(*v);
    if (auto v = intAt(d, keys::kSourceClipInterlace)) frameTemplate_.interlaceMode = std::uint8_t(*v);
    if (auto v = intAt(d, keys::kAudioTrackCount)) trackCount_ = std::uint32_t(*v);
    // The audio fields are read only when the clip has tracks; otherwise they keep their earlier
    // values. The channel count is the exception to keeping: when its key is missing it becomes 1.
    if (trackCount_) {
        if (auto v = intAt(d, keys::kAudioFormat)) audioFormat_ = FourCC(*v);
        if (auto v = intAt(d, keys::kAudioFlags)) audioFlags_ = std::uint32_t(*v);
        if (const qb::Value* r = d.find(keys::kAudioSampleRate)) audioRate_ = r->toDouble().value_or(audioRate_);
        if (auto v = intAt(d, keys::kAudioBitDepth)) audioBitDepth_ = std::uint32_t(*v);
        audioChannels_ = std::uint32_t(intAt(d, keys::kAudioChannelCount).value_or(1));
        sourceLpcm_ = audioFormat_ == fourCC("lpcm");
    }
    const qb::Dictionary* dict = d.dictionary();
    // An empty dictionary is reported as null, and OpenQuickTimeFile takes null as a clip that
    // cannot be opened.
    if (!dict || dict->empty()) return qb::Value();
    return d;
}

// Copies the description and clip fields but none of the run's state: positions, sound cursors and
// open FILE handles stay with their owner, since two sources holding one handle would both close
// it.
void MxfCardSource::copyCardStateFrom(const MxfCardSource& o) {
    movieDescription_ = o.movieDescription_;
    sourceFileName_ = o.sourceFileName_;
    metadata_ = o.metadata_;
    framesInMovie_ = o.framesInMovie_;
    frameTemplate_ = o.frameTemplate_;
    trackWidth_ = o.trackWidth_, hSpacing_ = o.hSpacing_, vSpacing_ = o.vSpacing_;
    videoFourCC_ = o.videoFourCC_;
    trackCount_ = o.trackCount_, audioBitDepth_ = o.audioBitDepth_, audioChannels_ = o.audioChannels_;
    audioFlags_ = o.audioFlags_, audioFormat_ = o.audioFormat_, audioRate_ = o.audioRate_;
    sourceLpcm_ = o.sourceLpcm_;
    // The movie is duplicated, not shared, so either source can drop or replace its own. When the
    // other source has no movie, this one keeps what it has.
    if (o.movie_) movie_ = std::make_unique<MxfCardMovie>(*o.movie_);
}

// An empty path or the current name in any letter case keeps the open movie. Another name drops
// it, and the next OpenQuickTimeFile has to assemble again.
void MxfCardSource::SetQuickTimeFileName(const fs::path& path) {
    if (movie_ && (path.empty() || sameIgnoringCase(path.string(), sourceFileName_))) return;
    movie_.reset();
    descriptionOf(path);
}

// An already open movie is reused for an empty path or the same name. Otherwise the description
// must be loaded before the movie is created, because the movie's time scale, frame size and sound
// layout are copied from the fields it fills.
bool MxfCardSource::OpenQuickTimeFile(const fs::path& path, const std::function<bool(float)>& status) {
    if (movie_ && !sourceFileName_.empty() && (path.empty() || sameIgnoringCase(path.string(), sourceFileName_)))
        return true;
    movie_.reset();
    if (descriptionOf(path).isNull()) return false;
    movie_ = std::make_unique<MxfCardMovie>();
    movie_->timeScale = frameTemplate_.timeScale;
    movie_->frameDuration = frameTemplate_.frameDuration;
    movie_->width = frameTemplate_.width;
    movie_->height = frameTemplate_.height;
    movie_->trackWidth = trackWidth_;
    // The lower bound of 1 keeps the sample size from becoming zero when depth or channel count is
    // missing. 16 bits and one channel give 2 * 1 = 2 bytes; 24 bits give 3.
    movie_->bytesPerSoundSample = std::max(1u, audioBitDepth_ / 8) * std::max(1u, audioChannels_);
    movie_->soundRate = audioRate_;
    // A movie without any picture counts as a failure even if sound was found, and the partly
    // built movie is dropped so that isModified does not report it.
    if (!assembleSegments(path, status) || movie_->video.empty()) {
        movie_.reset();
        return false;
    }
    // Tracks without a block are not tracks of the movie.
    while (!movie_->sound.empty() && movie_->sound.back().empty()) movie_->sound.pop_back();
    // Only empty tracks at the end were removed; one in the middle stays, so the numbers of later
    // tracks do not shift. Block counts of 5, 0, 3, 0 leave three tracks.
    trackCount_ = std::uint32_t(movie_->sound.size());
    if (videoFourCC_ == 0) videoFourCC_ = movie_->videoFourCC;
    return true;
}

std::optional<qb::Data> MxfCardSource::referenceMovieData() const {
    if (!movie_) return std::nullopt;
    qb::Data data = writeMxfReferenceMovie(*movie_, imageDescription());
    if (data.empty()) return std::nullopt;
    return data;
}

// The new movie replaces the current one only after it has parsed, so refused data leaves the old
// movie in place.
bool MxfCardSource::setQuickTimeMovie(const qb::Data& movieData, const fs::path& path) {
    descriptionOf(path);
    std::string error;
    std::optional<MxfCardMovie> movie = readMxfReferenceMovie(movieData, &error);
    if (!movie) {
        std::fprintf(stderr, "MxfCardSource: the movie given for %s is refused: %s\n", path.c_str(), error.c_str());
        return false;
    }
    movie_ = std::make_unique<MxfCardMovie>(std::move(*movie));
    // The description was loaded just above, so this compares its track count with the movie's.
    // The movie wins, because audioStep indexes the movie's own track lists.
    if (movie_->sound.size() != trackCount_) {
        std::fprintf(stderr, "Mismatch XMl file has %u audio tracks reference movie has %zu\n", trackCount_,
                     movie_->sound.size());
        trackCount_ = std::uint32_t(movie_->sound.size());
    }
    if (videoFourCC_ == 0) videoFourCC_ = movie_->videoFourCC;
    for (const fs::path& file : movie_->files) {
        std::error_code ec;
        // One missing file is enough to mark the source, so the search stops there. The movie is
        // still accepted and the call still returns true.
        if (!fs::is_regular_file(file, ec)) {
            std::fprintf(stderr, "MxfCardSource: %s of the movie given for %s is missing\n", file.c_str(), path.c_str());
            markDamagedOrOffLine();
            break;
        }
    }
    return true;
}

// Works on the movie being assembled, whose sound lists must already have one entry per track, as
// blocks for other tracks are dropped. Any parser result of zero or less ends the loop, and the
// units gathered until then are kept.
bool MxfCardSource::addSegment(MxfDemuxParser& parser, const fs::path& file, bool indexRoute,
                               const std::function<bool()>& progress) {
    MxfCardMovie& m = *movie_;
    const qb::Value& vp = parser.videoParameters();
    // The divisor is held at 1 or more because each display time is divided by it.
    const std::int64_t divisor = std::max<std::int64_t>(1, intAt(vp, keys::kMXFEditRateDivisor).value_or(1));
    m.fields = std::uint8_t(intAt(vp, keys::kQTFields).value_or(m.fields));
    m.fieldDetail = std::uint8_t(intAt(vp, keys::kQTDetail).value_or(m.fieldDetail));
    // The codec found in the file overrides the one from the description, both in the movie and in
    // the source.
    if (auto c = intAt(vp, keys::kSourceCodecFourCC)) m.videoFourCC = FourCC(*c), videoFourCC_ = FourCC(*c);
    // The index is taken before the file is appended, so it is the position this file will have in
    // the list that samples refer to.
    const std::uint32_t fileIndex = std::uint32_t(m.files.size());
    m.files.push_back(file);
    // The sizes before this segment serve two ends: they mark where its picture count starts, and
    // where to cut back to if the user gives up.
    const std::size_t videoBefore = m.video.size();
    std::vector<std::size_t> soundBefore;
    for (const auto& t : m.sound) soundBefore.push_back(t.size());
    bool reportedStray = false;

    auto addVideo = [&](const MxfUnit& u) {
        const std::int64_t added = std::int64_t(m.video.size() - videoBefore);
        // The offset is the display time minus the decode time, both counted from the segment's
        // start. With a frame duration of 1001, the third picture (added = 2) shown at 3003 gets
        // 3003 - 2002 = 1001; a picture shown earlier than its decode position gets a negative
        // offset.
        m.video.push_back({fileIndex, u.fileOffset, std::uint32_t(u.size),
                           u.displayTime / divisor - std::int64_t(m.frameDuration) * added, !videoIsSync()});
    };
    bool goOn = true;
    // The index route takes pictures only; sound blocks are added solely by the pushing route
    // below.
    if (indexRoute) {
        while (goOn && parser.nextEditUnit() > 0) {
            addVideo(*parser.takeVideo());
            goOn = progress();
        }
    } else {
        while (goOn && parser.pushPipe() > 0) {
            if (parser.videoThere()) {
                addVideo(*parser.takeVideo());
                goOn = progress();
            } else if (parser.audioThere()) {
                const MxfUnit u = *parser.takeAudio();
                // A block of a stream this clip has no track for is dropped, not the rest.
                if (u.audioTrack < 1 || std::size_t(u.audioTrack) > m.sound.size()) {
                    // Reported once per segment, since a stray stream would otherwise print a line
                    // for each of its blocks.
                    if (!reportedStray)
                        std::fprintf(stderr, "MxfCardSource: %s has sound track %d beyond the clip's %zu tracks\n",
                                     file.c_str(), u.audioTrack, m.sound.size());
                    reportedStray = true;
                    continue;
                }
                // Parser tracks count from 1 and the lists from 0. The block's length is stored in
                // samples, not bytes: 3840 bytes at 16 bits are 1920 samples.
                m.sound[u.audioTrack - 1].push_back(
                    {fileIndex, u.fileOffset, std::uint32_t(u.size) / std::max(1u, audioBitDepth_ / 8)});
                goOn = progress();
            }
        }
    }
    // Giving up removes this segment's pictures and sound together, so the two stay in step and
    // earlier segments remain complete.
    if (!goOn) {
        m.video.resize(videoBefore);
        for (std::size_t i = 0; i < soundBefore.size(); ++i) m.sound[i].resize(soundBefore[i]);
        return false;
    }
    return true;
}

// Here the track counts from 0, and a track the movie lacks is refused before the file is listed.
// Every sound unit goes to that track, whatever track number the parser gives it, while pictures
// are taken and dropped. Giving up cuts the track back to its former length.
bool MxfCardSource::addSoundFile(MxfDemuxParser& parser, const fs::path& file, std::uint32_t track,
                                 const std::function<bool()>& progress) {
    MxfCardMovie& m = *movie_;
    if (track >= m.sound.size()) return false;
    const std::uint32_t fileIndex = std::uint32_t(m.files.size());
    m.files.push_back(file);
    const std::size_t before = m.sound[track].size();
    while (parser.pushPipe() > 0) {
        if (parser.videoThere()) {
            parser.takeVideo();
            continue;
        }
        if (!parser.audioThere()) continue;
        const MxfUnit u = *parser.takeAudio();
        m.sound[track].push_back({fileIndex, u.fileOffset, std::uint32_t(u.size) / std::max(1u, audioBitDepth_ / 8)});
        if (!progress()) {
            m.sound[track].resize(before);
            return false;
        }
    }
    return true;
}

qb::Data MxfCardSource::imageDescription() const {
    if (!movie_) return {};
    // The 86-byte image description, then its 'fiel' extension (fields, ordering).
    qb::Data d(86 + 10, 0);
    putBE32(d, 0, 86);
    // The movie's codec comes first, as it may have been read from the files; the source's own is
    // the fallback.
    putBE32(d, 4, movie_->videoFourCC ? movie_->videoFourCC : videoFourCC_);
    putBE32(d, 28, 512);  // spatial quality: normal
    putBE16(d, 32, std::uint16_t(frameTemplate_.width));
    putBE16(d, 34, std::uint16_t(frameTemplate_.height));
    // Resolutions are 16.16 fixed point, so 72 dpi is shifted into the upper half, once for each
    // direction.
    putBE32(d, 36, 72u << 16);
    putBE32(d, 40, 72u << 16);
    putBE16(d, 48, 1);  // frame count
    // A depth of 24 is colour without alpha, and 0xFFFF (-1) in the next field says that no colour
    // table follows.
    putBE16(d, 82, 24);
    putBE16(d, 84, 0xFFFF);
    // The extension begins with its own length: 4 bytes of size, 4 of type and the 2 field bytes
    // make 10.
    putBE32(d, 86, 10);
    putBE32(d, 90, fourCC("fiel"));
    d[94] = movie_->fields;
    d[95] = movie_->fieldDetail;
    return d;
}

void MxfCardSource::initParameters(const qb::Value& parameters) {
    if (const qb::Value* files = parameters.find(keys::kSourceFilePath); files && files->array() && !files->array()->empty())
        if (const std::string* t = files->array()->front().text()) sourceFileName_ = *t;
    extractingAudio_ = intAt(parameters, keys::kConvertAudio).value_or(0) == 1;
    audioTrackNumber_ = std::int32_t(intAt(parameters, keys::kAudioTrackBase).value_or(0));
    if (auto v = intAt(parameters, "VideoTrackWidth")) trackWidth_ = std::uint32_t(*v);
    if (auto v = intAt(parameters, "VideoHSpacing")) hSpacing_ = std::uint32_t(*v);
    if (auto v = intAt(parameters, "VideoVSpacing")) vSpacing_ = std::uint32_t(*v);
    if (auto in = intAt(parameters, keys::kInPointFrameNumber)) {
        // The handle widens the range at both ends, but the start stops at 0: in point 100 with
        // handle 24 starts at 76, in point 10 starts at 0. Without an in point neither limit is
        // touched, and an end of 0 is resolved in InitializeMovie.
        startFrame_ = std::max<std::int64_t>(0, *in - intAt(parameters, keys::kInHandleSize).value_or(0));
        endFrame_ = intAt(parameters, keys::kOutPointFrameNumber).value_or(0) +
                    intAt(parameters, keys::kOutHandleSize).value_or(0);
    }
    currentAudioTrack_ = 0;
    // Without audio the audio output hears only the end of its pipe, at once.
    if (!extractingAudio_ && audioOut_) {
        audioOut_.write(PipeMessage::make(kPipeEnd), *this);
        audioOut_ = PipeOut();
    }
}

// Resets the run's positions against the movie, so it must follow initParameters, which sets the
// range and whether audio is wanted.
bool MxfCardSource::InitializeMovie() {
    if (!movie_) return false;
    const MxfCardMovie& m = *movie_;
    const std::int64_t samples = std::int64_t(m.video.size());
    // An end that was not given becomes the clip's end, capped by the samples the movie really
    // has.
    if (endFrame_ <= 0) endFrame_ = framesInMovie_ ? std::min<std::int64_t>(framesInMovie_, samples) : samples;
    const std::int64_t start = std::min(startFrame_, samples);
    // The Canon cards' long-GOP video needs frames ahead of the start to decode it.
    nextSample_ = canonPreRoll() && start > 60 ? start - 60 : (canonPreRoll() ? 0 : start);
    frameNumber_ = nextSample_;
    // The sound position is computed from the true start, not from the pre-roll. Start 100 with
    // duration 1001, time scale 30000 and 48000 Hz gives sample 160160. A zero time scale would
    // divide by zero.
    inAudioTime_ = m.timeScale ? std::int64_t(double(start) * m.frameDuration * audioRate_ / m.timeScale) : 0;
    currentAudioTime_ = 0;
    firstFrame_ = true;
    // audioStep finds its bytes by multiplying sample counts by a fixed sample size, which holds
    // only for linear PCM.
    if (extractingAudio_ && (!sourceLpcm_ || trackCount_ == 0 || m.sound.empty())) {
        std::fprintf(stderr, "MxfCardSource: %s has no linear PCM sound; the conversion gets no audio\n",
                     sourceFileName_.c_str());
        extractingAudio_ = false;
    }
    soundCursor_.assign(m.sound.size(), 0);
    soundCursorStart_.assign(m.sound.size(), 0);
    return true;
}

// Opens each file on first use and keeps the handle in openFiles_, so callers must not close it. A
// failed open returns null and is tried again on the next request.
std::FILE* MxfCardSource::fileFor(std::uint32_t index) {
    if (openFiles_.size() < movie_->files.size()) openFiles_.resize(movie_->files.size(), nullptr);
    if (index >= openFiles_.size()) return nullptr;
    if (!openFiles_[index]) openFiles_[index] = std::fopen(movie_->files[index].c_str(), "rb");
    return openFiles_[index];
}

std::unique_ptr<videoFrame> MxfCardSource::StartNextDecode() {
    const MxfCardMovie& m = *movie_;
    // frameNumber_ holds the last frame made, so the end frame itself is still delivered: start 4
    // and end 10 read samples 4 to 9 as frames 5 to 10. Null also follows a failed read, so it
    // does not only mean the end.
    if (nextSample_ >= std::int64_t(m.video.size()) || frameNumber_ >= endFrame_) return nullptr;
    const MxfCardMovie::VideoSample& s = m.video[std::size_t(nextSample_)];
    std::vector<std::uint8_t> bytes(s.size);
    std::FILE* f = fileFor(s.file);
    if (!f || fseeko(f, s.offset, SEEK_SET) != 0 || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "MxfCardSource: cannot read frame %lld of %s\n", (long long)nextSample_ + 1,
                     m.files[s.file].c_str());
        return nullptr;
    }
    tVFInfo t = frameTemplate_;
    // These values are written into the template itself, so once per run is enough: later frames
    // receive them through the copy above.
    if (firstFrame_) {
        frameTemplate_.metadata = metadata_;
        frameTemplate_.hSpacing = hSpacing_;
        frameTemplate_.vSpacing = vSpacing_;
        frameTemplate_.trackWidth = trackWidth_;
        t = frameTemplate_;
        firstFrame_ = false;
    }
    // Frames are numbered from 1: sample n is frame n + 1, whatever the start.
    frameNumber_ = nextSample_ + 1;
    ++nextSample_;
    t.frameNumber = std::uint32_t(frameNumber_);
    t.frameDuration = m.frameDuration;
    auto frame = std::make_unique<videoFrame>(t);
    frame->addFieldNoCopy(std::move(bytes), videoFourCC_);
    frame->setDisplayTime(s.displayOffset);
    // Progress in thousandths of the range: frame 150 between 100 and 300 gives 250. Pre-roll
    // frames report 0, as a negative value would wrap in the unsigned type, and an empty range
    // would divide by zero.
    frame->setCompletion(frameNumber_ < startFrame_ || endFrame_ == startFrame_
                             ? 0
                             : std::uint32_t((frameNumber_ - startFrame_) * 1000 / (endFrame_ - startFrame_)));
    return frame;
}

// Sends up to half a second of one track per call. A pass runs over all tracks at the same
// position, and the position moves only when the last track has had its turn.
void MxfCardSource::audioStep() {
    if (!extractingAudio_ || !movie_) return;
    const MxfCardMovie& m = *movie_;
    if (m.timeScale == 0) return;
    // Sound runs ahead only to the end of the frame about to be sent.
    const double frameEnd = double(nextSample_ + 1) * m.frameDuration;
    // At 48000 Hz, time scale 30000 and duration 1001, a frame lasts 1601.6 samples. Position
    // 24000 therefore waits until nextSample_ is 14, when the limit reaches 24024.
    if (double(currentAudioTime_) > audioRate_ * frameEnd / m.timeScale) return;
    if (currentAudioTime_ < inAudioTime_) currentAudioTime_ = inAudioTime_;
    const std::uint32_t track = currentAudioTrack_;
    if (track == 0) passLargest_ = 0, passGaveSamples_ = false;
    const std::vector<MxfCardMovie::SoundBlock>& blocks = m.sound[track];
    // Move the track's cursor to the block holding the position.
    std::size_t& b = soundCursor_[track];
    // The position only grows during a run, so the cursor moves forward and never rescans. With
    // blocks of 1920 samples, position 24000 stops at block 12, which starts at 23040.
    std::int64_t& bStart = soundCursorStart_[track];
    while (b < blocks.size() && bStart + blocks[b].samples <= currentAudioTime_) bStart += blocks[b++].samples;
    const std::uint32_t want = std::uint32_t(audioRate_ * 0.5);
    const std::uint32_t sampleBytes = std::max(1u, audioBitDepth_ / 8);
    std::vector<std::uint8_t> buffer;
    buffer.reserve(std::size_t(want) * sampleBytes);
    std::uint32_t got = 0;
    for (std::size_t i = b; i < blocks.size() && got < want; ++i) {
        const std::int64_t blockStart = i == b ? bStart : -1;
        // Only the first block can be entered part way: in the same example 24000 - 23040 skips
        // 960 samples. Later blocks carry -1 and are read from their beginning.
        const std::uint32_t skip = blockStart >= 0 ? std::uint32_t(currentAudioTime_ - blockStart) : 0;
        const std::uint32_t take = std::min(want - got, blocks[i].samples - skip);
        std::FILE* f = fileFor(blocks[i].file);
        const std::size_t at = buffer.size();
        buffer.resize(at + std::size_t(take) * sampleBytes);
        if (!f || fseeko(f, blocks[i].offset + std::int64_t(skip) * sampleBytes, SEEK_SET) != 0 ||
            std::fread(buffer.data() + at, 1, std::size_t(take) * sampleBytes, f) != std::size_t(take) * sampleBytes) {
            // A failed read removes the space reserved for this block and ends the gathering, but
            // the samples already read are still sent.
            buffer.resize(at);
            break;
        }
        got += take;
    }
    if (got > 0) {
        auto audio = std::make_unique<audioFrame>();
        audio->setFrameNumber(std::uint32_t(frameNumber_ + 1));
        audio->setNumberOfTracks(trackCount_);
        audio->setDepth(audioBitDepth_);
        audio->setNumberOfChannels(audioChannels_, audioFormat_, audioFlags_);
        audio->setSampleRate(audioRate_);
        audio->setTrackNumber(track + std::uint32_t(audioTrackNumber_));
        audio->addSampleBuffer(buffer, std::uint32_t(-1), std::uint32_t(-1), std::int32_t(got));
        writeAudio(PipeMessage::make(kPipeFrame, PipePayload(std::move(audio))));
        passLargest_ = std::max(passLargest_, got);
        passGaveSamples_ = true;
    }
    // The position advances by the longest amount any track gave, so all tracks start the next
    // pass together. If one gave 24000 samples and another 10000, both continue 24000 further on.
    if (++currentAudioTrack_ >= m.sound.size()) {
        currentAudioTrack_ = 0;
        currentAudioTime_ += passLargest_;
        // A pass in which no track had sound left ends the sound.
        if (!passGaveSamples_) extractingAudio_ = false;
    }
}

// The run's end and the destructor may both come here: the list is emptied, so a second call finds
// nothing to close, and fileFor opens files afresh when needed.
void MxfCardSource::releaseReading() {
    for (std::FILE*& f : openFiles_)
        if (f) std::fclose(f), f = nullptr;
    openFiles_.clear();
}

}  // namespace qb::sources
