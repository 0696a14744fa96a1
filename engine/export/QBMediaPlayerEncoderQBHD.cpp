// The intermediate-codec encoder: the workers' codec state, the choice of the input image, the
// stacking of stereo pairs and the metadata tuples of every sample.
#include "engine/export/QBMediaPlayerEncoderQBHD.h"

#include "engine/render/QBMediaPlayer3DDisplayTypeUtilities.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerOSUtilities.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "platform/Uuid.h"

#include <cstring>
#include <vector>

using namespace QBMediaPlayerStatus;

namespace {

// Tags as the codec takes them: the first character in the least significant byte.
constexpr std::uint32_t tag(const char (&s)[5])
{
    // Byte order is the reverse of QBFourCC: tag("GUID") is 0x44495547, where QBFourCC("GUID") is
    // 0x47554944. The two must not be exchanged. The casts to uint8_t keep a negative char from
    // spreading its sign over the higher bytes.
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}
constexpr std::uint32_t kTypeNumber = 2, kTypeIdentifier = 7;
constexpr std::uint32_t kStereoPair = 2;

struct Picture {
    const std::uint8_t* pixels = nullptr;
    std::size_t bytes = 0;  // the whole buffer: the codec reads no further
    unsigned pitch = 0;
};

// The image's pixels when it is width x height 8-bit BGRA; 2 when absent, 5 otherwise.
unsigned Checked(QBMediaPlayerImageSet* set, unsigned type, unsigned width, unsigned height, QBMediaPlayerImage** out)
{
    // *out is written only on success, so a caller must look at the status before using the image.
    QBMediaPlayerImage* image = nullptr;
    if (set->GetImage(QBMediaPlayerEnums::ImageTypes(type), &image) != Success || !image) return BadArgument;
    unsigned w = 0, h = 0;
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    if (image->GetDimensions(&w, &h) != Success || image->GetColorSpace(&cs) != Success ||
        image->GetBitDepth(&bd) != Success)
        return Failed;
    if (w != width || h != height || cs != QBMediaPlayerEnums::ColorSpaceBGRA || bd != QBMediaPlayerEnums::BitDepth8)
        return Failed;
    *out = image;
    return Success;
}

// Fetches address, size and row pitch without copying: the picture points into the image's own
// memory and is good only while the set has not been released.
unsigned PixelsOf(QBMediaPlayerImage* image, Picture* picture)
{
    void* pixels = nullptr;
    unsigned long long size = 0;
    if (image->GetPixelsPtr(&pixels, &size) != Success || image->GetPitch(&picture->pitch) != Success || !pixels)
        return Failed;
    picture->pixels = static_cast<const std::uint8_t*>(pixels);
    picture->bytes = std::size_t(size);
    return Success;
}

// One pool worker with a codec, metadata and stacking buffer of its own. Because no worker shares
// these, Run needs no lock even when two frames are encoded at once.
class CodecWorker : public QBMediaPlayerEncoderWorkerPool::Worker {
public:
    CodecWorker(QBMediaPlayerEncoder* encoder, const QBMediaPlayerEncoderQBHD::Job& job) : encoder_(encoder), job_(job)
    {
        const bool stereo = job.renderRequirements == kStereoPair;
        const std::uint32_t prcs = 0xFFFF, vchn = 2, vcgp = 0;
        // The chain stops at the first call that fails and leaves ready_ false; the factory in
        // Open then discards the worker. The tuples added here stay the same for the whole export,
        // while the frame number is added per sample in Run.
        ready_ = QBHD_OpenEncoder(&codec_, nullptr) == 0 && QBHD_MetadataOpen(&metadata_) == 0 &&
                 QBHD_MetadataAttach(codec_, metadata_) == 0 &&
                 QBHD_MetadataAdd(metadata_, tag("GUID"), kTypeIdentifier, 16, job.exportGUID.data(), 0) == 0 &&
                 QBHD_MetadataAdd(metadata_, tag("PRCS"), kTypeNumber, 4, &prcs, 0) == 0 &&
                 (!stereo || (QBHD_MetadataAdd(metadata_, tag("VCHN"), kTypeNumber, 4, &vchn, 0) == 0 &&
                              QBHD_MetadataAdd(metadata_, tag("VCGP"), kTypeNumber, 4, &vcgp, 0) == 0)) &&
                 // Prepared for one eye: with the stereo flag the codec reads the pair stacked (left
                 // above right) into a sample of two channels of this size.
                 QBHD_PrepareToEncode(codec_, int(job.width), int(job.height), job.pixelFormat, job.encodedFormat,
                                      stereo ? job.flags | QBHD_FLAG_STEREO : job.flags, job.quality) == 0 &&
                 QBHD_MetadataAttach(codec_, metadata_) == 0;
    }
    ~CodecWorker() override
    {
        // Either pointer may still be null if the constructor's chain broke off early. The codec
        // goes first, as the metadata is attached to it.
        if (codec_) QBHD_CloseEncoder(codec_);
        if (metadata_) QBHD_MetadataClose(metadata_);
    }
    bool ready() const { return ready_; }

