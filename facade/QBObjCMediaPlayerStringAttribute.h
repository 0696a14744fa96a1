#pragma once
// The text style of a title: font, fill and outline colours, outline width, pixel height,
// kerning, baseline offset and per-glyph outlining. Setters write the whole-string value.
// Handing the wrapper to a title factory lends it: the title keeps its own copy.

#include <memory>
#include <string>

class QBMediaPlayerStringAttribute;

class QBObjCMediaPlayerStringAttribute {
public:
    // Empty.
    QBObjCMediaPlayerStringAttribute() = default;
    // Takes the attribute over and clears the caller's pointer; null leaves the wrapper empty.
    explicit QBObjCMediaPlayerStringAttribute(QBMediaPlayerStringAttribute** attribute);
    ~QBObjCMediaPlayerStringAttribute();
    QBObjCMediaPlayerStringAttribute(const QBObjCMediaPlayerStringAttribute&) = delete;
    QBObjCMediaPlayerStringAttribute& operator=(const QBObjCMediaPlayerStringAttribute&) = delete;

    // Null for an empty font path, a pixel height of 0 or less, or a colour component outside
    // 0..1; the other properties take the engine's defaults.
    static std::unique_ptr<QBObjCMediaPlayerStringAttribute> CreateWithFontName(const std::string& fontPath, float r,
                                                                                 float g, float b, float a,
                                                                                 float pixelHeight);
    // The same with an outline; also null for an outline component outside 0..1 or a width
    // below 0.
    static std::unique_ptr<QBObjCMediaPlayerStringAttribute> CreateWithFontName(
        const std::string& fontPath, float r, float g, float b, float a, float pixelHeight, float outlineR,
        float outlineG, float outlineB, float outlineA, float pixelWidthOutline);

    // Lends the attribute: 1 when empty, 2 for a null out-pointer.
    int getCPPObject(QBMediaPlayerStringAttribute** attribute) const;

    // 1 empty; 2 an empty text or a null out; 5 from the engine when the value varies per glyph.
    int setFontName(const std::string& name);
    int getFontName(std::string* name);
    int setOSSpecificFontToken(const std::string& token);
    int getOSSpecificFontToken(std::string* token);
    // 2 for a component outside 0..1 (nothing changes) or a null out.
    int setInnerColor(float r, float g, float b, float a);
    int getInnerColor(float* r, float* g, float* b, float* a);
    int setOutlineColor(float r, float g, float b, float a);
    int getOutlineColor(float* r, float* g, float* b, float* a);
    // Forwarders: 1 empty, else the engine's status.
    int setPixelHeight(float height);
    int getPixelHeight(float* height);
    int setPixelWidthOutline(float width);
    int getPixelWidthOutline(float* width);
    int setKerning(float kerning);
    int getKerning(float* kerning);
    int setBaselineOffset(float offset);
    int getBaselineOffset(float* offset);
    int setBaselineOffsetToDefault();
    int setIsIndividuallyOutlined(bool on);
    int getIsIndividuallyOutlined(bool* on);

private:
    QBMediaPlayerStringAttribute* stringAttribute_ = nullptr;
};
