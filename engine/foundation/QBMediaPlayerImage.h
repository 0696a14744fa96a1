#pragma once
// The engine's picture: one interleaved pixel buffer (rows top to bottom, no gap between them)
// with its size, colour space, bit depth, alpha channel count, pixel-aspect scaling, orientation
// and GUID. Pixel memory is 64-byte aligned for SIMD and sized in 64 bits.

#include "QBMediaPlayerCrossPlatformGUID.h"
#include "QBMediaPlayerEnums.h"
#include "QBMediaPlayerGenericBuffer.h"
#include "QBMediaPlayerKeyedQueueEntry.h"

#include <string>
#include <vector>

class QBMediaPlayerPlayListEntryEffect;

class QBMediaPlayerImage {
public:
    using ColorSpace = QBMediaPlayerEnums::ColorSpace;
    using BitDepth = QBMediaPlayerEnums::BitDepth;
    static constexpr long long kAlignment = 64;
    // Larger pictures are refused (2) rather than allocated.
    static constexpr unsigned long long kMaxBytes = 1ull << 32;

    QBMediaPlayerImage() = default;
    QBMediaPlayerImage(const QBMediaPlayerImage&) = delete;
    QBMediaPlayerImage& operator=(const QBMediaPlayerImage&) = delete;
    virtual ~QBMediaPlayerImage() = default;

    virtual unsigned Alloc(unsigned width, unsigned height, ColorSpace cs, BitDepth bd, unsigned alphaChannels);
    virtual unsigned Alloc(unsigned width, unsigned height, ColorSpace cs, BitDepth bd, unsigned alphaChannels,
                           double scaleX, double scaleY);
    virtual unsigned AllocWithAutomaticScaleDetermination(unsigned width, unsigned height, ColorSpace cs, BitDepth bd,
                                                          unsigned alphaChannels);
    virtual unsigned AllocToDefinitiveProperties(unsigned width, unsigned height, ColorSpace cs, BitDepth bd,
                                                 unsigned alphaChannels);
    virtual unsigned AllocToDefinitiveProperties(unsigned width, unsigned height, ColorSpace cs, BitDepth bd,
                                                 unsigned alphaChannels, double scaleX, double scaleY);
    virtual void* Buffer() { return buffer_.Buffer(); }
    virtual unsigned GetWidth(unsigned* width);
    virtual unsigned GetHeight(unsigned* height);
    virtual unsigned GetDimensions(unsigned* width, unsigned* height);
    virtual unsigned GetColorSpace(ColorSpace* cs);
    virtual unsigned GetNumAC(unsigned* alphaChannels);
    virtual unsigned GetBitDepth(BitDepth* bd);
    virtual unsigned GetPitch(unsigned* pitch);
    virtual unsigned SetScalingFactors(double scaleX, double scaleY);
    virtual unsigned GetScalingFactors(double* scaleX, double* scaleY);
    virtual bool ScalingFactorsAreTrivial();
    virtual unsigned SetImageOrientation(QBMediaPlayerEnums::ImageOrientation orientation);
    virtual unsigned GetImageOrientation(QBMediaPlayerEnums::ImageOrientation* orientation);
    virtual unsigned SetGUID(const QBMediaPlayerCrossPlatformGUID& guid);
    // Where this picture's top-left pixel lies on the frame it is laid onto, for a picture that
    // holds only part of that frame (a title drawn over its text alone); 0, 0 for a picture of
    // the whole frame. Every allocation sets it back to 0, 0; a copy takes the source's.
    virtual unsigned SetFrameOffset(int x, int y);
    virtual unsigned GetFrameOffset(int* x, int* y);
    bool HasFrameOffset() const { return offsetX_ != 0 || offsetY_ != 0; }
    virtual unsigned GetPixelsPtr(void** pixels, unsigned long long* size);
    // Inclusive bounds; at least two rows and two columns. Parts outside this image stay black.
    virtual unsigned GetSubImage(int top, int left, int bottom, int right, QBMediaPlayerImage* destination);
    virtual bool IsSimilar(QBMediaPlayerImage* other);
    virtual bool IsSimilarIgnoringHeight(QBMediaPlayerImage* other);
    virtual bool IsAllocated();
    virtual bool IsOverAllocated(unsigned width, unsigned height);
    // Takes the source's description and pixels; a destination that keeps a larger block (as
    // pooled images do) is fine. 5 when the source holds fewer bytes than it describes.
    virtual unsigned Copy(QBMediaPlayerImage* source);
    virtual unsigned CopyAtResolution(QBMediaPlayerImage* source, QBMediaPlayerEnums::Resolution resolution);
    virtual unsigned AssumeIdentity(QBMediaPlayerImage* other);
    virtual unsigned FillWithBlack();
    virtual unsigned FillWithNormalizedRGB(double red, double green, double blue, double alpha);
    virtual unsigned Nullify();
    virtual bool AlphaIsFullBlack();
    virtual unsigned AlphaToColor(bool keepAlpha);
    virtual unsigned Convert(ColorSpace cs, BitDepth bd);

