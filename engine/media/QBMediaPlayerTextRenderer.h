#pragma once
// Measures and draws UTF-8 text in the style of a string attribute with FreeType. Text is drawn
// on whole pixels only. One renderer is used by one thread at a time; each owns its own FreeType
// library, so different renderers may work in parallel.

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"

#include <string>

class QBMediaPlayerImage;

class QBMediaPlayerTextRenderer {
public:
    QBMediaPlayerTextRenderer();
    explicit QBMediaPlayerTextRenderer(const QBMediaPlayerStringAttribute& attribute);
    ~QBMediaPlayerTextRenderer();
    QBMediaPlayerTextRenderer(const QBMediaPlayerTextRenderer&) = delete;
    QBMediaPlayerTextRenderer& operator=(const QBMediaPlayerTextRenderer&) = delete;

    // Takes a copy of the attribute and loads its font when it is drawable. Always 0: a font that
    // fails to load is tried again, and reported, by the next measurement or drawing.
    unsigned SetStringAttribute(const QBMediaPlayerStringAttribute& attribute);

    unsigned ComputeBoundingBox(const std::string& text, unsigned* width, unsigned* height, unsigned* widestLine,
                                unsigned* lastBaseline, int* originX, int* originY, int* firstLeftBearing,
                                int* reserved);
    // 21 unless x and y lie within 1e-9 of whole numbers.
    unsigned Render(const std::string& text, QBMediaPlayerImage* image, double x, double y);
    // x is the left of the pen, y the baseline of the first line, both in the pixels of a picture
    // of which `image` holds the part whose top-left pixel is (imageLeft, imageTop): the text
    // lands on the image exactly as on that part of the whole picture.
    unsigned RenderOnPixelBoundaries(const std::string& text, QBMediaPlayerImage* image, int x, int y,
                                     int imageLeft = 0, int imageTop = 0);
    // The pixels that drawing the text with the pen at (x, y) can touch, before any clipping:
    // columns [left, right) and rows [top, bottom), empty (right <= left) when nothing is drawn.
    // Fails as drawing would when the font cannot be loaded.
    unsigned InkBounds(const std::string& text, int x, int y, int* left, int* top, int* right, int* bottom);
    unsigned RenderAnywhere(const std::string& text, QBMediaPlayerImage* image, double x, double y);
    // Images must carry one alpha channel (2 otherwise). Every font is opened at face index 0.
    static unsigned MapOSSpecificFontTokenToIndex(const std::string& token, unsigned* index);

private:
    struct Style;
    struct Glyph;
    unsigned Load();
    void Release();
    bool Styled(Style* style) const;
    bool FillGlyph(unsigned code, Glyph* glyph);
    unsigned Measure(const std::string& text, const Style& style, unsigned out[4], int sout[4]);
    bool OutlineGlyph(unsigned code, const Style& style, Glyph* glyph, struct FT_GlyphRec_** held);
    template <class Sink>
    void Walk(const std::string& text, const Style& style, int x, int y, Sink&& sink);

    QBMediaPlayerStringAttribute attribute_;
    struct FT_LibraryRec_* library_ = nullptr;
    struct FT_FaceRec_* fillFace_ = nullptr;
    struct FT_FaceRec_* outlineFace_ = nullptr;  // only while the outline width is above 0
};
