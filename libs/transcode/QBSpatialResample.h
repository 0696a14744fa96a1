#pragma once
// The spatial resample stage: removes the fisheye distortion of the maker's lenses with a warp
// mesh, and resizes, crops, letterboxes and mirrors frames with the bilinear scaler. Each
// worker builds its mesh and scaler for the frames it sees and builds them again when a frame
// of another size or format arrives. A frame needing neither passes through untouched.

#include <cstdint>
#include <optional>

#include "libs/common/Value.h"
#include "libs/runtime/FourCC.h"
#include "libs/runtime/PipeElement.h"
#include "libs/runtime/PipeWorker.h"
#include "libs/transcode/GeoMesh.h"
#include "libs/transcode/PixelConvertLib.h"

namespace qb::runtime {
class videoFrame;
}

namespace qb::transcode {

// The camera codes that choose a lens strength, read from a frame's metadata ("FIRM", "LENS",
// "FOV" and a zero character, "SETT").
struct CameraLens {
    int generation = -1, model = -1, lens = -1, fovMode = -1;
};
CameraLens cameraLensFrom(const qb::Value& metadata);

// Where the scaler puts the source picture in the output, for one input geometry.
struct ResampleGeometry {
    ScaleRect source{}, destination{};  // destination width negative for a horizontal flip
    int outputWidth = 0, outputHeight = 0;
    bool needsScaler = false;
};
// Empty for sizes that cannot be scaled (nothing to scale from, or a requested size that is
// not a number between 1 and 16384).
std::optional<ResampleGeometry> resampleGeometry(std::uint32_t width, std::uint32_t height, std::uint32_t hSpacing,
                                                 std::uint32_t vSpacing, double requestedWidth, double requestedHeight,
                                                 std::int64_t mode, bool flipHorizontal, bool flipVertical);

class QBSpatialResample : public qb::runtime::PipeWorker {
public:
    using PipeWorker::PipeWorker;
    ~QBSpatialResample() override;

    void initParameters(const qb::runtime::PipePayload& parameters) override;
    qb::runtime::PipePayload processCreateFrame(qb::runtime::PipePayload frame) override;
    qb::runtime::PipePayload cleanup() override;

    // The scaler's memory: 16-byte aligned and zeroed.
    void* AlignedMalloc(std::size_t size);
    void AlignedFree(void* block);

private:
    // What a mesh or scaler was built for; a frame that differs has them built again.
    struct Shape {
        std::uint32_t width = 0, height = 0, rowBytes = 0;
        qb::runtime::FourCC format = 0;
        std::uint32_t hSpacing = 0, vSpacing = 0;
        bool operator==(const Shape&) const = default;
    };
    static Shape shapeOf(const qb::runtime::videoFrame& frame);
    void setUpMesh(const qb::runtime::videoFrame& frame, const Shape& shape);
    void setUpScaler(const Shape& shape);
    void closeScaler();
    void destroyMesh();

    ScaleHandle scaleInfo_ = nullptr;
    std::int32_t destRows_ = 0, destCols_ = 0;
    std::int32_t destRowPitch_ = 0;
    std::uint32_t vSpacing_ = 1, hSpacing_ = 1;
    qb::runtime::FourCC pixelFormat_ = 0;
    qb::Value convertParameters_;
    bool imageSizeEnabled_ = false, fisheyeRemovalEnabled_ = false, preserveHorizontalFov_ = false;
    // A mirror is asked for ("imageResizeFlipHorizontal" or "imageResizeFlipVertical" 1), with
    // or without a size change: a rig mounted upside down is mirrored at its own size.
    bool flipping_ = false;
    geomesh_t* mesh_ = nullptr;
    // Set once a shape was tried: a mesh or scaler that could not be made (or is not needed)
    // for it is not tried again for every frame of that shape.
    std::optional<Shape> meshShape_, scalerShape_;
};

class QBPipeSpatialResample : public qb::runtime::PipeElement {
public:
    QBPipeSpatialResample(const qb::Value& parameters, qb::runtime::PipeIn inp, qb::runtime::PipeOut outp,
                          int threadsToSpawn);
};

}  // namespace qb::transcode