    unsigned Run(void* input, QBMediaPlayerSampleBuffer* out) override
    {
        // Encode queued a QBMediaPlayerImageSet pointer, so the void pointer must first be cast
        // back to exactly that type; only then can dynamic_cast find the derived set that knows
        // the frame index.
        auto* set = dynamic_cast<QBMediaPlayerImageSetAsyncPipeline*>(static_cast<QBMediaPlayerImageSet*>(input));
        unsigned index = 0;
        if (!set || set->GetPlayListFrameIndex(&index) != Success) return Failed;
        Picture picture;
        if (const unsigned s = Input(set, &picture); s != Success) return s;
        const std::uint32_t frame = index;
        const void* data = nullptr;
        std::size_t size = 0;
        // The order matters: the frame number must be in the metadata, and the metadata attached
        // again, before the frame is encoded, or the sample would not carry its own number.
        if (QBHD_MetadataAdd(metadata_, tag("UFRM"), kTypeNumber, 4, &frame, 0) != 0 ||
            QBHD_MetadataAttach(codec_, metadata_) != 0 ||
            QBHD_EncodeSampleInBuffer(codec_, picture.pixels, picture.bytes, int(picture.pitch)) != 0 ||
            QBHD_GetSampleData(codec_, &data, &size) != 0)
            return Failed;
        // Encoded: the rendered images go back to the renderer while the sample waits its turn
        // to be written.
        encoder_->ReleaseImages(set);
        // Samples differ a little in size: a buffer that must grow takes an eighth more, so that
        // it is not replaced, and its fresh pages faulted in while the sample is copied, at
        // nearly every new largest sample.
        const long long bytes = (long long)size;
        // For a sample of 8,000,000 bytes and a smaller buffer this asks for 9,000,000; the call
        // after it then sets the exact 8,000,000, so the spare room does not count as sample data.
        if (out->BufferSize() < bytes && out->Alloc(bytes + bytes / 8, nullptr) != Success) return OutOfMemory;
        if (out->Alloc(bytes, nullptr) != Success) return OutOfMemory;
        std::memcpy(out->Buffer(), data, size);
        return encoder_->EncodeComplete(out);
    }

private:
    // Finds the codec's input for one set. A single image is passed on in place, so the set may be
    // released only after encoding; a stereo pair is copied into stacked_.
    unsigned Input(QBMediaPlayerImageSet* set, Picture* picture)
    {
        // Open does not check the requirement, so an unsupported one is turned down here, frame by
        // frame. r & (r - 1) is zero only for a single bit: 32 passes, while 48 leaves 32 and
        // gives NotValid.
        const std::uint32_t r = job_.renderRequirements;
        unsigned type = 0;
        if (r == 1)
            type = QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::Get3DDisplayType();
        else if (r == 4)
            type = 0x8000;
        else if (r == 8 || (r >= 16 && r <= 0x20000 && (r & (r - 1)) == 0))
            type = r;
        else if (r != kStereoPair)
            return NotValid;
        QBMediaPlayerImage* image = nullptr;
        if (r != kStereoPair) {
            // The codec was prepared for exactly this width and height, so an image of another
            // size is refused, not scaled.
            if (const unsigned s = Checked(set, type, job_.width, job_.height, &image); s != Success) return s;
            return PixelsOf(image, picture);
        }
        // The left eye above the right in one picture of double height.
        QBMediaPlayerImage *left = nullptr, *right = nullptr;
        if (const unsigned s = Checked(set, QBMediaPlayerEnums::ImageTypeLeftEye, job_.width, job_.height, &left);
            s != Success)
            return s;
        if (const unsigned s = Checked(set, QBMediaPlayerEnums::ImageTypeRightEye, job_.width, job_.height, &right);
            s != Success)
            return s;
        Picture l, rr;
        if (PixelsOf(left, &l) != Success || PixelsOf(right, &rr) != Success) return Failed;
        // Bytes of a packed BGRA row. Computed as size_t, so that the products below do not wrap
        // at 32 bits.
        const std::size_t row = std::size_t(job_.width) * 4;
        // Sizes are fixed for the worker's life, so only its first pair allocates. At 1920 x 1080
        // a row is 7,680 bytes and the stack 16,588,800, with the right eye starting at byte
        // 8,294,400.
        stacked_.resize(row * job_.height * 2);
        for (unsigned y = 0; y < job_.height; ++y) {
            // Row by row, because each image may have padding after its pixels and the two pitches
            // may differ; the stacked picture has none, so its pitch is row.
            std::memcpy(&stacked_[row * y], l.pixels + std::size_t(l.pitch) * y, row);
            std::memcpy(&stacked_[row * (job_.height + y)], rr.pixels + std::size_t(rr.pitch) * y, row);
        }
        picture->pixels = stacked_.data();
        picture->bytes = stacked_.size();
        picture->pitch = unsigned(row);
        return Success;
    }

