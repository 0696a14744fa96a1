/*
 * Turns single samples of the codec's clips into pictures and into facts about the clip. Each
 * path-based service picks a reader by the file's extension, fetches one sample and either takes
 * its embedded thumbnail, decodes it or searches its metadata. Decoding for import runs in a fixed
 * order: parameters are built from a sample and checked, Init opens and prepares the library
 * decoder with them, and Decode is then called per sample. Both InitDecoder overloads are the
 * shared step that activates eye choice, mix and the clip's corrections. The helper handles close
 * library objects on every return path.
 */
#include "engine/media/QBMediaPlayerImporterQBHD.h"

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/media/QBMediaPlayerImporterManagerStatics.h"
#include "libs/common/SampleWalk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using namespace QBMediaPlayerStatus;
using Enums = QBMediaPlayerEnums;

namespace {

// A four-character code with its first character most significant ('BGRa', 'QBHD').
constexpr uint32_t fourCC(const char (&s)[5])
{
    // 'BGRa' gives 0x42475261. The step through uint8_t keeps a negative char from spreading its
    // sign over the higher bytes.
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// A metadata tag as the 32-bit little-endian value of its four bytes.
constexpr uint32_t tag(const char (&s)[5])
{
    // "PRCS" gives 0x53435250, which is what a little-endian machine reads when it copies the four
    // bytes of a stored tag into a word. MetadataFind compares tags in just that way.
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t kMetadataNumber = 2;  // a 32-bit number
constexpr uint32_t kMetadataFloats = 5;

bool isDecoderPixelFormat(QBHD_PixelFormat f)
{
    // Init applies this list twice: to the format asked for and to the one the library says it
    // will deliver.
    for (uint32_t ok : {fourCC("BGRA"), fourCC("BGRa"), fourCC("RG48"), fourCC("RG64"), fourCC("W13A"),
                        fourCC("WP13"), fourCC("b64a")})
        if (f == ok) return true;
    return false;
}

// A tuple's type byte for a 32-bit number: the callers' code or the character the codec
// stores for it.
bool isNumberType(uint8_t type) { return type == kMetadataNumber || type == 'L'; }

// Owns a library decoder and closes it at the end of its scope. Copying is deleted because two
// owners would close the same decoder twice; sampleDecoder can still return one by value, since
// the returned temporary is built in place.
struct DecoderHandle {
    explicit DecoderHandle(QBHD_Decoder* decoder = nullptr) : d(decoder) {}
    DecoderHandle(const DecoderHandle&) = delete;
    DecoderHandle& operator=(const DecoderHandle&) = delete;
    QBHD_Decoder* d = nullptr;
    ~DecoderHandle()
    {
        if (d) QBHD_CloseDecoder(d);
    }
};

// Owns a metadata object in the same way. Decode empties the handle when it takes the object over,
// and the destructor then has nothing to close.
struct MetadataHandle {
    QBHD_Metadata* m = nullptr;
    ~MetadataHandle()
    {
        if (m) QBHD_CloseMetadata(m);
    }
};

const void* sampleBytes(QBMediaPlayerSampleBuffer* s) { return s->Buffer(); }
std::size_t sampleSize(QBMediaPlayerSampleBuffer* s)
{
    // A count that is zero, negative or never written becomes size 0, so the cast to an unsigned
    // type cannot turn -1 into a huge length.
    long long n = 0;
    s->GetByteCount(&n);
    return n > 0 ? std::size_t(n) : 0;
}

unsigned setNumber(QBHD_Decoder* d, QBHD_Metadata* m, const char (&t)[5], uint32_t value)
{
    // The tag travels in its little-endian form and the value as 4 bytes. Success is zero, which
    // lets callers chain these calls with || and stop at the first failure.
    return QBHD_SetActiveMetadata(d, m, tag(t), kMetadataNumber, &value, 4) == 0 ? Success : Failed;
}

// 'CACT' and 'CMIX' for an image type: one eye, or a mix of both made by the decoder.
void activeAndMix(unsigned imageType, uint32_t* active, uint32_t* mix)
{
    // Pairs an image type with its mix number. Type 4096, for example, gives active 3 and mix 3,
    // while a left-eye or still picture matches no row and keeps active 1 and mix 0.
    static const struct {
        unsigned type;
        uint32_t mix;
    } mixes[] = {{32, 16},   {64, 17},   {128, 22},   {256, 18},   {512, 19},   {1024, 20},  {2048, 21},
                 {4096, 3},  {8192, 4},  {16384, 5},  {32768, 1},  {65536, 2}};
    *active = imageType == Enums::ImageTypeRightEye ? 2 : 1;
    *mix = 0;
    for (auto& m : mixes)
        if (m.type == imageType) {
            *active = 3;
            *mix = m.mix;
        }
}

// The pixel ratio the sample's 'PIXR' tuple gives (upper half over lower half); 1:1 without.
void pixelAspect(QBHD_Metadata* m, unsigned* num, unsigned* den)
{
    *num = *den = 1;
    const void* data = nullptr;
    uint32_t size = 0;
    // A tuple that is absent or shorter than one 32-bit word leaves the 1:1 set above.
    if (QBHD_FindMetadata(m, tag("PIXR"), nullptr, &data, &size) != 0 || !data || size < 4) return;
    uint32_t word = 0;
    std::memcpy(&word, data, 4);
    // A word of 0x00040003 means 4:3. A zero in either half is ignored, because callers divide the
    // first number by the second.
    if ((word >> 16) == 0 || (word & 0xFFFF) == 0) return;
    *num = word >> 16;
    *den = word & 0xFFFF;
}

// A library decoder opened for sample questions only; null when it does not open.
DecoderHandle sampleDecoder()
{
    QBHD_Decoder* d = nullptr;
    // The pointer is reset after a failed open so that the handle does not close it. Callers need
    // no check of their own, since sampleInfo answers Failed for a null decoder.
    if (QBHD_OpenDecoder(&d, nullptr) != 0) d = nullptr;
    return DecoderHandle(d);
}

unsigned sampleInfo(QBHD_Decoder* d, QBMediaPlayerSampleBuffer* sample, uint32_t what, uint32_t* value)
{
    if (!d) return Failed;
    return QBHD_GetSampleInfo(d, sampleBytes(sample), sampleSize(sample), what, value, 4) == 0 ? Success : Failed;
}

// The stream count (at least 1) the sample's header gives; 0 when it cannot be read.
unsigned streamsOf(QBHD_Decoder* d, QBMediaPlayerSampleBuffer* sample)
{
    uint32_t n = 0;
    // A header that gives 0 channels counts as one stream, which keeps the result 0 free to mean
    // that the sample could not be read.
    return sampleInfo(d, sample, QBHD_INFO_CHANNELS, &n) == Success ? std::max<uint32_t>(n, 1) : 0;
}

Enums::VideoEncodeFormat encodeFormatOf(QBHD_Decoder* d, QBMediaPlayerSampleBuffer* sample)
{
    uint32_t v = 0;
    // An unreadable sample and a value outside the cases below both end as VideoEncodeFormatNone,
    // so callers cannot tell the two apart.
    if (sampleInfo(d, sample, QBHD_INFO_ENCODED_FORMAT, &v) != Success) return Enums::VideoEncodeFormatNone;
    switch (v) {
    case QBHD_ENCODED_YCBCR422: return Enums::VideoEncodeFormatYCbCr422;
    case QBHD_ENCODED_RGB444: return Enums::VideoEncodeFormatRGB444;
    case QBHD_ENCODED_RGBA4444: return Enums::VideoEncodeFormatRGBA4444;
    case QBHD_ENCODED_BAYER: return Enums::VideoEncodeFormatBayer;
    case QBHD_ENCODED_YCBCR444: return Enums::VideoEncodeFormatYCbCr444;
    default: return Enums::VideoEncodeFormatNone;
    }
}

// What readFrame learns on the way to the sample. Width and height are the file's own claim, not
// the sample header's, and serve to choose a decode size.
struct FrameFacts {
    unsigned codec = 0, frames = 0, width = 0, height = 0;
};

// Reads the sample of one frame. Empty AVI samples stand for a repeat of the frame before,
// so the first non-empty sample at or before the index is taken.
unsigned readFrame(const std::string& path, Enums::FileType type, unsigned index, bool withPixelAspect,
                   QBMediaPlayerSampleBuffer* sample, FrameFacts* facts)
{
    auto reader = QBMediaPlayerFileReader::ForFileType(type);
    if (!reader) return BadArgument;
    if (unsigned s = reader->Open(path)) return s;
    if (unsigned s = reader->GetVideoCodecType(&facts->codec)) return s;
    if (unsigned s = reader->GetVideoNumberOfFrames(&facts->frames)) return s;
    // Checked before the backward search, which would otherwise start beyond the last sample. A
    // clip with 0 frames refuses every index.
    if (index >= facts->frames) return BadArgument;
    unsigned s;
    // If samples 5 and 6 are empty, a request for 6 reads 6, 5 and then 4, and keeps 4. The index
    // test stops the unsigned value from wrapping below 0: when sample 0 is empty too, its
    // EmptySample status is returned.
    while ((s = reader->ReadVideoSampleAtSampleIndex(index, *sample)) == QBMediaPlayerFileReaderStatus::EmptySample &&
           index > 0)
        --index;
    if (s) return s;
    if (unsigned st = reader->GetVideoFrameDimensions(&facts->width, &facts->height)) return st;
    // The file's ratio travels with the sample; Decode falls back on it when the sample's own
    // metadata yields 1:1.
    if (withPixelAspect) {
        unsigned num = 1, den = 1;
        if (unsigned st = reader->GetVideoPixelAspectRatio(&num, &den)) return st;
        sample->pixelAspectNumerator = num;
        sample->pixelAspectDenominator = den;
        sample->pixelAspectKnown = true;
    }
    reader->Close();
    return Success;
}

Enums::FileType fileType(const std::string& path)
{
    Enums::FileType type = Enums::FileTypeNone;
    // The status can be dropped because GetFileType sets the type to FileTypeNone before it looks
    // at the name, and the callers test the type.
    QBMediaPlayerImporterManagerStatics::GetFileType(path, &type);
    return type;
}

}  // namespace

// ---- Codes and metadata activation ----

bool QBMediaPlayerImporterQBHD::SupportsFourcc(uint32_t code)
{
    // One code belongs to movie files and two spellings to AVI files. This test ignores the
    // container; the thumbnail overload with user data checks that code and container match.
    return code == kFourCC || code == kFourCCAVI || code == kFourCCAVILowerCase;
}

unsigned QBMediaPlayerImporterQBHD::InitDecoder(QBHD_Decoder* decoder, QBHD_Metadata* metadata, ImageTypes imageType,
                                                const void* userData, uint32_t userDataSize, bool swap)
{
    // A null handle is reported as OutOfMemory, not as BadArgument.
    if (!decoder || !metadata) return OutOfMemory;
    if (imageType == Enums::ImageTypeNone) return BadArgument;
    // Corrections are accepted only for a single eye or a still; with any of the types that mix
    // both eyes they are refused.
    if (userData && imageType != Enums::ImageTypeLeftEye && imageType != Enums::ImageTypeRightEye &&
        imageType != Enums::ImageTypeStill)
        return BadArgument;
    uint32_t active = 1, mix = 0;
    activeAndMix(imageType, &active, &mix);
    if (userData) {
        // The clip's corrections become active as one block.
        if (QBHD_ClearActiveMetadata(decoder, metadata) != 0 ||
            QBHD_SetActiveMetadata(decoder, metadata, 0, QBHD_METADATA_STREAM, userData, userDataSize) != 0)
            return Failed;
    }
    // These numbers are set after the block above, so neither its clearing nor the clip's own
    // values can undo the choice of eye, mix and swap made by the caller.
    if (setNumber(decoder, metadata, "CACT", active) || setNumber(decoder, metadata, "CMIX", mix) ||
        setNumber(decoder, metadata, "CMVL", swap ? 1 : 0))
        return Failed;
    // Playback types are complete here. Only stills go on to the two adjustments below.
    if (imageType != Enums::ImageTypeStill) return Success;
    const float zero = 0.0f;
    if (QBHD_SetActiveMetadata(decoder, metadata, tag("SPLT"), kMetadataFloats, &zero, 4) != 0) return Failed;
    if (!userData) return Success;
    int size = 0;
    uint8_t type = 0;
    // Looks up the value in the clip's own block, because that block is what was just made active;
    // without user data there is nothing to amend.
    const uint32_t* prcs = QBMediaPlayerImporterQBHDDecoder::MetadataFind(userData, userDataSize, tag("PRCS"), &size, &type);
    // A still picture is drawn without the processing that only playback applies.
    if (!prcs || !isNumberType(type) || size < 4) return Success;
    uint32_t value = 0;
    std::memcpy(&value, prcs, 4);
    // Clears two bits and keeps the rest: a stored 0x501 becomes 0x001. The result is set as a
    // separate number over the one from the block, and the caller's user data is not changed.
    return setNumber(decoder, metadata, "PRCS", value & ~uint32_t(0x400 | 0x100));
}

// Serves callers that hold only a sample: it fills a temporary metadata object from the sample,
// runs the other overload with it and closes it on return. The argument checks are made here as
// well, so a bad call ends before the library opens anything.
unsigned QBMediaPlayerImporterQBHD::InitDecoder(QBHD_Decoder* decoder, QBMediaPlayerSampleBuffer* sample,
                                                ImageTypes imageType, const void* userData, uint32_t userDataSize,
                                                bool swap)
{
    if (!decoder || !sample) return OutOfMemory;
    if (imageType == Enums::ImageTypeNone) return BadArgument;
    if (userData && imageType != Enums::ImageTypeLeftEye && imageType != Enums::ImageTypeRightEye &&
        imageType != Enums::ImageTypeStill)
        return BadArgument;
    MetadataHandle m;
    if (QBHD_OpenMetadata(&m.m) != 0 ||
        QBHD_InitSampleMetadata(m.m, userData ? 0 : 2, sampleBytes(sample), sampleSize(sample)) != 0)
        return Failed;
    return InitDecoder(decoder, m.m, imageType, userData, userDataSize, swap);
}

// ---- Decoder parameters and decoder ----

QBMediaPlayerImporterQBHDDecoderParameters::QBMediaPlayerImporterQBHDDecoderParameters(
    QBMediaPlayerSampleBuffer* firstSample, Enums::ColorSpace cs, Enums::BitDepth bd, Enums::Resolution res,
    Enums::ImageTypes type, bool swapEyes, bool linear)
{
    // The 10, 12 and 13-bit depths share one output format per colour space: WP13 without alpha,
    // W13A with it.
    const bool deep = bd == Enums::BitDepth10 || bd == Enums::BitDepth12 || bd == Enums::BitDepth13;
    // Format and alpha stay in locals until every check has passed. An early return leaves
    // parametersValid_ at its default, so whoever builds the parameters has to ask IsValid before
    // using them.
    QBHD_PixelFormat format = 0;
    unsigned alpha = 0;
    if (cs == Enums::ColorSpaceRGB && bd == Enums::BitDepth16) {
        format = fourCC("RG48");
    } else if (cs == Enums::ColorSpaceRGBA && bd == Enums::BitDepth16) {
        format = fourCC("RG64");
        alpha = 1;
    } else if (cs == Enums::ColorSpaceBGR && deep) {
        format = fourCC("WP13");
    } else if (cs == Enums::ColorSpaceBGR && bd == Enums::BitDepth8) {
        // 8-bit BGR is decoded in the same four-byte format as 8-bit BGRA; only alphaChannels
        // tells the two apart later.
        format = fourCC("BGRa");
    } else if (cs == Enums::ColorSpaceBGRA && deep) {
        format = fourCC("W13A");
        alpha = 1;
    } else if (cs == Enums::ColorSpaceBGRA && bd == Enums::BitDepth8) {
        format = fourCC("BGRa");
        alpha = 1;
    } else {
        return;
    }
    if (res < Enums::ResolutionFull || res > Enums::ResolutionEighth || !firstSample) return;
    QBHD_SampleHeader header{};
    if (QBHD_ParseSampleHeader(sampleBytes(firstSample), sampleSize(firstSample), &header) != 0) return;
    // Each step of resolution halves both sides. A value of 3 shifts by 2, so 1920x1080 becomes
    // 480x270; odd remainders are rounded down.
    const unsigned shift = res - 1;
    alphaChannels = alpha;
    outputPixelFormat = format;
    headerFormatWord = header.formatWord;
    width = unsigned(int32_t(header.width) >> shift);
    height = unsigned(int32_t(header.height) >> shift);
    colorSpace = cs;
    bitDepth = bd;
    resolution = res;
    imageType = type;
    swap = swapEyes;
    linearDecodeHint = linear;
    // Set last, when all the other fields hold values that belong together.
    parametersValid_ = true;
}

bool QBMediaPlayerImporterQBHDDecoderParameters::operator==(const QBMediaPlayerImporterQBHDDecoderParameters& o) const
{
    // Compares the settings and what was read from the sample's header. A different header format
    // word or frame size therefore makes two sets unequal even when the caller asked for the same
    // output.
    return colorSpace == o.colorSpace && bitDepth == o.bitDepth && alphaChannels == o.alphaChannels &&
           outputPixelFormat == o.outputPixelFormat && headerFormatWord == o.headerFormatWord &&
           resolution == o.resolution && width == o.width && height == o.height && imageType == o.imageType &&
           swap == o.swap && linearDecodeHint == o.linearDecodeHint;
}

QBMediaPlayerImporterQBHDDecoder::~QBMediaPlayerImporterQBHDDecoder() { Close(); }

unsigned QBMediaPlayerImporterQBHDDecoder::Close()
{
    // Either pointer may be null, so this also cleans up after an Init that stopped halfway.
    // Resetting both makes a second call, such as the destructor's, do nothing.
    if (decoder_) QBHD_CloseDecoder(decoder_);
    if (metadata_) QBHD_CloseMetadata(metadata_);
    decoder_ = nullptr;
    metadata_ = nullptr;
    return Success;
}

unsigned QBMediaPlayerImporterQBHDDecoder::Init(QBMediaPlayerSampleBuffer* sample,
                                                const QBMediaPlayerImporterQBHDDecoderParameters& p)
{
    if (!p.IsValid()) return NotValid;
    if (!sample) return BadArgument;
    // An open decoder has to be closed before it is set up again; going on would overwrite the
    // handles it still owns.
    if (IsOpen()) return AlreadyInitialised;
    if (!isDecoderPixelFormat(p.outputPixelFormat) || p.resolution < Enums::ResolutionFull ||
        p.resolution > Enums::ResolutionEighth || p.imageType == Enums::ImageTypeNone)
        return BadArgument;
    const void* bytes = sampleBytes(sample);
    const std::size_t size = sampleSize(sample);
    // From here on the library may hold open objects. Each failure goes through this helper, which
    // closes them and passes the status on, so that Init can be tried again.
    auto fail = [this](unsigned status) {
        Close();
        return status;
    };
    int w = 0, h = 0;
    QBHD_PixelFormat actual = 0;
    // The first sample tells the library what it will have to decode. The library answers with the
    // picture size and the pixel format it will really write, and both are checked before they are
    // relied on.
    if (QBHD_OpenDecoder(&decoder_, nullptr) != 0 ||
        QBHD_PrepareToDecode(decoder_, 0, 0, p.outputPixelFormat, int(p.resolution), 0, bytes, size, &w, &h,
                             &actual) != 0 ||
        !isDecoderPixelFormat(actual) || w <= 0 || h <= 0)
        return fail(Failed);
    const QBMediaPlayerImporterUserData* user = sample->GetImporterUserData();
    const void* userBytes = user ? user->Buffer() : nullptr;
    const uint32_t userSize = user ? uint32_t(user->Size()) : 0;
    // User data of size 0 is passed as null, because InitDecoder takes any non-null pointer as
    // corrections to activate.
    if (unsigned s = QBMediaPlayerImporterQBHD::InitDecoder(decoder_, sample, p.imageType,
                                                            userSize ? userBytes : nullptr, userSize, p.swap))
        return fail(s);
    // This object stays open as long as the decoder does, and Decode refills it from each sample.
    // The one InitDecoder used above was temporary.
    if (QBHD_OpenMetadata(&metadata_) != 0) return fail(Failed);
    if (p.linearDecodeHint) {
        // Measurements want the picture without the clip's tone processing.
        if (QBHD_InitSampleMetadata(metadata_, 0, bytes, size) != 0 || setNumber(decoder_, metadata_, "PRCS", 1) ||
            setNumber(decoder_, metadata_, "DCRV", 0x40101) || setNumber(decoder_, metadata_, "BMTX", 0))
            return fail(Failed);
    }
    QBHD_SampleHeader header{};
    if (QBHD_ParseSampleHeader(bytes, size, &header) != 0) return fail(Failed);
    headerFormatWord = header.formatWord;
    // What is stored from here on is the library's answer rather than the request. Decode
    // allocates its images from this width and height, so they must match what the library writes.
    outputPixelFormat = actual;
    width = unsigned(w);
    height = unsigned(h);
    colorSpace = p.colorSpace;
    bitDepth = p.bitDepth;
    alphaChannels = p.alphaChannels;
    resolution = p.resolution;
    imageType = p.imageType;
    swap = p.swap;
    linearDecodeHint = p.linearDecodeHint;
    parametersValid_ = true;
    userDataActive_ = false;
    return Success;
}

unsigned QBMediaPlayerImporterQBHDDecoder::Decode(QBMediaPlayerSampleBuffer* sample, QBMediaPlayerImage* image)
{
    if (!decoderValid_ || !decoder_ || !metadata_) return NotValid;
    if (!sample || !image) return BadArgument;
    const void* bytes = sampleBytes(sample);
    const std::size_t size = sampleSize(sample);
    // The kept metadata object is refilled for every sample, so the pixel ratio read next belongs
    // to this frame and not to the one before.
    if (QBHD_InitSampleMetadata(metadata_, 0, bytes, size) != 0) return Failed;
    unsigned num = 1, den = 1;
    pixelAspect(metadata_, &num, &den);
    // The sample's own ratio wins. The file's is used only when that one is 1:1 and both of the
    // file's numbers are nonzero: without a "PIXR" tuple, a file ratio of 4:3 reaches Alloc as
    // 1.333.
    if (num == 1 && den == 1 && sample->pixelAspectKnown && sample->pixelAspectNumerator &&
        sample->pixelAspectDenominator) {
        num = sample->pixelAspectNumerator;
        den = sample->pixelAspectDenominator;
    }
    // The clip's corrections follow the samples: activated for each sample that carries them,
    // and the sample's own metadata restored once after the last one that did.
    const QBMediaPlayerImporterUserData* user = sample->GetImporterUserData();
    // User data of another codec's subtype, or of size 0, counts as none.
    const bool carries = user && user->GetSubtype() == int(QBMediaPlayerImporterQBHD::kFourCC) && user->Size() > 0;
    // For two samples with corrections followed by two without, this block runs three times: twice
    // to activate and once to restore. The fourth sample skips it.
    if (carries || userDataActive_) {
        // The new handle replaces the old one only once it holds this sample's metadata, so a
        // failure leaves the decoder whole and the next sample tries again.
        MetadataHandle fresh;
        if (QBHD_OpenMetadata(&fresh.m) != 0 || QBHD_InitSampleMetadata(fresh.m, carries ? 1 : 2, bytes, size) != 0)
            return Failed;
        // The active values are cleared through the old object, so this has to come before that
        // object is closed.
        if (QBHD_ClearActiveMetadata(decoder_, metadata_) != 0) return Failed;
        QBHD_CloseMetadata(metadata_);
        // Ownership moves to the decoder. The null left in the handle keeps its destructor from
        // closing an object that is now in use.
        metadata_ = std::exchange(fresh.m, nullptr);
        // Eye and swap come from Init, since they have to be activated again after the clearing. A
        // decoder set up for a mix of both eyes gets BadArgument here for a sample that carries
        // corrections.
        if (unsigned s = QBMediaPlayerImporterQBHD::InitDecoder(decoder_, metadata_, imageType,
                                                                carries ? user->Buffer() : nullptr,
                                                                carries ? uint32_t(user->Size()) : 0, swap))
            return s;
        // Changed only after the activation has succeeded; it decides whether a following sample
        // without corrections needs the restoring pass.
        userDataActive_ = carries;
    }
    if (unsigned s = image->Alloc(width, height, colorSpace, bitDepth, alphaChannels, double(num) / double(den), 1.0))
        return s;
    unsigned pitch = 0;
    // The row length is asked of the image, because its rows may be longer than width times pixel
    // size.
    if (unsigned s = image->GetPitch(&pitch)) return s;
    // A failed decode may have written part of the rows. The image is blackened so that no torn
    // picture is left in it, and the failure is still reported.
    if (QBHD_DecodeSample(decoder_, bytes, size, image->Buffer(), int(pitch)) != 0) {
        image->FillWithBlack();
        return Failed;
    }
    return Success;
}

// Walks a run of tuples and returns the first one with the wanted tag. Each has a 4-byte tag, a
// word with the type in its top 8 bits and the payload size in the lower 24, then the payload. The
// word 0x4C000004 means type 'L' with 4 bytes. The result points into the caller's stream and
// lives no longer than that.
const uint32_t* QBMediaPlayerImporterQBHDDecoder::MetadataFind(const void* stream, unsigned long length, uint32_t t,
                                                               int* size, uint8_t* type)
{
    if (!stream) return nullptr;
    const auto* p = static_cast<const uint8_t*>(stream);
    unsigned long at = 0;
    // A tuple needs its full 8-byte head, so fewer bytes left at the end finish the search without
    // a match.
    while (at + 8 <= length) {
        uint32_t tupleTag = 0, word = 0;
        std::memcpy(&tupleTag, p + at, 4);
        std::memcpy(&word, p + at + 4, 4);
        const unsigned long payload = word & 0xFFFFFF;
        // The loop condition keeps the right side from going below zero, and comparing this way
        // avoids a sum that could overflow. A payload that runs past the end stops the whole
        // search.
        if (payload > length - at - 8) return nullptr;
        if (tupleTag == t) {
            if (size) *size = int(payload);
            if (type) *type = uint8_t(word >> 24);
            return reinterpret_cast<const uint32_t*>(p + at + 8);
        }
        // Payloads are padded to a multiple of 4: one of 11 bytes moves on by 8 + 12 = 20.
        at += 8 + (payload + 3) / 4 * 4;
    }
    return nullptr;
}

// ---- Single-shot services ----

unsigned QBMediaPlayerImporterQBHD::GetThumbnail(const std::string& path, unsigned frame, unsigned, unsigned,
                                                 ColorSpace cs, BitDepth bd, QBMediaPlayerImage* image)
{
    // The requested size has no name in this overload because it is not used: the embedded picture
    // comes in one size and is delivered as BGRA with 8 bits.
    if (!image || cs != Enums::ColorSpaceBGRA || bd != Enums::BitDepth8) return BadArgument;
    const Enums::FileType type = fileType(path);
    if (type != Enums::FileTypeMovie && type != Enums::FileTypeAVI) return BadArgument;
    QBMediaPlayerSampleBuffer sample;
    FrameFacts f;
    if (unsigned s = readFrame(path, type, frame, false, &sample, &f)) return s;
    if (!SupportsFourcc(f.codec)) return BadArgument;
    // The picture is an eighth of the sample's own channel, whatever size the file's header
    // claims: a hostile header must not size (and clear) gigabytes here.
    QBHD_SampleHeader header{};
    if (QBHD_ParseSampleHeader(sampleBytes(&sample), sampleSize(&sample), &header) != 0) return Failed;
    std::vector<uint8_t> words;
    try {
        // Both sides are rounded up to whole eighths at 4 bytes per pixel: 1920x1080 needs 240 *
        // 135 * 4 = 129600 bytes, and a height of 1082 would give 136 rows.
        words.resize(std::size_t((header.width + 7) / 8) * ((header.height + 7) / 8) * 4);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    DecoderHandle d;
    int w = 0, h = 0;
    if (QBHD_OpenDecoder(&d.d, nullptr) != 0 ||
        QBHD_GetThumbnail(d.d, sampleBytes(&sample), sampleSize(&sample), words.data(), words.size(), 0, &w, &h,
                          nullptr) != 0 ||
        w <= 0 || h <= 0)
        return Failed;
    // Sized by what the library returned, which need not equal the size computed from the header.
    if (unsigned s = image->AllocWithAutomaticScaleDetermination(unsigned(w), unsigned(h), Enums::ColorSpaceBGRA,
                                                                 Enums::BitDepth8, 1))
        return s;
    unsigned pitch = 0;
    image->GetPitch(&pitch);
    auto* out = static_cast<uint8_t*>(image->Buffer());
    // Each word holds three 10-bit fields (bits 22-31, 12-21, 2-11); their top eight bits
    // become the blue, green and red bytes, with an opaque alpha.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The source rows follow each other without padding, unlike the image's: with w = 240,
            // pixel x = 2 of row 1 starts at byte (240 + 2) * 4 = 968.
            const uint8_t* in = &words[(std::size_t(y) * w + x) * 4];
            // Built byte by byte, first byte highest, so the result does not depend on the
            // machine's byte order.
            const uint32_t X = uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3];
            uint8_t* px = out + std::size_t(y) * pitch + std::size_t(x) * 4;
            // The shifts drop the two lowest bits of each field, and the cast cuts off the fields
            // above. For X = 0xFFC00000 only the top field is full, which gives 0, 0 and 255 in
            // the three colour bytes.
            px[0] = uint8_t(X >> 4);
            px[1] = uint8_t(X >> 14);
            px[2] = uint8_t(X >> 24);
            px[3] = 255;
        }
    return Success;
}

unsigned QBMediaPlayerImporterQBHD::GetThumbnail(const std::string& path, unsigned frame, unsigned width,
                                                 unsigned height, ColorSpace cs, BitDepth bd,
                                                 QBMediaPlayerImporterUserData* userData, QBMediaPlayerImage* image)
{
    // User data is optional, but when given its subtype must be one of the codec's own codes.
    if ((userData && !SupportsFourcc(uint32_t(userData->GetSubtype()))) || !image || cs != Enums::ColorSpaceBGRA ||
        bd != Enums::BitDepth8)
        return BadArgument;
    const Enums::FileType type = fileType(path);
    // MP4 files get a status of their own here, the same one as a movie or AVI clip of another
    // codec further down.
    if (type == Enums::FileTypeMP4) return QBMediaPlayerFileReaderStatus::NoImageDescriptionExtension;
    if (type != Enums::FileTypeMovie && type != Enums::FileTypeAVI) return BadArgument;
    QBMediaPlayerSampleBuffer sample;
    FrameFacts f;
    if (unsigned s = readFrame(path, type, frame, false, &sample, &f)) return s;
    // Stricter than SupportsFourcc: a movie file that carries one of the AVI codes is turned away,
    // and so is the reverse.
    const bool ours = type == Enums::FileTypeAVI ? (f.codec == kFourCCAVI || f.codec == kFourCCAVILowerCase)
                                                  : f.codec == kFourCC;
    if (!ours) return QBMediaPlayerFileReaderStatus::NoImageDescriptionExtension;
    // The smallest decode that still covers the requested size.
    unsigned resolution = 3;
    // Both sides must be smaller than the request for a larger decode to be chosen. For a
    // 1920x1080 clip, 1000x600 selects 1 (960 and 540 are too small), 500x300 selects 2, and
    // 480x270 stays at 3.
    if (f.width / 2 < width && f.height / 2 < height)
        resolution = 1;
    else if (f.width / 4 < width && f.height / 4 < height)
        resolution = 2;
    const void* bytes = sampleBytes(&sample);
    const std::size_t size = sampleSize(&sample);
    DecoderHandle d;
    int w = 0, h = 0;
    QBHD_PixelFormat actual = 0;
    if (QBHD_OpenDecoder(&d.d, nullptr) != 0 ||
        QBHD_PrepareToDecode(d.d, 0, 0, fourCC("BGRa"), int(resolution), 0, bytes, size, &w, &h, &actual) != 0 ||
        w <= 0 || h <= 0)
        return Failed;
    // The ratio is a refinement: if the metadata cannot be opened or filled, 1:1 stays and the
    // thumbnail is still made.
    unsigned num = 1, den = 1;
    {
        MetadataHandle m;
        if (QBHD_OpenMetadata(&m.m) == 0 && QBHD_InitSampleMetadata(m.m, 0, bytes, size) == 0)
            pixelAspect(m.m, &num, &den);
    }
    const void* userBytes = userData && userData->Size() ? userData->Buffer() : nullptr;
    // The still type accepts corrections and also brings the still-only adjustments. This runs
    // after the library has been prepared, in the same order as in the decoder's Init.
    if (unsigned s = InitDecoder(d.d, &sample, Enums::ImageTypeStill, userBytes,
                                 userBytes ? uint32_t(userData->Size()) : 0, false))
        return s;
    QBMediaPlayerImage decoded;
    if (unsigned s = decoded.Alloc(unsigned(w), unsigned(h), Enums::ColorSpaceBGRA, Enums::BitDepth8, 1,
                                   double(num) / double(den), 1.0))
        return s;
    unsigned pitch = 0;
    decoded.GetPitch(&pitch);
    // No blackening is needed on failure, because the half-written picture is a local one.
    if (QBHD_DecodeSample(d.d, bytes, size, decoded.Buffer(), int(pitch)) != 0) return Failed;
    // The first time the caller's image is touched; after any earlier failure it is as it was.
    return image->CopyAtResolution(&decoded, Enums::ResolutionHalf);
}

unsigned QBMediaPlayerImporterQBHD::ImportSingleImageImmediate(const std::string& path, unsigned frame, ColorSpace cs,
                                                               BitDepth bd, Enums::Resolution resolution,
                                                               QBMediaPlayerImage* image, ImageTypes imageType,
                                                               bool linearDecodeHint)
{
    if (!image) return BadArgument;
    BitDepth depth;
    // The deep setting is compared as a plain number and decoded with 16 bits, for RGB and RGBA
    // only. Everything else has to be 8-bit BGRA.
    if (unsigned(bd) == kBitDepthDeep) {
        if (cs != Enums::ColorSpaceRGB && cs != Enums::ColorSpaceRGBA) return BadArgument;
        depth = Enums::BitDepth16;
    } else {
        if (bd != Enums::BitDepth8 || cs != Enums::ColorSpaceBGRA) return BadArgument;
        depth = Enums::BitDepth8;
    }
    const Enums::FileType type = fileType(path);
    if (type != Enums::FileTypeMovie && type != Enums::FileTypeAVI) return BadArgument;
    QBMediaPlayerSampleBuffer sample;
    FrameFacts f;
    // Asks for the file's pixel ratio too, which Decode may need for the image.
    if (unsigned s = readFrame(path, type, frame, true, &sample, &f)) return s;
    if (!SupportsFourcc(f.codec)) return BadArgument;
    QBMediaPlayerImporterQBHDDecoderParameters params(&sample, cs, depth, resolution, imageType, false,
                                                      linearDecodeHint);
    // The colour and depth pairs let through above all have an output format, so what fails here
    // is a resolution out of range or a sample header that cannot be parsed.
    if (!params.IsValid()) return Failed;
    // Lives for this one picture; its destructor closes the library objects on each return below.
    QBMediaPlayerImporterQBHDDecoder decoder;
    if (unsigned s = decoder.Init(&sample, params)) return s;
    return decoder.Decode(&sample, image);
}

namespace {
// Declared ahead because its definition stands further down, beside the tuple search it uses.
std::string cameraTimeCodeOf(QBMediaPlayerSampleBuffer* sample);
}  // namespace

unsigned QBMediaPlayerImporterQBHD::GetFileInfoEx(const std::string& path, QBMediaPlayerFileInfoVideoEx* info)
{
    if (!info) return BadArgument;
    const Enums::FileType type = fileType(path);
    if (type != Enums::FileTypeMovie && type != Enums::FileTypeAVI) return BadArgument;
    auto reader = QBMediaPlayerFileReader::ForFileType(type);
    if (unsigned s = reader->Open(path)) return s;
    unsigned codec = 0;
    if (unsigned s = reader->GetVideoCodecType(&codec)) return s;
    if (!SupportsFourcc(codec)) return Failed;
    QBMediaPlayerSampleBuffer sample;
    // All extended values come from the first sample. An empty one ends the call with the reader's
    // status, as there is no earlier sample to step back to.
    if (unsigned s = reader->ReadVideoSampleAtSampleIndex(0, sample)) return s;
    reader->Close();

    // One decoder answers both questions the sample's header is asked.
    const DecoderHandle d = sampleDecoder();
    // If the library decoder did not open, this becomes 0 and the encode format below becomes
    // None, while the values read from metadata tuples are still collected.
    info->numberOfStreams = streamsOf(d.d, &sample);
    info->numberOfStreamsKnown = true;
    // The status needs no check: both pointers are valid here, and a sample without the tuple
    // gives number 0 with Success.
    GetStartingUniqueFrameNumber(&sample, &info->startingUniqueFrameNumber);
    info->startingUniqueFrameNumberKnown = true;
    // The flag is set only when the tuple exists with the right size. Otherwise it keeps the value
    // the caller's record came with; the same holds for the time code base and drop frame below.
    if (GetStartingTimeCode(&sample, &info->startingTimeCode) == Success) info->startingTimeCodeKnown = true;
    info->cameraTimeCode = cameraTimeCodeOf(&sample);
    if (GetStartingTimeCodeBase(&sample, &info->timeCodeBase) == Success) info->timeCodeBaseKnown = true;
    if (GetStartingTimeCodeDropFrame(&sample, &info->dropFrame) == Success) info->dropFrameKnown = true;
    info->videoEncodeFormat = encodeFormatOf(d.d, &sample);
    info->videoEncodeFormatKnown = true;
    return Success;
}

// ---- What one sample tells ----

namespace {

const unsigned char* findTuple(QBMediaPlayerSampleBuffer* sample, const char (&t)[5], uint32_t* size)
{
    uint8_t type = 0;
    const std::size_t n = sampleSize(sample);
    // The search takes a signed 32-bit length, and a larger size would turn negative in the cast.
    if (n > 0x7FFFFFFF) return nullptr;
    return MetaDataFindInSample(sampleBytes(sample), int32_t(n), tag(t), size, &type);
}

// The "TIMC" text as the conversion writes it: the text, a zero byte and padding.
std::string cameraTimeCodeOf(QBMediaPlayerSampleBuffer* sample)
{
    uint32_t size = 0;
    const unsigned char* p = findTuple(sample, "TIMC", &size);
    if (!p) return {};
    const auto* text = reinterpret_cast<const char*>(p);
    // Stops at the first zero byte, or takes all size bytes when there is none, so the text needs
    // no terminator.
    return std::string(text, std::find(text, text + size, '\0'));
}

}  // namespace

// Success says only that the arguments were usable; a sample that cannot be read gives 0 streams.
// The temporary decoder lives until the end of the statement, long enough for the question.
unsigned QBMediaPlayerImporterQBHD::NumberOfStreamsInSample(QBMediaPlayerSampleBuffer* sample, unsigned* streams)
{
    if (!sample || !streams) return BadArgument;
    *streams = streamsOf(sampleDecoder().d, sample);
    return Success;
}

unsigned QBMediaPlayerImporterQBHD::GetStartingUniqueFrameNumber(QBMediaPlayerSampleBuffer* sample, unsigned* number)
{
    if (!sample || !number) return BadArgument;
    uint32_t size = 0;
    const unsigned char* p = findTuple(sample, "UFRM", &size);
    uint32_t value = 0;
    // A tuple that is absent or shorter than 4 bytes gives 0 and still Success, so a caller cannot
    // tell it from a stored 0. Copying avoids reading from an address that may not be aligned.
    if (p && size >= 4) std::memcpy(&value, p, 4);
    *number = value;
    return Success;
}

unsigned QBMediaPlayerImporterQBHD::GetStartingTimeCode(QBMediaPlayerSampleBuffer* sample, std::string* timeCode)
{
    if (!sample || !timeCode) return BadArgument;
    uint32_t size = 0;
    const unsigned char* p = findTuple(sample, "TIMC", &size);
    // Exactly 11 characters, as in "01:02:03:04". A longer payload with a zero byte and padding
    // fails here but is still read by cameraTimeCodeOf.
    if (!p || size != 11) return Failed;
    timeCode->assign(reinterpret_cast<const char*>(p), 11);
    return Success;
}

unsigned QBMediaPlayerImporterQBHD::GetStartingTimeCodeBase(QBMediaPlayerSampleBuffer* sample, unsigned char* base)
{
    if (!sample || !base) return BadArgument;
    uint32_t size = 0;
    const unsigned char* p = findTuple(sample, "TIMB", &size);
    // The base is a single byte, so a payload of 4 bytes is refused even if it holds a small
    // number.
    if (!p || size != 1) return Failed;
    *base = *p;
    return Success;
}

unsigned QBMediaPlayerImporterQBHD::GetStartingTimeCodeDropFrame(QBMediaPlayerSampleBuffer* sample, bool* dropFrame)
{
    if (!sample || !dropFrame) return BadArgument;
    uint32_t size = 0;
    const unsigned char* p = findTuple(sample, "TIMD", &size);
    // After this check only the byte value 1 means drop frame; 0, 2 or 255 give false with
    // Success.
    if (!p || size != 1) return Failed;
    *dropFrame = *p == 1;
    return Success;
}

unsigned QBMediaPlayerImporterQBHD::GetVideoEncodeFormat(QBMediaPlayerSampleBuffer* sample,
                                                         Enums::VideoEncodeFormat* format)
{
    // Beyond these null checks the call does not fail: a sample that cannot be read gives the
    // format None and Success.
    if (!sample || !format) return BadArgument;
    *format = encodeFormatOf(sampleDecoder().d, sample);
    return Success;
}
