// Making and filling a clip's state: the movie's facts, the camera metadata and thumbnail from
// the codec samples, the clip's own corrections, and loading the bound properties from them.

#include "ZV_QBMetadataStateParser.h"
#include "ZV_QuorbeamMetadataExtractor.h"

#include "codec/QBHDCodec.h"
#include "libs/common/SampleWalk.h"
#include "libs/metadata/AlertHook.h"
#include "libs/movieio/MovieReader64.h"
#include "platform/Semaphore.h"
#include "platform/executor/Executor.h"
#include "platform/taskqueue/TaskPool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qb::corrections {

using Parser = ZV_QBMetadataStateParser;

namespace {

constexpr std::uint32_t kQBHD = 0x51424844;  // 'QBHD'
constexpr std::uint32_t kBYR2 = 0x42595232;  // 'BYR2'

// Owns one sample's buffer, which the reader allocates and the destructor releases with free. Hand
// it around by reference: a copy would release the same pointer a second time.
struct SampleBytes {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    ~SampleBytes() { std::free(data); }
    std::span<const std::uint8_t> span() const { return {data, size}; }
};

// True means a non-null, non-empty buffer, so callers need no test of their own. The index is
// bounded first because the reader takes a signed 32-bit one. Pass a fresh SampleBytes, since the
// pointer in it is overwritten and not released beforehand.
bool readSample(CQuickTimeVideoReader* movie, std::uint32_t index, SampleBytes& out)
{
    if (!movie || index > 0x7FFFFFFF) return false;
    return QTVReadVideoSampleAtIndex(movie, std::int32_t(index), &out.data, &out.size) == 0 && out.data && out.size;
}

// The pointer goes into the dictionary passed in and dies with it, so callers first put the
// dictionary in a named local and search that.
const Value* findTag(const Dictionary& d, std::string_view tag)
{
    auto it = d.find(tag);
    return it == d.end() ? nullptr : &it->second;
}

// A missing tag and a value that does not convert to a number both come back empty, so callers
// need a single fallback for the two cases.
std::optional<double> numberOf(const Dictionary& d, std::string_view tag)
{
    const Value* v = findTag(d, tag);
    return v ? v->toDouble() : std::nullopt;
}

std::optional<std::int64_t> integerOf(const Dictionary& d, std::string_view tag)
{
    const Value* v = findTag(d, tag);
    return v ? v->toInt64() : std::nullopt;
}

// Curve codes and the menu values they load: encode (none: not offered), decode.
struct CurveRow {
    // The number as stored under ECRV or DCRV.
    std::int64_t code;
    // Menu value for encodeCurve; -1 makes loadFromCurrent leave the property alone.
    std::int32_t encode;
    // Menu value for decodeCurve. It runs 17 above encode up to the row without an encode value
    // and 18 above after it, so it cannot be computed from encode and is listed.
    std::int32_t decode;
};
constexpr CurveRow kCurves[] = {
    {88577, 0, 17},       {136714, 1, 18},      {332042, 2, 19},      {463114, 3, 20},
    {327937, 4, 21},      {262401, 5, 22},      {444932, -1, 23},     {524545, 6, 24},
    {590081, 7, 25},      {655617, 8, 26},      {94465, 9, 27},       {1073807390, 10, 28},
    {1073807430, 11, 29}, {1073807530, 12, 30}, {1073807760, 13, 31}, {1073808260, 14, 32},
};

// Null both for an absent code and for one not in the table; loadFromCurrent relies on this to
// fall back without a separate test.
const CurveRow* curveRow(std::optional<std::int64_t> code)
{
    if (!code) return nullptr;
    for (const auto& r : kCurves)
        if (r.code == *code) return &r;
    return nullptr;
}

}  // namespace

// ---- initialisers

std::unique_ptr<Parser> Parser::init(ClipStateOwner* d)
{
    // A null owner is accepted: the state is then built without parent or delegate, since
    // dynamic_cast of a null pointer gives null.
    auto p = std::make_unique<Parser>();
    p->parent_ = d;
    if (d) d->adoptState(*p);
    p->delegate_ = dynamic_cast<ClipStateDelegate*>(d);
    return p;
}

// hasDelegate turns false in a single case: an owner is given but is not a ClipStateDelegate.
// Without an owner it stays true, so true does not mean that delegate_ is set.
std::unique_ptr<Parser> Parser::initWithParent(ClipStateOwner* owner, bool* hasDelegate)
{
    auto p = std::make_unique<Parser>();
    p->parent_ = owner;
    if (hasDelegate) *hasDelegate = true;
    if (!owner) return p;
    owner->adoptState(*p);
    p->delegate_ = dynamic_cast<ClipStateDelegate*>(owner);
    if (!p->delegate_ && hasDelegate) *hasDelegate = false;
    return p;
}

namespace {

// A failed format query counts as not raw, so clipIsRaw needs both a zero result and format 2.
void takeOwnerFacts(const ClipStateOwner& owner, ClipProperties& props)
{
    props.clipIs3D = owner.visualNumberOfStreams() == 2;
    std::int32_t format = 0;
    props.clipIsRaw = owner.getVideoEncodeFormat(&format) == 0 && format == 2;
}

}  // namespace

// Returns an object in every case, even when nothing was loaded. The camera metadata is read just
// for an owner that is also a ClipStateDelegate, and parent_ is set before that because the load
// brackets its work with calls to the parent.
std::unique_ptr<Parser> Parser::initFromFile(const std::filesystem::path& movie, ClipStateOwner* owner)
{
    auto p = std::make_unique<Parser>();
    if (!owner) return p;
    p->parent_ = owner;
    owner->adoptState(*p);
    takeOwnerFacts(*owner, p->p_);
    if (auto* d = dynamic_cast<ClipStateDelegate*>(owner)) {
        p->delegate_ = d;
        p->loadCameraAndGlobalMetadataForPath(movie);
    }
    return p;
}

