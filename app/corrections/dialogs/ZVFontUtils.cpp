#include "app/corrections/dialogs/ZVFontUtils.h"

#include <QDebug>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

struct FaceInfo {
    QString postScriptName;
    float pixelsPerPoint = 0;
};

// One face read with a FreeType library of its own, closed before returning.
std::optional<FaceInfo> readFace(const ZVFontFace& face)
{
    if (face.path.isEmpty() || face.index < 0) return std::nullopt;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return std::nullopt;
    std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> libraryHolder(library, FT_Done_FreeType);
    FT_Face ftFace = nullptr;
    if (FT_New_Face(library, face.path.toLocal8Bit().constData(), face.index, &ftFace) != 0) return std::nullopt;
    std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> faceHolder(ftFace, FT_Done_Face);
    FaceInfo info;
    if (const char* name = FT_Get_Postscript_Name(ftFace)) info.postScriptName = QString::fromUtf8(name);
    // Bitmap-only faces have no em; their height stays 0 and callers treat them as unreadable.
    if (FT_IS_SCALABLE(ftFace) && ftFace->units_per_EM > 0) {
        const long height = long(ftFace->bbox.yMax) - long(ftFace->bbox.yMin);
        if (height > 0) info.pixelsPerPoint = float(height) / float(ftFace->units_per_EM);
    }
    return info;
}

using PatternPtr = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

std::optional<ZVFontFace> faceOfPattern(const FcPattern* pattern)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
    int index = 0;
    if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    return ZVFontFace{QString::fromUtf8(reinterpret_cast<const char*>(file)), index};
}

std::optional<ZVFontFace> bestMatch(FcPattern* pattern)
{
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern, &result), FcPatternDestroy);
    if (!match) return std::nullopt;
    return faceOfPattern(match.get());
}

// The first installed face whose `property` (a family or full name) is `value`, as
// fontconfig compares names (case and blanks aside); no substitutes, so a name that is not
// installed finds nothing.
std::optional<ZVFontFace> installedFaceWith(const char* property, const QByteArray& value)
{
    PatternPtr pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern.get(), property, reinterpret_cast<const FcChar8*>(value.constData()));
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr), FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
    if (!fonts || fonts->nfont < 1) return std::nullopt;
    return faceOfPattern(fonts->fonts[0]);
}

// An installed face whose PostScript name is exactly `name`. PostScript names often hold a
// hyphen, which fontconfig's name syntax would read as a size, so they are looked up as such.
std::optional<ZVFontFace> faceByPostScriptName(const QString& name)
{
    return installedFaceWith(FC_POSTSCRIPT_NAME, name.toUtf8());
}

// The family a stored name suggests: a font file's name without folder and extension
// ("/Library/Fonts/Arial Bold.ttf" suggests "Arial Bold"), else the name itself.
QString familyOfName(const QString& name)
{
    QString family = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    const qsizetype dot = family.lastIndexOf(u'.');
    if (dot > 0) family.truncate(dot);
    return family;
}

// The installed face a stored name stands for: a PostScript name, a readable font file, or
// the family or full name of an installed face (for a file path, the one its name
// suggests). Nothing for a font that is not installed: the engine draws such a title with
// fontconfig's closest match, but the name itself stands for no font here.
std::optional<ZVFontFace> faceOfName(const QString& name)
{
    if (name.isEmpty()) return std::nullopt;
    if (auto face = faceByPostScriptName(name)) return face;
    const QByteArray file = name.toLocal8Bit();
    if (name.startsWith(u'/') && ::access(file.constData(), R_OK) == 0) {
        // Only a file fontconfig can read as a font counts.
        int count = 0;
        PatternPtr query(FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.constData()), 0, nullptr, &count),
                         FcPatternDestroy);
        if (query) return ZVFontFace{name, 0};
    }
    const QString family = familyOfName(name);
    if (family.isEmpty()) return std::nullopt;
    const QByteArray utf8 = family.toUtf8();
    if (installedFaceWith(FC_FAMILY, utf8)) {
        // The family's regular face, as fontconfig picks it for the family alone.
        PatternPtr pattern(FcPatternCreate(), FcPatternDestroy);
        if (!pattern) return std::nullopt;
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
        return bestMatch(pattern.get());
    }
    if (auto face = installedFaceWith(FC_FULLNAME, utf8)) return face;
    return faceByPostScriptName(family);
}

bool hasFamily(const QFont& font) { return !font.family().isEmpty(); }

}  // namespace

