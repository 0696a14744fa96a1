#pragma once
// The style of a title's text. Every style value lives in a map keyed by character index so the
// stored form can carry per-character styles; this system only ever stores one whole-string entry
// per map, and every consumer refuses anything else.

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/foundation/QBMediaPlayerSerializable.h"

#include <cstdint>
#include <map>
#include <string>

struct QBMediaPlayerStringColor {
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;

    QBMediaPlayerStringColor() = default;
    // Each component is clamped to 0..1; a NaN becomes 0.
    QBMediaPlayerStringColor(float r, float g, float b, float a);
    bool operator==(const QBMediaPlayerStringColor& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
};

class QBMediaPlayerStringAttribute : public QBMediaPlayerSerializable {
public:
    static constexpr std::uint32_t kWholeString = 0xFFFFFFFFu;
    static constexpr const char* kClassName = "QBMediaPlayerStringAttribute";

    QBMediaPlayerStringAttribute();
    QBMediaPlayerStringAttribute(const std::string& fontName, const QBMediaPlayerStringColor& inner, float pixelHeight);
    QBMediaPlayerStringAttribute(const std::string& fontName, const QBMediaPlayerStringColor& inner, float pixelHeight,
                                 const QBMediaPlayerStringColor& outline, float outlineWidth);
    QBMediaPlayerStringAttribute(const QBMediaPlayerStringAttribute&) = default;
    QBMediaPlayerStringAttribute& operator=(const QBMediaPlayerStringAttribute&) = default;
    virtual ~QBMediaPlayerStringAttribute() = default;  // the attributed string derives from it

    unsigned Init();
    unsigned Init(const std::string& fontName, const QBMediaPlayerStringColor& inner, float pixelHeight);
    unsigned Init(const std::string& fontName, const QBMediaPlayerStringColor& inner, float pixelHeight,
                  const QBMediaPlayerStringColor& outline, float outlineWidth);
    unsigned Clear();
    unsigned SetBaselineOffsetToDefault();

    unsigned SetFontName(std::string name);
    unsigned GetFontName(std::string* name) const;
    unsigned SetOSSpecificFontToken(std::string token);
    unsigned GetOSSpecificFontToken(std::string* token) const;
    // Forgets every platform font token, as a default attribute has none.
    void ClearOSSpecificFontTokens() { fontTokens_.clear(); }
    unsigned SetInnerColor(QBMediaPlayerStringColor color);
    unsigned GetInnerColor(QBMediaPlayerStringColor* color) const;
    unsigned SetPixelHeight(float height);
    unsigned GetPixelHeight(float* height) const;
    unsigned SetOutlineColor(QBMediaPlayerStringColor color);
    unsigned GetOutlineColor(QBMediaPlayerStringColor* color) const;
    unsigned SetPixelWidthOutline(float width);
    unsigned GetPixelWidthOutline(float* width) const;
    unsigned SetKerning(float kerning);
    unsigned GetKerning(float* kerning) const;
    unsigned SetBaselineOffset(float offset);
    unsigned GetBaselineOffset(float* offset) const;
    unsigned SetIsIndividuallyOutlined(bool on);
    unsigned GetIsIndividuallyOutlined(bool* on) const;

    QBMediaPlayerStringAttribute AtScalingFactor(double factor) const;
    QBMediaPlayerStringAttribute AtRes(QBMediaPlayerEnums::Resolution resolution) const;
    bool operator==(const QBMediaPlayerStringAttribute& other) const;
    bool DeltaRequiresOriginTranslation(const QBMediaPlayerStringAttribute& other) const;
    // True when every map the renderer needs holds exactly the whole-string entry.
    bool IsDrawable() const;

    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

private:
    void ResetExtraStyle();

    std::map<std::uint32_t, std::string> fontNames_;
    std::map<std::uint32_t, std::string> fontTokens_;
    std::map<std::uint32_t, QBMediaPlayerStringColor> innerColors_;
    std::map<std::uint32_t, QBMediaPlayerStringColor> outlineColors_;
    bool individuallyOutlined_ = false;
    std::map<std::uint32_t, float> outlineWidths_;
    std::map<std::uint32_t, float> kerning_;
    std::map<std::uint32_t, float> baselineOffsets_;
    std::map<std::uint32_t, float> pixelHeights_;
    // Carried, compared, scaled and stored with the rest; nothing draws with it.
    bool extraStyleFlag_ = true;
    QBMediaPlayerStringColor extraStyleColor_{0, 0, 0, 1};
    float extraStyleLengths_[4] = {10, 10, 0, 0};
};