// Builds the state from the stored corrections alone, without opening the movie or asking the
// database. Without user data it stops after the owner's facts, leaving currentData_ unset and the
// properties at their defaults.
std::unique_ptr<Parser> Parser::initWithData(const std::optional<Data>& userData, ClipStateOwner* owner)
{
    auto p = std::make_unique<Parser>();
    p->parent_ = owner;
    if (!owner) return p;
    owner->adoptState(*p);
    takeOwnerFacts(*owner, p->p_);
    if (!userData) return p;
    std::error_code ec;
    MetadataDictionary md = MetadataDictionary::initWithData(*userData, ec);
    if (ec) {
        // Keep nothing of a damaged stream: the clip shows its defaults and stores nothing until
        // the user edits it.
        md = MetadataDictionary();
    }
    // A copy, so the tags stay readable after md is moved into currentData_ below.
    const Dictionary tags = md.metadata();
    if (const Value* g = findTag(tags, "GUID"); g && g->data()) p->clipGUID_ = *g->data();
    p->currentData_ = std::move(md);
    for (auto [tag, eye] : {std::pair{"COL1", &p->currentDataLeft_}, std::pair{"COL2", &p->currentDataRight_}}) {
        // Both eyes get a dictionary even when COL1 or COL2 is absent, so choosing an eye later
        // finds an empty one and not none.
        eye->emplace();
        if (const Value* v = findTag(tags, tag); v && v->dictionary()) (*eye)->setMetadata(*v->dictionary());
    }
    // The clip's overlays too: without them the next overlay edit would store only the new ones.
    for (const Value& e : findTag(tags, "DSPm") && findTag(tags, "DSPm")->array() ? *findTag(tags, "DSPm")->array()
                                                                                 : Array())
        if (const Dictionary* d = e.dictionary())
            p->overlays_.push_back(std::make_unique<overlayInfo>(overlayInfo::initWithDictionary(*d)));
    // Stands in for the camera metadata, as no sample is read on this path. It holds one tag, the
    // owner's first unique frame number or 1, and must be in place before loadFromCurrent, whose
    // eye load falls back on the camera dictionary.
    MetadataDictionary camera;
    camera.addObject(Value(std::int64_t{owner->startingUniqueFrameNumber().value_or(1)}), "UFRM");
    p->cameraMetaData_ = std::move(camera);
    p->loadFromCurrent();
    return p;
}

std::unique_ptr<Parser> Parser::initWithPath(const std::filesystem::path& movie, std::vector<LookFileRef> lookFiles,
                                             std::map<std::string, std::string>* searchPaths,
                                             const RelinkChooser& chooser)
{
    // Paths that begin with a backslash are turned round, and the first double slash then becomes
    // the mount folder: \\server\clips\a.mov goes to //server/clips/a.mov and on to
    // /Volumes/server/clips/a.mov. Other paths pass unchanged.
    std::string text = movie.string();
    // A network path written the other way round.
    if (!text.empty() && text[0] == '\\') {
        for (char& c : text)
            if (c == '\\') c = '/';
        if (auto at = text.find("//"); at != std::string::npos) text.replace(at, 2, "/Volumes/");
    }
    std::filesystem::path path = text;
    auto p = std::make_unique<Parser>();
    // The chooser is asked once, when the first open fails or finds another codec. With no
    // chooser, or when it returns nothing, the result is null.
    if (!p->GetTrackAndMediaFor(path)) {
        if (!chooser) return nullptr;
        auto chosen = chooser(path, "Where is file " + path.string() + "?");
        if (chosen) {
            // The chooser may answer with a file or a folder. A folder must end in a separator to
            // be taken as one: /a/b has the filename b and yields /a, while /a/b/ is used whole.
            // The movie's own file name is kept either way.
            const auto folder = chosen->has_filename() ? chosen->parent_path() : *chosen;
            if (searchPaths) (*searchPaths)[path.parent_path().string()] = folder.string();
            path = folder / path.filename();
            if (!p->GetTrackAndMediaFor(path)) {
                showAlert("The movie " + path.string() + " could not be opened as a clip of the intermediate codec.");
                return nullptr;
            }
        } else {
            return nullptr;
        }
    }
    // Must come before loadFromCameraData, because loadFromCurrent looks for the clip's LCRC among
    // these references.
    p->lookFileReferences_ = std::move(lookFiles);
    p->p_.moviePath = path.string();
    p->cameraMetaData_ = p->cameraMetadata();
    if (!p->cameraMetaData_) return nullptr;
    p->loadFromCameraData();
    return p;
}

// ---- the movie

bool Parser::openMovie(const std::filesystem::path& path, bool verify)
{
    CQuickTimeVideoReader* reader = nullptr;
    // The file system's own bytes: names need not be ASCII.
    if (QTVFileOpen(&reader, path.c_str()) != 0 || !reader) return false;
    // Takes the reader over at once, so each early return below closes it; the last step moves it
    // into movie_.
    std::unique_ptr<CQuickTimeVideoReader, MovieCloser> movie(reader);
    std::uint32_t width = 0, height = 0, codec = 0, hs = 0, vs = 0, aflags = 0, aformat = 0, channels = 0, bits = 0,
                  tracks = 0;
    long timeScale = 0, frameDuration = 0;
    std::uint16_t depth = 0, matrix = 0;
    double rate = 0;
    QBQT_RTimeCodeID tc{};
    const int info = QTVGetMovieInfo(reader, &width, &height, &timeScale, &frameDuration, &codec, &hs, &vs, &depth,
                                     &matrix, &rate, &aflags, &aformat, &channels, &bits, &tc, &tracks);
    // The reader hands the reel name over as allocated memory. It is taken before the result is
    // checked so that a failed query releases it too.
    std::unique_ptr<char, decltype(&std::free)> reel(tc.reelName, &std::free);
    if (info != 0) return false;
    std::uint32_t frames = 0;
    if (QTVGetVideoFrameCount(reader, &frames) != 0) return false;
    // Both values are checked as long before they are narrowed to 32 bits; a zero would also make
    // the frame rate meaningless.
    if (timeScale <= 0 || frameDuration <= 0 || timeScale > 0xFFFFFFFFL || frameDuration > 0xFFFFFFFFL) return false;
    const auto whole = wholeFrameRate(std::uint32_t(timeScale), std::uint32_t(frameDuration));
    if (!whole) return false;
    // When verifying, the movie must have the rate already held in fps_. This is the last check:
    // the members are written from here on, so a failed open leaves the earlier facts and the
    // earlier movie as they were.
    if (verify && *whole != fps_) return false;
    scale_ = std::uint32_t(timeScale);
    duration_ = std::uint32_t(frameDuration);
    dataFormat_ = codec;
    audioRate_ = rate;
    audioFlags_ = aflags;
    audioFormat_ = aformat;
    audioChannels_ = channels;
    audioBitDepth_ = bits;
    audioTrackCount_ = tracks;
    p_.frameCount = frames;
    fps_ = *whole;
    currentVideoFrame_ = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", tc.hours, tc.minutes, tc.seconds, tc.frames);
    startQTTimecode_ = text;
    dropTimecode_ = (tc.flags & 1) != 0;
    // A movie without a reel name keeps whatever reelName_ already held.
    if (reel) reelName_ = std::string(reel.get());
    movie_ = std::move(movie);
    return true;
}