    QBMediaPlayerEncoder* encoder_;
    QBMediaPlayerEncoderQBHD::Job job_;
    QBHD_Encoder* codec_ = nullptr;
    QBHD_Metadata* metadata_ = nullptr;
    std::vector<std::uint8_t> stacked_;
    bool ready_ = false;
};

}  // namespace

QBMediaPlayerEncoderQBHD::QBMediaPlayerEncoderQBHD(QBHD_PixelFormat pixelFormat, QBHD_EncodedFormat encodedFormat,
                                                   unsigned flags, QBHD_EncodingQuality quality,
                                                   QBMediaPlayerEncoderOwner* owner)
    : QBMediaPlayerEncoder(owner), pixelFormat_(pixelFormat), encodedFormat_(encodedFormat), flags_(flags),
      quality_(quality)
{
    // Setting bit 0x20 turns a last character 'A' into 'a', so both BGRA and BGRa are accepted and
    // every other pixel format makes the encoder invalid.
    valid_ = (pixelFormat | 0x20) == QBFourCC("BGRa") && pool_.IsValid();
}

// Pool threads use this object through the workers' encoder_ pointer and the error callback, so
// they must be stopped before the members go.
QBMediaPlayerEncoderQBHD::~QBMediaPlayerEncoderQBHD() { Close(); }

unsigned QBMediaPlayerEncoderQBHD::Open(unsigned width, unsigned height, std::uint32_t renderRequirements)
{
    if (!valid_) return NotValid;
    if (width == 0 || height == 0) return BadArgument;
    std::lock_guard lock(openMutex_);
    // Unlike a call to Close, a second Open changes nothing: the running workers keep their
    // settings until they are stopped.
    if (open_) return Refused;
    Job job{pixelFormat_, encodedFormat_, flags_, quality_, renderRequirements, width, height, {}};
    // Drawn once per Open and copied to each worker with the job, so all samples of one export
    // carry the same identifier.
    job.exportGUID = qb::platform::randomUuid();
    unsigned cores = 0;
    if (const unsigned s = QBMediaPlayerOSUtilities::GetNumberOfRealCoresOnHostMachine(&cores); s != Success) return s;
    // One worker on machines with up to two real cores, otherwise two: 2 cores give 1, 8 cores
    // give 2. With two, a later frame can be finished before an earlier one, so the owner must not
    // take the order of completions for frame order.
    const unsigned workers = cores <= 2 ? 1 : 2;
    // The factory holds its own copy of the job and does not depend on this function's local
    // variable. open_ is set only after a successful start, so a failed Open can be repeated.
    const unsigned status = pool_.Start(
        workers,
        [this, job]() -> std::unique_ptr<QBMediaPlayerEncoderWorkerPool::Worker> {
            auto worker = std::make_unique<CodecWorker>(this, job);
            if (!worker->ready()) return nullptr;  // its frames fail and are reported
            return worker;
        },
        [this](unsigned error) { Error(error); });
    if (status != Success) return status;
    open_ = true;
    return Success;
}

unsigned QBMediaPlayerEncoderQBHD::Encode(QBMediaPlayerImageSet* set, QBMediaPlayerSampleBuffer* buffer)
{
    if (!valid_) return NotValid;
    if (!set || !buffer) return BadArgument;
    // Only queues the pair; set and buffer must stay alive until a worker has completed or failed
    // them.
    return pool_.Submit(set, buffer);
}

unsigned QBMediaPlayerEncoderQBHD::Close()
{
    if (!valid_) return NotValid;
    std::lock_guard lock(openMutex_);
    // Without a successful Open there is no running pool to stop, and the call just returns
    // Success; afterwards Open may start a new one.
    if (open_) pool_.Stop();
    open_ = false;
    return Success;
}

// Together with the bit depth below, this names the input that Checked demands of every image, not
// the format of the encoded samples.
unsigned QBMediaPlayerEncoderQBHD::GetColorSpace(QBMediaPlayerEnums::ColorSpace* cs)
{
    return CopyOut(valid_, cs, QBMediaPlayerEnums::ColorSpaceBGRA);
}

unsigned QBMediaPlayerEncoderQBHD::GetBitDepth(QBMediaPlayerEnums::BitDepth* bd)
{
    return CopyOut(valid_, bd, QBMediaPlayerEnums::BitDepth8);
}
