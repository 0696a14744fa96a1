/*
 * Corrects lens distortion and resizes, crops, letterboxes or mirrors video frames, one frame per
 * call of processCreateFrame. The warp runs first and the scaler reads its result; either can be
 * skipped, and a frame that neither changes goes on as the payload it came in. Mesh and scaler are
 * costly to set up, so they are kept together with the Shape they were built for and rebuilt when
 * a frame of another shape arrives. A stored shape without a mesh or scaler means the question is
 * settled and there is nothing to apply; no stored shape means the next frame tries again.
 */
#include "libs/transcode/QBSpatialResample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libs/runtime/RuntimeLog.h"
#include "libs/runtime/videoFrame.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "platform/taskqueue/RowBands.h"

namespace qb::transcode {

using namespace qb::runtime;

namespace {

constexpr int kMeshColumns = 40, kMeshRows = 30;
constexpr int kMeshVersion = 2;
// The largest width or height in pixels that resampleGeometry accepts.
constexpr double kLargestOutput = 16384;

// The context is the worker that setUpScaler passes to ScaleCreate, so the worker must outlive its
// scaler.
void* QB_Callback_Malloc(std::size_t size, void* context) {
    return static_cast<QBSpatialResample*>(context)->AlignedMalloc(size);
}
void QB_Callback_Free(void* block, void* context) { static_cast<QBSpatialResample*>(context)->AlignedFree(block); }

// The codec metadata of a frame: its "clipMetadata" entry, the "ClipMetadata" entry the decode
// stages wrap the clip's tags in, or the dictionary itself.
const qb::Value* clipTag(const qb::Value& metadata, std::string_view tag) {
    // A wrapper that lacks the tag does not end the search: the next wrapper and then the
    // dictionary itself are still tried.
    for (const char* wrapper : {"clipMetadata", kClipMetadata})
        if (const qb::Value* clip = metadata.find(wrapper); clip && clip->isDictionary())
            if (const qb::Value* v = clip->find(tag)) return v;
    return metadata.isDictionary() ? metadata.find(tag) : nullptr;
}

// The first element of a tag as a character: a text's first character, or an array's first
// element (a text or a character code).
int firstCharacter(const qb::Value* v) {
    // -1 stands for no character. Text goes through an unsigned byte, so a character above 127
    // cannot turn negative and be mistaken for it.
    if (!v) return -1;
    if (const qb::Array* a = v->array()) {
        if (a->empty()) return -1;
        v = &a->front();
    }
    if (const std::string* s = v->text()) return s->empty() ? -1 : std::uint8_t((*s)[0]);
    // The low byte of a code counts: 0x153 gives 0x53, the character 'S'.
    if (auto n = v->toInt64()) return int(*n & 0xFF);
    return -1;
}

// A frame made black and then painted is a picture, not a generated black frame.
void markFilled(videoFrame& frame) {
    std::vector<std::uint8_t> pixels = std::move(frame.imageData());
    frame.addFieldNoCopy(std::move(pixels), frame.getFrameFormat());
}

}  // namespace

// Reads the camera's generation, model, lens and field of view from the clip's tags; what a tag
// does not settle keeps its default or becomes -1. The field of view comes from its own tag first,
// then from the settings word, and last from the camera model.
CameraLens cameraLensFrom(const qb::Value& metadata) {
    CameraLens c;
    if (const qb::Value* firm = clipTag(metadata, "FIRM"); firm && firm->text() && firm->text()->size() > 5) {
        const std::string& f = *firm->text();
        // The characters count by position: "HD3.11" gives generation 3 from index 2 and model 11
        // from indexes 4 and 5, and "HD2.01" gives generation 2 and model 1. The size test above
        // makes index 5 valid.
        c.generation = f[2] >= '1' && f[2] <= '3' ? f[2] - '0' : -1;
        if (f[4] == '1') c.model = f[5] == '0' ? 10 : f[5] == '1' ? 11 : -1;
        else if (f[4] == '0') c.model = f[5] >= '1' && f[5] <= '3' ? f[5] - '0' : -1;
    }
    switch (firstCharacter(clipTag(metadata, "LENS"))) {
    case 'S': c.lens = 0; break;
    case 'T': c.lens = 1; break;
    default: break;
    }
    // The tag is four characters long with a zero byte at the end; without the explicit length the
    // view would stop at three and not match.
    switch (firstCharacter(clipTag(metadata, std::string_view("FOV\0", 4)))) {
    case 'W': c.fovMode = 0; break;
    case 'M': c.fovMode = 1; break;
    case 'N': c.fovMode = 2; break;
    default: break;
    }
    bool wide = false;
    if (c.fovMode == -1)
        if (const qb::Value* sett = clipTag(metadata, "SETT"); sett && sett->array() && sett->array()->size() > 1)
            if (auto word = (*sett->array())[1].toInt64()) {
                // Bits 1 and 2 hold the field of view and bit 5 the wide flag: 0x24 gives (0x24 >>
                // 1) & 3 = 2 with wide set.
                const int low = int(*word & 0xFF);
                c.fovMode = (low >> 1) & 3;
                wide = (low & 0x20) != 0;
            }
    // The wide flag replaces the value just read, but for generation 3, model 11 alone. It is read
    // only when the field-of-view tag gave nothing, so that tag has precedence.
    if (c.generation == 3 && c.model == 11 && wide) c.fovMode = 3;
    else if (c.fovMode < 0 && c.generation == 3 && (c.model == 1 || c.model == 2)) c.fovMode = 0;
    return c;
}

// Works out which part of the source is read and where it lands in the output. Mode 1 crops the
// source to the requested shape, mode 2 fits the whole picture inside with borders, mode 3
// stretches it, and any other mode keeps the requested width and derives the height. Empty when a
// size is unusable.
std::optional<ResampleGeometry> resampleGeometry(std::uint32_t w, std::uint32_t h, std::uint32_t hSpacing,
                                                 std::uint32_t vSpacing, double requestedWidth, double requestedHeight,
                                                 std::int64_t mode, bool flipHorizontal, bool flipVertical) {
    // A requested size must be a usable number of pixels; nothing is scaled from an empty source.
    auto usable = [](double v) { return std::isfinite(v) && v >= 1 && v <= kLargestOutput; };
    // A size entry that is absent arrives here as 0 and is refused with the rest.
    if (w == 0 || h == 0 || !usable(requestedWidth) || !usable(requestedHeight)) return std::nullopt;
    const double W = std::round(requestedWidth), H = std::round(requestedHeight);
    // An unset spacing means square pixels.
    const double A = hSpacing && vSpacing ? double(hSpacing) / vSpacing : 1.0;
    // S is the shape of the source as displayed, E the requested one. 1440x1080 with a spacing of
    // 4:3 gives 1.333 * 1.333 = 1.778, the same as 1920x1080 with square pixels.
    const double S = double(w) / h * A, E = W / H;
    ResampleGeometry g;
    g.source = {0, 0, double(w), double(h)};
    double dw = W, dh = H, outH = H;
    switch (mode) {
    case 1:
        // A source wider than the request loses its sides, a narrower one its top and bottom.
        // 1920x1080 to 1440x1080 keeps round(1.333 * 1080) = 1440 columns, starting at x = 960 -
        // 720 = 240.
        if (S > E) g.source.width = std::round(E * h / A);
        else g.source.height = std::round(A * w / E);
        // Clamped before the position is computed: w - width must not be negative, since
        // std::clamp needs its lower bound not above its upper one.
        g.source.width = std::clamp(g.source.width, 1.0, double(w));
        g.source.height = std::clamp(g.source.height, 1.0, double(h));
        g.source.x = std::clamp(std::round(w * 0.5 - g.source.width * 0.5), 0.0, w - g.source.width);
        g.source.y = std::clamp(std::round(h * 0.5 - g.source.height * 0.5), 0.0, h - g.source.height);
        break;
    case 2:
        // 1920x1080 into 1024x768 gives a height of 1024 / 1.778 = 576, which leaves 96 rows above
        // and below.
        if (S > E) dh = std::min<double>(std::roundf(float(W / S)), H);
        else dw = std::roundf(float(S * H));
        break;
    case 3: break;
    default:
        // The requested height is replaced: 1920x1080 at width 1024 gives an output of 1024x576,
        // whatever height was asked for.
        dh = std::roundf(float(W / S));
        outH = dh;
        break;
    }
    dw = std::min(dw, W);
    // Checked again because the derived sides can leave the range: a 4000x1 source fitted to width
    // 100 rounds to height 0, and 100x2000 at width 1000 would need 20000 rows.
    if (!usable(dw) || !usable(dh) || !usable(outH)) return std::nullopt;
    g.outputWidth = int(W);
    g.outputHeight = int(outH);
    // A horizontal flip is a negative width, with x still the left edge of the picture. The
    // vertical flip is not in the rectangle; setUpScaler puts it into the row pitch.
    g.destination = {std::round((W - dw) * 0.5), std::round((outH - dh) * 0.5), flipHorizontal ? -dw : dw, dh};
    // A flip is work even at the same size: the mirrored picture was asked for.
    g.needsScaler = w != std::uint32_t(W) || h != std::uint32_t(outH) || flipVertical || flipHorizontal ||
                    dw != W || dh != outH || g.source.width != w || g.source.height != h;
    return g;
}

QBPipeSpatialResample::QBPipeSpatialResample(const qb::Value& parameters, PipeIn inp, PipeOut outp,
                                             int threadsToSpawn)
    : PipeElement(PipePayload::make(parameters), inp, outp, threadsToSpawn, workerClass<QBSpatialResample>(),
                  "QBSpatialResample") {}

QBSpatialResample::~QBSpatialResample() {
    // Done in the destructor body, while the object is still whole, because the scaler was given
    // callbacks that free memory through it.
    closeScaler();
    destroyMesh();
}

void* QBSpatialResample::AlignedMalloc(std::size_t size) {
    // Rounds up to a multiple of 16, the alignment: 100 becomes 112. A size close to the maximum
    // wraps to a smaller number, which the next test turns into a failed allocation. A request for
    // 0 bytes still gets a block of 16, and blocks come back zeroed.
    const std::size_t rounded = (size + 15) & ~std::size_t{15};
    if (rounded < size) return nullptr;
    void* block = std::aligned_alloc(16, rounded == 0 ? 16 : rounded);
    if (block) std::memset(block, 0, rounded == 0 ? 16 : rounded);
    return block;
}

void QBSpatialResample::AlignedFree(void* block) {
    if (block) std::free(block);
}

void QBSpatialResample::initParameters(const PipePayload& parameters) {
    // A payload that holds no Value leaves convertParameters_ as it was; the switches below are
    // read from it either way.
    if (const qb::Value* p = parameters.get<qb::Value>()) convertParameters_ = *p;
    imageSizeEnabled_ = switchOn(convertParameters_, kRDCImageSizeEnable);
    fisheyeRemovalEnabled_ = switchOn(convertParameters_, kRDCFisheyeRemovalEnable);
    preserveHorizontalFov_ = switchOn(convertParameters_, kRDCPreserveHorizontalFov);
    flipping_ = switchOn(convertParameters_, kRDCImageFlipHorizontal) || switchOn(convertParameters_, kRDCImageFlipVertical);
}

// Gathers what the mesh and the scaler depend on; two frames with equal shapes can share both.
QBSpatialResample::Shape QBSpatialResample::shapeOf(const videoFrame& f) {
    return {f.width(), f.height(), f.rowSize(), f.getFrameFormat(), f.hSpacing(), f.vSpacing()};
}

void QBSpatialResample::closeScaler() {
    if (scaleInfo_) ScaleClose(scaleInfo_);
    scaleInfo_ = nullptr;
    // Forgetting the shape along with the handle makes the next frame that needs a scaler set one
    // up.
    scalerShape_.reset();
}

void QBSpatialResample::destroyMesh() {
    geomesh_destroy(mesh_);
    mesh_ = nullptr;
    meshShape_.reset();
}

void QBSpatialResample::setUpMesh(const videoFrame& frame, const Shape& shape) {
    // The warp reads 8-bit 4:2:2 only; other formats pass on unwarped rather than garbled.
    if (shape.format != k2vuy) {
        runtimeLog("QBSpatialResample: fisheye removal needs 2vuy frames, got " + fourCCText(shape.format));
        // Storing the shape without a mesh stops this check, and its log line, from repeating for
        // each frame of the same shape.
        meshShape_ = shape;
        return;
    }
    const CameraLens c = cameraLensFrom(frame.metadata());
    const int w = int(shape.width), h = int(shape.height);
    float strength = 0;
    geomesh_fisheye_zorvi_calculate(w, h, c.generation, c.model, c.lens, c.fovMode, &strength);
    if (std::fabs(strength) <= 0.1f) {
        // No correction for this camera: an identity warp would only blacken the edges.
        meshShape_ = shape;
        return;
    }
    // Warped frames get the format's own row pitch, whatever the input's was.
    const int pitch = int(shape.rowBytes), outPitch = int(videoFrame::rowPitchFor(shape.format, shape.width));
    geomesh_t* mesh = geomesh_create(kMeshColumns, kMeshRows);
    const int version = kMeshVersion;
    // The steps build on one another, and the chain stops at the first that fails, so the cache is
    // made only from an adjusted mesh.
    const bool made = mesh && geomesh_init(mesh, w, h, pitch, shape.format, w, h, outPitch, shape.format) == 0 &&
                      geomesh_fisheye_zorvi_adjustmesh(mesh, &version, preserveHorizontalFov_ ? 2 : 0, w, h,
                                                       c.generation, c.model, c.lens, c.fovMode) == 0 &&
                      geomesh_cache_init_bilinear_2vuy(mesh) == 0;
    if (!made) {
        geomesh_destroy(mesh);  // the next frame tries again
        return;
    }
    // Kept only once complete, so processCreateFrame can take a non-null mesh_ as ready to use.
    mesh_ = mesh;
    meshShape_ = shape;
}

void QBSpatialResample::setUpScaler(const Shape& shape) {
    // Without a size change the picture keeps its own size (stretched onto itself) and is
    // only mirrored.
    const auto geometry = resampleGeometry(shape.width, shape.height, shape.hSpacing, shape.vSpacing,
                                           imageSizeEnabled_ ? realEntry(convertParameters_, kRDCResizedWidth).value_or(0)
                                                             : double(shape.width),
                                           imageSizeEnabled_ ? realEntry(convertParameters_, kRDCResizedHeight).value_or(0)
                                                             : double(shape.height),
                                           imageSizeEnabled_ ? intEntry(convertParameters_, kRDCCenterCrop).value_or(0) : 3,
                                           switchOn(convertParameters_, kRDCImageFlipHorizontal),
                                           switchOn(convertParameters_, kRDCImageFlipVertical));
    if (!geometry) {
        runtimeLog("QBSpatialResample: no resize of " + std::to_string(shape.width) + "x" +
                   std::to_string(shape.height) + " frames to the requested size");
        // The shape is recorded so that the message appears once per shape and later frames pass
        // on unscaled.
        scalerShape_ = shape;
        return;
    }
    // The picture would come out unchanged, so no scaler is made and processCreateFrame skips the
    // copy.
    if (!geometry->needsScaler) {
        scalerShape_ = shape;
        return;
    }
    const bool flipVertical = switchOn(convertParameters_, kRDCImageFlipVertical);
    const std::uint64_t pitch = videoFrame::rowPitchFor(shape.format, std::uint32_t(geometry->outputWidth));
    // The sign carries the vertical flip; users of destRowPitch_ must take its absolute value to
    // get a row's length.
    const int rowBytes = int(pitch) * (flipVertical ? -1 : 1);
    ScaleHandle handle = nullptr;
    const std::uint16_t status = ScaleCreate(int(shape.width), int(shape.height), geometry->source,
                                             int(shape.rowBytes), shape.format, geometry->outputWidth,
                                             geometry->outputHeight, geometry->destination, rowBytes, shape.format,
                                             &handle, QB_Callback_Malloc, QB_Callback_Free, this);
    // Leaves scalerShape_ empty, unlike the other failures, which would repeat for the same shape.
    if (status == kScaleOutOfMemory) return;  // the next frame tries again
    if (status != kScaleNoErr) {
        runtimeLog("QBSpatialResample: " + fourCCText(shape.format) + " frames of " + std::to_string(shape.width) +
                   "x" + std::to_string(shape.height) + " cannot be resized");
        scalerShape_ = shape;
        return;
    }
    scaleInfo_ = handle;
    scalerShape_ = shape;
    // The output size and format are kept beside the handle, because processCreateFrame must
    // create frames that match what the scaler was made for.
    destCols_ = geometry->outputWidth;
    destRows_ = geometry->outputHeight;
    destRowPitch_ = rowBytes;
    hSpacing_ = shape.hSpacing;
    vSpacing_ = shape.vSpacing;
    pixelFormat_ = shape.format;
}

// Paints into new frames and leaves the input frame's pixels alone. When a stage cannot work, the
// picture from the stage before it goes on.
PipePayload QBSpatialResample::processCreateFrame(PipePayload payload) {
    const std::shared_ptr<videoFrame> in = payload.share<videoFrame>();
    if (!in || !in->getImage() || (!fisheyeRemovalEnabled_ && !imageSizeEnabled_ && !flipping_)) return payload;
    const Shape shape = shapeOf(*in);
    // Only frames that hold every row they claim are worked on.
    if (shape.width == 0 || shape.height == 0 || shape.rowBytes == 0 ||
        in->imageData().size() < std::uint64_t{shape.rowBytes} * shape.height)
        return payload;

    // An empty meshShape_ differs from any shape, so this covers the first frame and retries as
    // well as a change of format or size.
    if (fisheyeRemovalEnabled_ && meshShape_ != shape) {
        destroyMesh();
        setUpMesh(*in, shape);
    }
    tVFInfo info;
    in->getInfo(info, true);
    std::shared_ptr<videoFrame> current = in;
    if (mesh_) {
        auto warped = std::make_shared<videoFrame>(info);
        warped->setDisplayTime(in->displayTime());
        warped->blackFrameof(shape.format);
        // The mesh writes rows deststride bytes apart; in a frame with another row size they would
        // land in the wrong place, so such a frame is not warped.
        if (warped->rowSize() == std::uint32_t(mesh_->deststride)) {
            const std::uint8_t* src = in->getImage();
            std::uint8_t* dst = warped->getImage();
            // The bands fill separate rows of one picture. The pointers must stay valid until the
            // last band is done, so markFilled, which moves the pixels out of the frame, comes
            // after.
            qb::platform::forEachRowBand(int(shape.height), [&](int first, int end) {
                geomesh_apply_bilinear_2vuy(mesh_, src, dst, first, end);
            });
            markFilled(*warped);
            current = warped;
        }
    }
    // The scaler reads the warped frame when there is one, whose row pitch may differ.
    Shape scaled = shape;
    scaled.rowBytes = current->rowSize();
    if ((imageSizeEnabled_ || flipping_) && scalerShape_ != scaled) {
        closeScaler();
        setUpScaler(scaled);
    }
    if (scaleInfo_) {
        tVFInfo out = info;
        // The new frame takes over the input's information except for what the scaler changes; the
        // display time is set separately below.
        out.width = out.trackWidth = std::uint32_t(destCols_);
        out.height = std::uint32_t(destRows_);
        out.hSpacing = hSpacing_;
        out.vSpacing = vSpacing_;
        auto resized = std::make_shared<videoFrame>(out);
        resized->setDisplayTime(in->displayTime());
        // The frame must be made black first, as that gives it its pixels and row size. It also
        // supplies the black borders when the picture does not fill the output.
        if (resized->blackFrameof(pixelFormat_) && resized->rowSize() == std::uint32_t(std::abs(destRowPitch_)))
            if (ImageScaleCrop(scaleInfo_, current->getImage(), resized->getImage()) == kScaleNoErr) {
                markFilled(*resized);
                current = resized;
            }
    }
    // The same pointer means that neither stage made a new frame, so the original payload goes on.
    if (current == in) return payload;
    current->setCompletion(in->completed());
    return PipePayload(current);
}

PipePayload QBSpatialResample::cleanup() {
    // Releases both before the worker ends; the destructor's calls then find no scaler and no mesh
    // left.
    closeScaler();
    destroyMesh();
    return {};
}

}  // namespace qb::transcode