void Parser::closeMovie() { movie_.reset(); }

// False can mean that the movie did not open or that it has another codec. In the second case the
// movie stays open and its facts are stored, so test the result and not movie_.
bool Parser::GetTrackAndMediaFor(const std::filesystem::path& movie)
{
    if (!openMovie(movie, false)) return false;
    return dataFormat_ == kQBHD;
}

// Compares the frame rate and not the codec. On failure it also closes a movie opened earlier,
// which openMovie itself would leave in place.
bool Parser::VerifyTrackAndMediaFor(const std::filesystem::path& movie)
{
    if (!openMovie(movie, true)) {
        closeMovie();
        return false;
    }
    return true;
}

// Gives the nominal whole rate: 30000/1001 is 29.97 and becomes 30, while 24000/1001 is 23.976,
// misses the first range and is rounded to 24 by the last line. Halves round up, so 25/2 gives 13.
// A zero scale or duration gives nothing.
std::optional<std::int32_t> Parser::wholeFrameRate(std::uint32_t scale, std::uint32_t duration)
{
    if (scale == 0 || duration == 0) return std::nullopt;
    const float r = float(scale) / float(duration);
    const double d = r;
    if (d > 23.98 && r <= 24) return 24;
    if (d > 29.9 && r <= 30) return 30;
    if (d > 59.9 && r <= 60) return 60;
    return std::int32_t(std::lround(r));
}

// Empty when the codec finds no metadata or the bytes do not parse. The size is capped because the
// parser takes a signed 32-bit length.
std::optional<MetadataDictionary> Parser::sampleMetadata(std::span<const std::uint8_t> sample) const
{
    QBHD_Metadata* md = nullptr;
    if (QBHD_OpenMetadata(&md) != 0 || !md) return std::nullopt;
    std::optional<MetadataDictionary> out;
    const void* bytes = nullptr;
    std::size_t size = 0;
    if (QBHD_InitSampleMetadata(md, 0, sample.data(), sample.size()) == 0 &&
        QBHD_ReadMetadataFromSample(md, &bytes, &size) == 0 && bytes && size && size <= 0x7FFFFFFF) {
        // Parsing happens before the handle that gave out the bytes is closed; keep that order.
        // There is no return between opening and closing, so the handle is released on success and
        // failure alike.
        std::error_code ec;
        auto d = MetadataDictionary::initWithBytes({static_cast<const std::uint8_t*>(bytes), size},
                                                   std::int32_t(size), ec);
        if (!ec) out = std::move(d);
    }
    QBHD_CloseMetadata(md);
    return out;
}

// Tells a stereo sample by its layout, without decoding: it finds the GUID value, then walks back
// in four-byte steps to the channel's tags. Whatever does not match the expected layout counts as
// not stereo.
bool Parser::sampleIsStereo(std::span<const std::uint8_t> sample)
{
    if (sample.size() < 16 || sample.size() > 0x7FFFFFFF) return false;
    // Built with the first letter in the lowest byte, unlike the tags in the sample, which tagAt
    // reads high byte first.
    const std::uint32_t guidTag = 'G' | 'U' << 8 | 'I' << 16 | std::uint32_t('D') << 24;
    std::uint32_t size = 0;
    std::uint8_t type = 0;
    const unsigned char* value = MetaDataFindInSample(sample.data(), std::int32_t(sample.size()), guidTag, &size, &type);
    if (!value) return false;
    auto tagAt = [&](std::size_t at) { return std::uint16_t(sample[at] << 8 | sample[at + 1]); };
    const std::size_t offset = std::size_t(value - sample.data());
    // Keeps the unsigned subtraction below from wrapping to a huge index.
    if (offset < 12) return false;
    // Back from the metadata chunk to the channel chunk that holds it …
    std::size_t p = offset - 12;
    // The lower bound of 32 ends the walk in samples without the chunk and leaves room for the
    // read at p - 4 further down. If it is reached here, the second loop does not run and the
    // answer is false.
    while (p > 32) {
        const auto tag = std::int16_t(tagAt(p));
        // A tag may be stored negated, so its absolute value is compared: 0x2205 and 0xDDFB, which
        // is -0x2205 as a signed 16-bit number, both give 0x22.
        if ((std::abs(int(tag)) >> 8) == 0x22) break;
        p -= 4;
    }
    // … and to the channel number segment before it; a stereo channel has the count before that.
    for (; p > 32; p -= 4)
        if (tagAt(p) == 0xFFA3) return tagAt(p - 4) == 0xFFA4;
    return false;
}