    static unsigned GetNumberOfColorChannelsInColorSpace(ColorSpace cs, unsigned* channels);
    static unsigned GetDatumSizeForBitDepth(BitDepth bd, unsigned* size);
    // Bytes of a picture of that description; 2 for an unsupported bit depth or above kMaxBytes.
    static unsigned ByteSizeFor(unsigned width, unsigned height, ColorSpace cs, BitDepth bd, unsigned alphaChannels,
                                unsigned long long* bytes);

    const QBMediaPlayerCrossPlatformGUID& GetGUID() const { return guid_; }
    bool IsValid() const { return valid_; }

protected:
    // Bytes the current description needs (0 for an unsupported bit depth).
    unsigned long long DescribedBytes() const;
    unsigned DatumsPerPixel() const;

    QBMediaPlayerGenericBuffer buffer_;
    unsigned width_ = 0;
    unsigned height_ = 0;
    unsigned alphaChannels_ = 0;
    BitDepth bitDepth_ = QBMediaPlayerEnums::BitDepthNone;
    ColorSpace colorSpace_ = QBMediaPlayerEnums::ColorSpaceNone;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    QBMediaPlayerEnums::ImageOrientation orientation_ = QBMediaPlayerEnums::ImageOrientationUpright;
    int offsetX_ = 0, offsetY_ = 0;
    QBMediaPlayerCrossPlatformGUID guid_;
    bool valid_ = true;
};

// An image travelling between the stage threads of the asynchronous pipeline, keyed by its
// GUID text; it owns the effects still to be applied to it.
class QBMediaPlayerImageAsyncPipeline : public QBMediaPlayerImage, public QBMediaPlayerKeyedQueueEntry<std::string> {
public:
    QBMediaPlayerImageAsyncPipeline() = default;
    ~QBMediaPlayerImageAsyncPipeline() override;

    unsigned AssumeIdentity(QBMediaPlayerImage* other) override;
    unsigned Nullify() override;
    // Ready for reuse: scaling 1.0, no frame offset, frame index 0, effects deleted; pixels and
    // GUID stay.
    virtual unsigned Clear();
    std::string GetKey() const override { return guid_.Get(); }

    unsigned SetPlayListIndex(unsigned index);
    unsigned GetPlayListIndex(unsigned* index);
    // Takes ownership of the effects; those held before are deleted.
    unsigned SetEffectVector(const std::vector<QBMediaPlayerPlayListEntryEffect*>& effects);
    unsigned GetEffectVector(std::vector<QBMediaPlayerPlayListEntryEffect*>* effects);

private:
    void DeleteEffects();
    unsigned playListIndex_ = 0;
    std::vector<QBMediaPlayerPlayListEntryEffect*> effects_;
};