std::optional<ZVFontFace> ZVFontUtils::faceOfFont(const QFont& font)
{
    if (!hasFamily(font)) return std::nullopt;
    PatternPtr pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern) return std::nullopt;
    const QByteArray family = font.family().toUtf8();
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    if (!font.styleName().isEmpty()) {
        const QByteArray style = font.styleName().toUtf8();
        FcPatternAddString(pattern.get(), FC_STYLE, reinterpret_cast<const FcChar8*>(style.constData()));
    } else {
        // Qt's weights are OpenType's.
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(int(font.weight())));
        FcPatternAddInteger(pattern.get(), FC_SLANT, font.italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    }
    return bestMatch(pattern.get());
}

QString ZVFontUtils::fontPathFromFont(const QFont& font)
{
    if (!hasFamily(font)) {
        qWarning("%s - bad parm(%s)", "ZVFontUtils::fontPathFromFont", "no family");
        return {};
    }
    const auto face = faceOfFont(font);
    return face ? face->path : QString();
}

QString ZVFontUtils::fontPathFromFontName(const QString& name)
{
    const auto face = faceOfName(name);
    return face ? face->path : QString();
}

QString ZVFontUtils::fontNameFromFontPath(const QString& path)
{
    if (path.isEmpty()) {
        qWarning("%s - bad parms(%s)", "ZVFontUtils::fontNameFromFontPath", "empty path");
        return {};
    }
    const auto face = faceOfName(path);
    if (!face) return {};
    const auto info = readFace({face->path, 0});
    return info ? info->postScriptName : QString();
}

QString ZVFontUtils::postScriptName(const QFont& font)
{
    const auto face = faceOfFont(font);
    return face ? postScriptName(*face) : QString();
}

QString ZVFontUtils::postScriptName(const ZVFontFace& face)
{
    const auto info = readFace(face);
    return info ? info->postScriptName : QString();
}

float ZVFontUtils::pixelsPerPoint(const ZVFontFace& face)
{
    const auto info = readFace(face);
    return info ? info->pixelsPerPoint : 0.0f;
}

float ZVFontUtils::pointsFromPixelHeight(float pixels, const QFont& font)
{
    if (!hasFamily(font) || !(pixels > 0)) {
        qWarning("%s - bad parms(%s,%f)", "ZVFontUtils::pointsFromPixelHeight", qPrintable(font.family()),
                 double(pixels));
        return 0;
    }
    const auto face = faceOfFont(font);
    const float ratio = face ? pixelsPerPoint(*face) : 0.0f;
    return ratio > 0 ? pixels / ratio : 0.0f;
}

float ZVFontUtils::pixelHeightFromPoints(float points, const QFont& font)
{
    if (!hasFamily(font) || !(points > 0)) {
        qWarning("%s - bad parms(%s,%f)", "ZVFontUtils::pixelHeightFromPoints", qPrintable(font.family()),
                 double(points));
        return 0;
    }
    const auto face = faceOfFont(font);
    return face ? points * pixelsPerPoint(*face) : 0.0f;
}

std::optional<QFont> ZVFontUtils::fontWithName(const QString& name, float pixelHeight)
{
    if (name.isEmpty() || !(pixelHeight > 0)) {
        qWarning("%s - bad parms(%s,%f)", "ZVFontUtils::fontWithName", qPrintable(name), double(pixelHeight));
        return std::nullopt;
    }
    const auto face = faceOfName(name);
    if (!face) return std::nullopt;
    const float ratio = pixelsPerPoint(*face);
    if (!(ratio > 0)) return std::nullopt;

    // The family and style as fontconfig names them, which is how Qt finds installed fonts.
    int count = 0;
    PatternPtr query(FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(face->path.toUtf8().constData()),
                                     face->index, nullptr, &count),
                     FcPatternDestroy);
    if (!query) return std::nullopt;
    FcChar8* family = nullptr;
    if (FcPatternGetString(query.get(), FC_FAMILY, 0, &family) != FcResultMatch || !family) return std::nullopt;
    QFont font(QString::fromUtf8(reinterpret_cast<const char*>(family)));
    FcChar8* style = nullptr;
    if (FcPatternGetString(query.get(), FC_STYLE, 0, &style) == FcResultMatch && style)
        font.setStyleName(QString::fromUtf8(reinterpret_cast<const char*>(style)));
    font.setPointSizeF(double(pixelHeight / ratio));
    return font;
}

bool ZVFontUtils::isTTCFileFromFontPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    return dot > slash && path.mid(dot + 1).toLower() == u"ttc";
}