// Needs an open movie. Besides the returned dictionary it sets clipIs3D, canFlip, clipIsRaw and
// clipGUID_, and thumbnail_ if one is wanted and can be made. A failed thumbnail does not fail the
// call.
std::optional<MetadataDictionary> Parser::cameraMetadataAndThumbnail(bool wantThumbnail)
{
    if (!movie_) return std::nullopt;
    SampleBytes first;
    if (!readSample(movie_.get(), 0, first)) return std::nullopt;
    QBHD_Decoder* decoder = nullptr;
    if (QBHD_OpenDecoder(&decoder, nullptr) != 0 || !decoder) return std::nullopt;
    QBHD_PixelFormat formats[5] = {};
    int count = 0;
    QBHD_GetOutputFormats(decoder, first.data, first.size, formats, 5, &count);
    p_.clipIs3D = sampleIsStereo(first.span());
    // A flat clip can be flipped at any time, a stereo clip only while one eye is chosen.
    p_.canFlip = !p_.clipIs3D || p_.eyeChoice != 0;
    // count starts at zero, so a query that reports no formats leaves the clip marked as not raw.
    p_.clipIsRaw = count > 0 && formats[0] == kBYR2;

    if (wantThumbnail) {
        // Sized from the sample's own picture, which is what the decoder fills.
        QBHD_SampleHeader header{};
        if (QBHD_ParseSampleHeader(first.data, first.size, &header) == 0 && header.width && header.height) {
            // One 32-bit word for each block of 8 by 8 pixels, with partial blocks rounded up:
            // 1920 by 1080 gives 240 * 135 = 32400 words.
            const std::size_t words = std::size_t((header.width + 7) / 8) * ((header.height + 7) / 8);
            std::vector<std::uint32_t> buffer(words);
            int w = 0, h = 0;
            std::size_t written = 0;
            if (QBHD_GetThumbnail(decoder, first.data, first.size, buffer.data(), words * 4, 0, &w, &h, &written) ==
                    0 &&
                w > 0 && h > 0 && std::size_t(w) * std::size_t(h) <= words && written >= std::size_t(w) * h * 4) {
                // Reached only when the reported size fits the buffer and enough bytes were
                // written to cover it, so the copy below cannot read past the end or show unfilled
                // pixels.
                Thumbnail t;
                t.width = std::uint32_t(w);
                t.height = std::uint32_t(h);
                // Rows are padded to a multiple of 64 bytes: a width of 240 stays at 960 bytes, a
                // width of 250 goes from 1000 to 1024. Readers must step by rowBytes and not by
                // width * 4.
                t.rowBytes = (t.width * 4 + 63) & ~63u;
                t.rgba.assign(std::size_t(t.rowBytes) * t.height, 0);
                const auto* src = reinterpret_cast<const std::uint8_t*>(buffer.data());
                for (std::uint32_t y = 0; y < t.height; ++y)
                    for (std::uint32_t x = 0; x < t.width; ++x) {
                        const std::uint8_t* s = src + (std::size_t(y) * t.width + x) * 4;
                        // Four bytes, highest first, hold three 10-bit channels in the upper 30
                        // bits. Each shift below leaves the top eight bits of one channel in the
                        // low byte, and the cast drops the channels above it. A green of 512 sits
                        // at 512 << 12, and >> 14 makes it 128.
                        const std::uint32_t px = std::uint32_t(s[0]) << 24 | s[1] << 16 | s[2] << 8 | s[3];
                        std::uint8_t* d = t.rgba.data() + std::size_t(y) * t.rowBytes + x * 4;
                        d[0] = std::uint8_t(px >> 24);
                        d[1] = std::uint8_t(px >> 14);
                        d[2] = std::uint8_t(px >> 4);
                        d[3] = 255;
                    }
                thumbnail_ = std::move(t);
            }
        }
    }

    // Metadata without a GUID is thrown away, so a caller that gets a dictionary can count on the
    // identifier; clipGUID_ then keeps its former value.
    std::optional<MetadataDictionary> result = sampleMetadata(first.span());
    if (result) {
        const Dictionary tags = result->metadata();
        const Value* guid = findTag(tags, "GUID");
        if (guid && guid->data())
            clipGUID_ = *guid->data();
        else
            result.reset();
    }
    // The first sample's VOFF is replaced by the last sample's, while the other tags stay those of
    // the first. The frame count is tested because zero minus one would wrap round.
    if (result && result->metadata().count("VOFF") && p_.frameCount > 0) {
        SampleBytes last;
        if (readSample(movie_.get(), p_.frameCount - 1, last))
            if (auto lastTags = sampleMetadata(last.span())) {
                const Dictionary tags = lastTags->metadata();
                if (const Value* v = findTag(tags, "VOFF")) result->addObject(*v, "VOFF");
            }
    }
    // The returns above come before the decoder is opened. One added between opening and this line
    // would have to close it as well.
    QBHD_CloseDecoder(decoder);
    return result;
}

// ---- loads

void Parser::loadCameraAndGlobalMetadataForPath(const std::filesystem::path& movie)
{
    std::string error;
    // If the extractor cannot be made, the message goes to stderr and the state is left as it was,
    // path included; the caller gets no result to test.
    auto extractor = ZV_QuorbeamMetadataExtractor::initFromFile(movie, &error);
    if (!extractor) {
        std::fprintf(stderr, "ZV_QuorbeamMetadataExtractor failed with: %s\n", error.c_str());
        return;
    }
    p_.moviePath = movie.string();
    cameraMetaData_ = extractor->populateMetadataForSampleAtIndex(0);
    // On this path the presence of VOFF is what marks the clip as 3D. As in
    // cameraMetadataAndThumbnail, its value comes from the last sample.
    if (cameraMetaData_ && cameraMetaData_->metadata().count("VOFF")) {
        p_.clipIs3D = true;
        if (extractor->sampleCount() > 0)
            if (auto last = extractor->populateMetadataForSampleAtIndex(extractor->sampleCount() - 1)) {
                const Dictionary tags = last->metadata();
                if (const Value* v = findTag(tags, "VOFF")) cameraMetaData_->addObject(*v, "VOFF");
            }
    }
    // loadFromCurrent sends its own true and false within this pair, so the owner must cope with
    // nested calls.
    if (parent_) parent_->setIsBatchUpdating(true);
    loadFromCameraData();
    if (parent_) parent_->setIsBatchUpdating(false);
}

void Parser::loadOverlaysAndEyes()
{
    // Emptied first so that a repeated load does not list the overlays twice.
    overlays_.clear();
    const Dictionary cur = current().metadata();
    if (const Value* v = findTag(cur, "DSPm"); v && v->array())
        for (const Value& e : *v->array())
            if (const Dictionary* d = e.dictionary()) overlays_.push_back(std::make_unique<overlayInfo>(overlayInfo::initWithDictionary(*d)));
    currentDataLeft_ = eyeFromCurrent("COL1", 0);
    currentDataRight_ = eyeFromCurrent("COL2", 1);
}

