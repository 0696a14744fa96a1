#pragma once
// Laying one node image onto the frame image of one eye: the row blend (four pixels at a time
// in 8.8 fixed point, the rest in floating point), the band job a worker runs on rows of the
// frame image, and the per-eye step with its two shortcuts (adopting the node image when it
// covers the frame exactly, copying whole rows when only the height differs).
//
// Compositing works on colour space 6 at bit depth 8 with one alpha channel: blue, green, red,
// alpha at bytes 0 to 3.

#include "engine/foundation/QBMediaPlayerEnums.h"

#include <cstdint>

class QBMediaPlayerBandWorkerPool;
class QBMediaPlayerImage;
class QBMediaPlayerImageManager;
class QBMediaPlayerImageSet;
class QBMediaPlayerPlayListRenderInfoVisual;
class QBMediaPlayerPlayListRenderInfoVisualNode;

class QBMediaPlayerCompositorUtilities {
public:
    // The pixels of an 8-bit BGRA image with one alpha channel.
    struct PixelsBGRA8 {
        unsigned width = 0, height = 0, pitch = 0;
        std::uint8_t* data = nullptr;
    };
    // False for an unreadable image, another format, or fewer bytes than pitch times height.
    static bool ReadBGRA8(QBMediaPlayerImage* image, PixelsBGRA8* pixels);

    // Blends one source row onto one target row, the source's first pixel landing on target
    // pixel `originX`. Positions are the byte indices (0..3) of the three colour bytes and of
    // alpha. 2 for a null row, a zero width, an opacity outside [0, 1] or a position above 3.
    static unsigned CompositeRGBA_SSE_8(const std::uint8_t* source, std::uint8_t* target, unsigned sourceWidth,
                                        unsigned targetWidth, double opacity, int originX, unsigned c0, unsigned c1,
                                        unsigned c2, unsigned alpha, bool blendWithAlpha);
    // The same blend one pixel at a time (the formulas the vector groups follow); the reference
    // the vector form is tested against.
    static unsigned CompositeRGBA_Scalar_8(const std::uint8_t* source, std::uint8_t* target, unsigned sourceWidth,
                                           unsigned targetWidth, double opacity, int originX, unsigned c0,
                                           unsigned c1, unsigned c2, unsigned alpha, bool blendWithAlpha);

    // Rows [first, end) of `target` receive the node image, its top-left pixel at the node's
    // origin plus the image's frame offset (a picture of part of the node). 2 for images of
    // different format, not 8-bit BGRA with one alpha channel, unreadable, or a node origin that
    // is not a finite number; 21 for a parallax that is not zero. A node wholly outside the band
    // draws nothing.
    static unsigned CompositeBand(QBMediaPlayerPlayListRenderInfoVisualNode* node, QBMediaPlayerImage* source,
                                  QBMediaPlayerImage* target, unsigned first, unsigned end, double parallax);

    // Lays `nodeImage` onto the set's image of `eye` (8 or 16). The node image is given back
    // to `pool` unless it is adopted into the set (then the frame's former image goes back).
    // 2 bad argument (also a node image of a bit depth the row copy cannot copy), 5 when the
    // set has no image of that eye or refuses the adopted image, else the first band's failure.
    // A frame's background colour not laid yet on its eye images. Most frames' lowest node is
    // an opaque picture that covers the frame and is adopted whole: filling beneath it would
    // write a frame of pixels nobody sees.
    struct DeferredBackground {
        double red = 0, green = 0, blue = 0, alpha = 0;
        bool left = false, right = false;  // the eye's image still awaits the fill
    };
    // With `background`, an eye whose fill is pending gets it just before the first step that
    // does not adopt its node image; an adoption drops the pending fill.
    static unsigned CompositeNodeEye(QBMediaPlayerImageSet* set, QBMediaPlayerEnums::ImageTypes eye,
                                     QBMediaPlayerPlayListRenderInfoVisualNode* node, QBMediaPlayerImage* nodeImage,
                                     QBMediaPlayerBandWorkerPool* workers, QBMediaPlayerImageManager* pool,
                                     DeferredBackground* background = nullptr);
    // Lays every fill still pending (a frame whose nodes never covered an eye); the fill's status.
    static unsigned LayDeferredBackground(QBMediaPlayerImageSet* set, DeferredBackground* background);

    // Whether the node's image will be adopted whole as the frame's image, judged from the
    // record before any image exists: an opaque video or solid colour without effects, at the
    // frame's size and origin, in a mono frame whose size divides exactly at its resolution (so
    // that a decoder's rounding cannot make the image a pixel smaller). In doubt, false.
    static bool NodeCoversFrame(const QBMediaPlayerPlayListRenderInfoVisual& info,
                                const QBMediaPlayerPlayListRenderInfoVisualNode& node);
    // Removes the solid-colour nodes beneath the highest node that covers the frame: each would
    // be drawn frame-sized only to be replaced. For a record that no stage has seen yet;
    // answers how many went.
    static unsigned DropCoveredSolidColorNodes(QBMediaPlayerPlayListRenderInfoVisual* info);

    static bool NearZero(double v) { return v > -0.000000001 && v < 0.000000001; }
    static bool NearOne(double v) { return v > 0.999999999 && v < 1.000000001; }
    static bool Whole(double v);
};
