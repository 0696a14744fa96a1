#pragma once
// Fonts between what the user picks (a QFont: family, style, point size) and what a title stores
// and the engine renders (a font file, a PostScript name, a pixel height). Files are found
// through fontconfig as the engine's titles find them, names and heights are read with
// FreeType. A pixel height is the height of the face's bounding box at that size.
//
// A font that is not installed is replaced by fontconfig's closest match, as the engine does
// when it renders the title; the stored name is left to the caller.

#include <QFont>
#include <QString>

#include <optional>

// One face of a font file: a collection (".ttc") holds several, told apart by index.
struct ZVFontFace {
    QString path;
    int index = 0;
    friend bool operator==(const ZVFontFace&, const ZVFontFace&) = default;
};

class ZVFontUtils {
public:
    // The installed face that fontconfig matches to the font's family and style (or weight and
    // slant when it names no style); nothing for a font without a family.
    static std::optional<ZVFontFace> faceOfFont(const QFont& font);
    // The file of that face; empty for a font without a family.
    static QString fontPathFromFont(const QFont& font);
    // The file for a font name: an installed PostScript name first, then the engine's
    // resolution (a readable file path itself, else fontconfig's match for the family);
    // empty when nothing matches.
    static QString fontPathFromFontName(const QString& name);
    // The PostScript name of the first face in the file the engine would render for `path`;
    // empty when no face can be read from it.
    static QString fontNameFromFontPath(const QString& path);
    // The PostScript name of the face the font uses (in a collection, its own face).
    static QString postScriptName(const QFont& font);
    static QString postScriptName(const ZVFontFace& face);

    // Points to pixels and back for the font's face; 0 for a size of 0 or less, a font without
    // a family or a face that cannot be read.
    static float pointsFromPixelHeight(float pixels, const QFont& font);
    static float pixelHeightFromPoints(float points, const QFont& font);
    // Pixel height of one point of the face (bounding-box height over the em); 0 when unreadable.
    static float pixelsPerPoint(const ZVFontFace& face);

    // The font a title's stored name stands for, at the point size that gives `pixelHeight`:
    // nothing for an empty name, a height of 0 or less, or when no face can be found.
    static std::optional<QFont> fontWithName(const QString& name, float pixelHeight);

    // Whether the file is a font collection, whose other faces the engine does not render.
    static bool isTTCFileFromFontPath(const QString& path);
};