void Parser::loadFromCameraData()
{
    // Everything that depends on the clip's identity happens only if the camera metadata has a
    // GUID. Without one, currentData_ is not replaced, and the last two steps still run on what is
    // there.
    const Dictionary cam = cameraMetaData_ ? cameraMetaData_->metadata() : Dictionary();
    const Value* guid = findTag(cam, "GUID");
    if (guid && guid->data()) {
        clipGUID_ = *guid->data();
        // Called for its effect, not its result: the next line dereferences startTimeCode_, which
        // must be set by then. A time code that gives no frame number is replaced by zero, text
        // and number together.
        startTimeCodeString();
        if (auto f = frameNumberOfTimeCode(*startTimeCode_)) {
            startFrameNumber_ = *f;
        } else {
            startTimeCode_ = "00:00:00:00";
            startFrameNumber_ = 0;
        }
        std::optional<MetadataDictionary> entry;
        // Needs clipGUID_ from above. The stored entry is preferred, then an empty one for this
        // GUID, then a plain empty dictionary, so currentData_ has a value from here on.
        if (hasGUID()) entry = databaseEntry(myGUID::fromBytes(*clipGUID_), &databaseEntryUnreadable_);
        currentData_ = entry ? std::move(*entry) : (hasGUID() ? emptyEntryFor(myGUID::fromBytes(*clipGUID_))
                                                                : MetadataDictionary());
        MetadataDictionary& cur = *currentData_;
        bool changed = false;
        // The clip's own value wins and the camera's just fills a gap. A tag counts as changed
        // only when it was really added, so a second load of a complete entry stores nothing on
        // its account.
        auto copy = [&](std::string_view tag) {
            if (cur.metadata().count(tag)) return;
            if (const Value* v = findTag(cam, tag); v && cur.addObject(*v, tag)) changed = true;
        };
        copy("VOFF");
        copy("ATZM");
        copy("PF3D");
        const auto pf = integerOf(cur.metadata(), "PF3D");
        p_.clipIsPreformatted = std::int32_t(pf ? *pf : integerOf(cam, "PF3D").value_or(0));
        // A clip cannot be both 3D and preformatted, and 3D wins: a PF3D of 2 on a 3D clip is
        // overwritten with 0 in the clip's data too, so the next load agrees.
        if (p_.clipIs3D && p_.clipIsPreformatted) {
            cur.addObject(Value(0), "PF3D");
            p_.clipIsPreformatted = 0;
            changed = true;
        }
        p_.clipIsSingleStream = !p_.clipIs3D && !p_.clipIsPreformatted;
        route("clipIsSingleStream", Value(p_.clipIsSingleStream));
        // The two curves are taken as a pair. If the clip has just one of them the camera's other
        // is not mixed in, since decodeCurve depends on comparing both.
        if (!cur.metadata().count("DCRV") && !cur.metadata().count("ECRV")) {
            copy("DCRV");
            copy("ECRV");
        }
        if (!cur.metadata().count("LCRC")) {
            if (findTag(cam, "LCRC")) {
                copy("LCRC");
                // Set before updatePRCS runs below; loadFromCurrent later routes enableLook from
                // the PRCS tag if there is one.
                p_.enableLook = true;
                changed = true;
            }
            copy("LOOK");
        }
        copy("BLSH");
        copy("BMTX");
        // A database entry that could not be read is left as it is: nothing is stored by a load.
        if (changed && !databaseEntryUnreadable_) {
            updatePRCS();
            sendChanged();
        }
        inFrame_ = 0;
        // The frame count is unsigned and outFrame_ is signed, so larger counts are held at the
        // highest signed value.
        outFrame_ = std::int32_t(std::min<std::uint32_t>(p_.frameCount, 0x7FFFFFFF));
        // Has to precede loadFromCurrent, which picks its dictionary from the eyes filled here.
        loadOverlaysAndEyes();
    }
    cameraColorMatrix_ = cameraMetaData_ && cameraMetaData_->metadata().count("COLM");
    loadFromCurrent();
}

void Parser::loadFromCurrent()
{
    // Raised here and lowered at the very end with no return in between. An early exit added to
    // this method would leave the flag up and the owner in its batch.
    loading_ = true;
    if (parent_) parent_->setIsBatchUpdating(true);
    const Dictionary cur = currentData_ ? currentData_->metadata() : Dictionary();

    const auto ecrv = integerOf(cur, "ECRV");
    const auto dcrv = integerOf(cur, "DCRV");
    // An unknown code, or one without an encode entry, leaves encodeCurve as it was.
    if (const CurveRow* r = curveRow(ecrv); r && r->encode >= 0) route("encodeCurve", Value(r->encode));
    const CurveRow* d = curveRow(dcrv);
    // 16 stands for a decode curve equal to the encode curve, and also for a missing or unlisted
    // one. ECRV 88577 with DCRV 136714 gives encode 0 and decode 18; 88577 in both gives 16.
    route("decodeCurve", Value(dcrv.value_or(0) == ecrv.value_or(0) || !d ? 16 : d->decode));
    // Sends the value now held, so encodeCurve is also routed when ECRV named no usable curve.
    route("encodeCurve", Value(p_.encodeCurve));
    route("primaryCurve", Value(integerOf(cur, "CCRV") == 262401 ? 1056 : 1057));

    // The tag holds a plain number and the property a menu value with a fixed base: 2 becomes
    // 6146. baseMatrix below works the same way from 1064. A missing tag leaves these properties
    // alone, whereas saturationClip goes back to 1.
    if (auto v = integerOf(cur, "DEMO")) route("debayerAlgorithm", Value(*v + 6144));
    route("saturationClip", Value(numberOf(cur, "HPNT").value_or(1.0)));
    if (auto v = numberOf(cur, "BLSH")) route("sharpness", Value(*v));
    if (auto v = integerOf(cur, "BMTX")) route("baseMatrix", Value(*v + 1064));

    refreshKeyframesFromMetadata();

    // The format is derived from the picture shape that the mask leaves, and 5 means no usable
    // mask. At 1920 by 1080 the shape is 1.78: a first entry of 0.125 gives 1.78 * 0.75 = 1.33 and
    // format 6, while 0 and 0.125 give 1.78 / 0.75 = 2.37 and format 10. If the first entry is not
    // zero, the second is ignored.
    std::int32_t format = 5;
    if (const Value* mask = findTag(cur, "MASK"); mask && mask->array() && mask->array()->size() == 8) {
        const double e0 = (*mask->array())[0].toDouble().value_or(0);
        const double e1 = (*mask->array())[1].toDouble().value_or(0);
        const double w = frameWidth(), h = frameHeight();
        // A mask of half the frame or more leaves nothing to measure: native.
        if ((e0 != 0 || e1 != 0) && w > 0 && h > 0 && e0 < 0.5 && e1 < 0.5) {
            const double a = w / h;
            const double masked = e0 != 0 ? a * (1 - 2 * e0) : a / (1 - 2 * e1);
            format = masked < 1.35 ? 6 : masked < 1.6 ? 7 : masked < 1.8 ? 8 : masked < 1.9 ? 9 : 10;
        }
    }
    route("frameFormat", Value(format));

    route("horizontal", Value(numberOf(cur, "OFFX").value_or(0)));
    route("vertical", Value(numberOf(cur, "OFFY").value_or(0)));
    route("zoom", Value(numberOf(cur, "ZOOM").value_or(1.0)));
    route("rotation", Value(numberOf(cur, "OFFR").value_or(0)));
    route("horizontalZoom", Value(numberOf(cur, "OFFH").value_or(1.0)));
    route("dynamicZoom", Value(numberOf(cur, "OFFD").value_or(1.0)));
    // Stored as the distance from the opposite end: VGNS 0.8 gives a start of 0.2. The width below
    // reads that start back, so the order matters: VGNE 1.1 gives 1.1 - 0.8 = 0.3.
    route("vignetteStart", Value(1 - numberOf(cur, "VGNS").value_or(1.0)));
    const auto vgne = numberOf(cur, "VGNE");
    route("vignetteWidth", Value(vgne ? *vgne - (1 - p_.vignetteStart) : 0.3));
    route("vignetteGain", Value(numberOf(cur, "VGNG").value_or(0)));

    // Primaries need both bits of 0x22 here. When an eye dictionary is selected, loadForEye routes
    // white balance and primaries once more and accepts either bit; enableLook is decided here
    // alone.
    if (auto prcs = integerOf(cur, "PRCS")) {
        route("enableWB", Value((*prcs & 4) != 0));
        route("enablePrimaries", Value((*prcs & 0x22) == 0x22));
        route("enableLook", Value((*prcs & 8) != 0));
    }
    if (auto crc = integerOf(cur, "LCRC"))
        for (const auto& ref : lookFileReferences_)
            if (ref.CRC() == std::uint32_t(*crc)) {
                // Routed only if a known look file has this checksum; otherwise the property keeps
                // its value. The tag is read as a signed number, so it is cut to 32 bits before
                // comparing: -1 matches 0xFFFFFFFF.
                route("look", Value(std::int64_t{ref.CRC()}));
                break;
            }
    route("autoZoom3D", Value(integerOf(cur, "ATZM") == 1));
    route("swapEyes", Value(integerOf(cur, "CSWP") == 1));

    const MetadataDictionary* selected = p_.eyeChoice == 2   ? currentDataRight()
                                         : p_.eyeChoice == 1 ? currentDataLeft()
                                                             : currentData();
    // A copy, not a view: loadForEye and loadCurrent3D read this snapshot, so it must be taken
    // again after the eye choice or the data changes.
    currentSelectedEye_ = selected ? std::optional<Dictionary>(selected->metadata()) : std::nullopt;

    // A flat clip uses the two lowest bits of CHFP. For a stereo clip the flips depend on the eye
    // and are left to loadForEye.
    if (!p_.clipIs3D) {
        const auto chfp = integerOf(cur, "CHFP").value_or(0);
        route("flipHorizontal", Value((chfp & 1) != 0));
        route("flipVertical", Value((chfp & 2) != 0));
    }
    loadForEye(p_.eyeChoice);

    std::error_code ec;
    // The error code is not looked at: without an override the split is simply 0.
    const auto override = MetadataDictionary::initFromOverride(ec);
    route("splitFrame", Value(override ? numberOf(override->metadata(), "SPLT").value_or(0.0) : 0.0));

    loading_ = false;
    if (parent_) parent_->setIsBatchUpdating(false);
}

// The argument is ignored and the eye comes from p_.eyeChoice, so set that and refresh
// currentSelectedEye_ first. For eye 0 the values are routed as stored; for an eye they are
// corrections combined with the main ones, as products or as sums depending on the property.
void Parser::loadForEye(std::int32_t)
{
    if (!currentSelectedEye_) return;
    const std::int32_t e = p_.eyeChoice;
    const Dictionary& sel = *currentSelectedEye_;
    const Dictionary cur = currentData_ ? currentData_->metadata() : Dictionary();
    const Dictionary cam = cameraMetaData_ ? cameraMetaData_->metadata() : Dictionary();
    updatingKeyframes_ = !doingMerge_;

    // The clip's flags come first, then the camera's. With neither, -1 has all bits set, which
    // turns both white balance and primaries on.
    const std::int64_t flags = integerOf(cur, "PRCS").value_or(integerOf(cam, "PRCS").value_or(-1));
    route("enableWB", Value((flags & 4) != 0));
    route("enablePrimaries", Value((flags & 2) != 0 || (flags & 0x20) != 0));
    if (e > 0) {
        const std::int64_t chfp = integerOf(cur, "CHFP").value_or(0);
        // Each eye has two bits of CHFP, eye 1 from bit 0 and eye 2 from bit 2. A CHFP of 8
        // shifted by 2 is 2, so eye 2 is flipped vertically but not horizontally.
        const int shift = std::clamp(2 * e - 2, 0, 62);
        route("flipHorizontal", Value(((chfp >> shift) & 1) != 0));
        route("flipVertical", Value(((chfp >> shift) & 2) != 0));
    }
    // The main keyframe values at lastFrame_, needed only to combine with an eye. They may be null
    // even then, so each use has a neutral fallback.
    std::unique_ptr<GroupKeyframe> pk, wk;
    if (e != 0) {
        pk = keyFrameValuesOfType(kKeyframePrimaries, lastFrame_);
        wk = keyFrameValuesOfType(kKeyframeWhiteBalance, lastFrame_);
    }
    // An array of the wrong length is treated as absent, which makes the indexing below valid. The
    // camera is a fallback only for eye 0, because an eye's array holds relative values.
    auto arrayOf = [&](std::string_view tag, std::size_t n) -> std::optional<std::vector<double>> {
        auto from = [&](const Dictionary& d) -> std::optional<std::vector<double>> {
            const Value* v = findTag(d, tag);
            if (!v || !v->array() || v->array()->size() != n) return std::nullopt;
            std::vector<double> out;
            for (const Value& x : *v->array()) out.push_back(x.toDouble().value_or(0));
            return out;
        };
        auto a = from(sel);
        if (!a && e == 0) a = from(cam);
        return a;
    };
    // White balance.
    if (auto a = arrayOf("WBAL", 4)) {
        // Red, green and blue sit at 0, 1 and 3; entry 2 is not read. An eye's entry multiplies
        // the main one: 1.1 over a main red of 2.0 gives 2.2.
        const double wr = wk ? wk->value(0) : 1, wg = wk ? wk->value(1) : 1, wb = wk ? wk->value(3) : 1;
        route("green", Value((*a)[1] * (e ? wg : 1)));
        route("blue", Value((*a)[3] * (e ? wb : 1)));
        route("red", Value((*a)[0] * (e ? wr : 1)));
    } else {
        route("green", Value(e && wk ? wk->value(1) : 1.0));
        route("blue", Value(e && wk ? wk->value(3) : 1.0));
        route("red", Value(e && wk ? wk->value(0) : 1.0));
    }
    // Comes after all three channels are routed, as it works from them.
    updateKelvinFromRGB();
    static constexpr std::string_view kGain[] = {"redGain", "greenGain", "blueGain"};
    static constexpr std::string_view kGamma[] = {"redGamma", "greenGamma", "blueGamma"};
    static constexpr std::string_view kLift[] = {"redLift", "greenLift", "blueLift"};
    // The primaries keyframe holds nine values: gains at 0 to 2, gammas at 3 to 5 and lifts at 6
    // to 8.
    auto pv = [&](std::size_t i, double fallback) { return pk ? pk->value(i) : fallback; };
    const auto gains = arrayOf("RGBG", 3);
    for (std::size_t i = 0; i < 3; ++i)
        route(kGain[i], Value(gains ? (*gains)[i] * (e ? pv(i, 1) : 1) : (e ? pv(i, 1) : 1.0)));

    const auto curNumber = [&](std::string_view tag) { return numberOf(cur, tag); };
    const auto mainNumber = [&](std::string_view tag) {
        auto v = numberOf(cur, tag);
        return v ? v : numberOf(cam, tag);
    };
    // An eye's value is an offset on the main one: 0.1 over a main contrast of 1.2 gives 1.3, or
    // 1.1 if clip and camera have none. An eye without its own value takes the clip's, and here
    // the camera is not asked.
    auto additive = [&](std::string_view tag, std::string_view key) {
        if (auto v = numberOf(sel, tag))
            route(key, Value(e == 0 ? *v : *v + mainNumber(tag).value_or(1.0)));
        else
            route(key, Value(e == 0 ? 1.0 : curNumber(tag).value_or(1.0)));
    };
    additive("CTRS", "contrast");
    // Exposure is a factor, so eye and main are multiplied instead of added: 1.5 over 2 gives 3.
    if (auto v = numberOf(sel, "EXPS")) {
        const auto m = mainNumber("EXPS");
        route("exposure", Value(e == 0 ? *v : (m ? *v * *m : *v)));
    } else {
        route("exposure", Value(e == 0 ? 1.0 : curNumber("EXPS").value_or(1.0)));
    }
    additive("SATU", "saturation");
    if (auto v = numberOf(sel, "BLSH")) route("sharpness", Value(e == 0 ? *v : 0.0));
    // The fallbacks differ on purpose of the sum: an eye's offset gets 0 added when there is no
    // keyframe, while a missing array needs the neutral gamma 1. For lifts both are 0.
    const auto gammas = arrayOf("GAMT", 3);
    for (std::size_t i = 0; i < 3; ++i)
        route(kGamma[i], Value(gammas ? (*gammas)[i] + (e ? pv(3 + i, 0) : 0) : (e ? pv(3 + i, 1) : 1.0)));
    const auto lifts = arrayOf("RGBO", 3);
    for (std::size_t i = 0; i < 3; ++i)
        route(kLift[i], Value(lifts ? (*lifts)[i] + (e ? pv(6 + i, 0) : 0) : (e ? pv(6 + i, 0) : 0.0)));

    loadCurrent3D("HOFF", "horizontal3D", 0);
    loadCurrent3D("VOFF", "vertical3D", 0);
    loadCurrent3D("DZOM", "diffZoom", 1.0);
    loadCurrent3D("ROFF", "rotation3D", 0);
    loadCurrent3D("KYST", "keystone", 0);
    loadCurrent3D("TILT", "depthTilt", 0);
    loadCurrent3D("MSKL", "maskLeft", 0);
    loadCurrent3D("MSKR", "maskRight", 0);

    // Skipped while an eye is shown, since the values just routed then mix eye and main.
    if (!p_.hidekeyframes && e == 0) refreshKeyframeValues();
    updatingKeyframes_ = false;
}

// Adds the eye's value to the main one and takes off the neutral value that both contain: with a
// fallback of 1.0, DZOM 1.1 over a main 1.2 gives 1.3, not 2.3. An eye without the tag takes the
// clip's value, here without asking the camera.
void Parser::loadCurrent3D(std::string_view tag, std::string_view key, double fallback)
{
    const std::int32_t e = p_.eyeChoice;
    const Dictionary cur = currentData_ ? currentData_->metadata() : Dictionary();
    const Dictionary cam = cameraMetaData_ ? cameraMetaData_->metadata() : Dictionary();
    const auto v = currentSelectedEye_ ? numberOf(*currentSelectedEye_, tag) : std::nullopt;
    auto c = numberOf(cur, tag);
    if (!c) c = numberOf(cam, tag);
    double value;
    if (v)
        value = e == 0 ? *v : (c ? *v + *c - fallback : *v);
    else
        value = e == 0 ? fallback : numberOf(cur, tag).value_or(fallback);
    // Set on the state itself, not through the owner.
    setDirect(key, Value(value));
}

// ---- the dictionary initialiser

std::shared_ptr<Parser> Parser::initWithDictionary(const Dictionary& dictionary, std::optional<Thumbnail> thumbnail,
                                                   std::shared_ptr<platform::Semaphore> semaphore,
                                                   std::int32_t clipIndex,
                                                   std::function<void(std::int32_t, std::int32_t)> callback,
                                                   platform::Executor& mainThread)
{
    // Shared because the worker task holds its own reference, which keeps the state alive if the
    // caller lets go early.
    auto p = std::make_shared<Parser>();
    p->readDictionaryKeys(dictionary);
    p->thumbnail_ = std::move(thumbnail);
    std::error_code ec;
    // Null means that no task was posted and the callback will not come, so the caller has to deal
    // with this case itself.
    if (p->p_.moviePath.empty() || !std::filesystem::is_regular_file(p->p_.moviePath, ec)) return nullptr;
    // The state is returned while this task may still be filling it; wait for the callback before
    // reading it. The executor is captured by reference and must outlive the task.
    platform::TaskPool::shared().post([p, semaphore, clipIndex, callback = std::move(callback), &mainThread] {
        if (semaphore) semaphore->wait();
        std::int32_t status = kLoadOK;
        // Everything is read here on the worker: a worker never waits for the main thread.
        p->loadFromDictionaryOnWorker(&status);
        // Released before the callback is posted, so the next waiting load need not wait for the
        // main thread.
        if (semaphore) semaphore->signal();
        mainThread.post([callback, clipIndex, status] {
            if (callback) callback(clipIndex, status);
        });
    });
    return p;
}

std::shared_ptr<Parser> Parser::initWithDictionary(const Dictionary& dictionary, std::optional<Thumbnail> thumbnail,
                                                   std::shared_ptr<platform::Semaphore> semaphore,
                                                   std::int32_t clipIndex,
                                                   std::function<void(std::int32_t, std::int32_t)> callback,
                                                   platform::Executor& mainThread,
                                                   const QBObjCMediaPlayerPlayList* /*assetEditingPlaylist*/)
{
    // The playlist is not used: the work is that of the other overload, and a null result is
    // passed on unchanged.
    auto p = initWithDictionary(dictionary, std::move(thumbnail), std::move(semaphore), clipIndex, std::move(callback),
                                mainThread);
    if (p) std::fprintf(stderr, "calling unimplemented method: createAssetEditingPlaylistWithPlaylist:\n");
    return p;
}

void Parser::loadFromDictionaryOnWorker(std::int32_t* status)
{
    // Cleared first so that a movie that fails verification is seen as having no metadata. On
    // success status is not written, so the caller must set it to kLoadOK beforehand.
    cameraMetaData_.reset();
    // No thumbnail is asked for, since the initialiser was already given one or none.
    if (VerifyTrackAndMediaFor(p_.moviePath)) cameraMetaData_ = cameraMetadataAndThumbnail(false);
    if (!cameraMetaData_) {
        *status = kLoadNoMovieOrMetadata;
        return;
    }
    const Dictionary cam = cameraMetaData_->metadata();
    const Value* guid = findTag(cam, "GUID");
    if (!guid || !guid->data()) {
        *status = kLoadNoGUID;
        return;
    }
    // cameraMetadataAndThumbnail took the movie's identifier; compare it with the stored one.
    if (!storedGUID_ || *storedGUID_ != *guid->data()) {
        // Puts the stored identifier back, so a wrong movie does not change which clip this state
        // belongs to.
        clipGUID_ = storedGUID_;
        *status = kLoadGUIDMismatch;
        return;
    }
    std::optional<MetadataDictionary> entry;
    if (hasGUID()) entry = databaseEntry(myGUID::fromBytes(*clipGUID_), &databaseEntryUnreadable_);
    currentData_ = entry ? std::move(*entry)
                         : (hasGUID() ? emptyEntryFor(myGUID::fromBytes(*clipGUID_)) : MetadataDictionary());
    bool changed = false;
    // Just these three tags are filled from the camera here; loadFromCameraData also brings over
    // curves, look, sharpness and matrix.
    for (const char* tag : {"VOFF", "ATZM", "PF3D"})
        if (!currentData_->metadata().count(tag))
            if (const Value* v = findTag(cam, tag); v && currentData_->addObject(*v, tag)) changed = true;
    const auto pf = integerOf(currentData_->metadata(), "PF3D");
    p_.clipIsPreformatted = std::int32_t(pf ? *pf : integerOf(cam, "PF3D").value_or(0));
    // Goes through route only when there is a parent; otherwise the property is written directly.
    if (findTag(cam, "UFRM")) {
        if (parent_)
            route("hidekeyframes", Value(false));
        else
            p_.hidekeyframes = false;
    }
    p_.clipIsSingleStream = !p_.clipIsPreformatted && !p_.clipIs3D;
    route("clipIsSingleStream", Value(p_.clipIsSingleStream));
    // An entry that exists but could not be read is not overwritten by a mere load.
    if (changed && !databaseEntryUnreadable_) sendChanged();
    // The eyes must be filled before loadFromCurrent chooses among them.
    loadOverlaysAndEyes();
    cameraColorMatrix_ = cam.count("COLM") != 0;
    loadFromCurrent();
}

}  // namespace qb::corrections
