#pragma once
// A burn-in overlay: text the codec's display metadata draws over the picture, either the
// value of one of the clip's tags ("DTAG") or free text ("DFFM"). A clip's overlays are stored
// in its metadata under "DSPm", one dictionary (its "DSPm entry") per overlay.

#include "libs/common/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::corrections {

struct OverlayColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    friend bool operator==(const OverlayColor&, const OverlayColor&) = default;
};

class overlayInfo {
public:
    overlayInfo() = default;
    // The initial values, then the entry's keys; keys of the wrong kind or shape are ignored.
    static overlayInfo initWithDictionary(const Dictionary& entry);
    Dictionary DSPmEntry() const;

    void setTag(std::string_view key, std::string_view name);
    // Compares with the stored key and name, NUL characters trimmed from both ends of them.
    bool isEqualTag(std::string_view key, std::string_view name) const;
    const std::string& fieldKey() const { return fieldKey_; }
    const std::string& fieldName() const { return fieldName_; }

    void setFontColor(OverlayColor c) { fontColor_ = c; }
    void setBackgroundColor(OverlayColor c) { bgColor_ = c; }
    void setStrokeColor(OverlayColor c) { strokeColor_ = c; }
    OverlayColor fontColor() const { return fontColor_; }
    OverlayColor strokeColor() const { return strokeColor_; }
    // The slate colour, opaque.
    OverlayColor backgroundColor() const { return {bgColor_.red, bgColor_.green, bgColor_.blue, 1}; }
    void setSlate(bool on) { useSlate_ = on; }
    bool slate() const { return useSlate_; }
    // Whole-number steps for the panels: stroke width in tenths, opacity in percent.
    void setStrokeWidth(std::int32_t tenths) { strokeWidth_ = tenths / 10.0; }
    std::int32_t strokeWidth() const;
    void setAlpha(std::int32_t percent) { alpha_ = percent / 100.0; }
    std::int32_t alpha() const;
    void setSize(std::int32_t size) { size_ = size; }
    std::int32_t size() const;
    void setAlignment(std::uint32_t flags) { justificationFlags_ = flags; }
    std::uint32_t alignment() const { return justificationFlags_; }
    void setFont(std::string_view font) { fontName_ = std::string(font); }
    const std::string& font() const { return fontName_; }
    void setFormatString(std::string_view format) { formatString_ = std::string(format); }
    const std::optional<std::string>& formatString() const { return formatString_; }
    // x is kept in 16:9 units.
    void setLocation(float x, float y) { x_ = float(x * 1.7777777777777777); y_ = y; }
    float locationX() const { return x_; }
    float locationY() const { return y_; }
    void setParallax(std::int32_t p) { parallax_ = p; }
    std::int32_t parallax() const { return parallax_; }
    void setTimeIn(std::uint32_t v) { timeIn_ = v; }
    void setDuration(std::uint32_t v) { duration_ = v; }
    void setFadeIn(std::uint32_t v) { fadeIn_ = v; }
    void setFadeOut(std::uint32_t v) { fadeOut_ = v; }
    std::uint32_t timeIn() const { return timeIn_; }
    std::uint32_t duration() const { return duration_; }
    std::uint32_t fadeIn() const { return fadeIn_; }
    std::uint32_t fadeOut() const { return fadeOut_; }

private:
    std::string fieldKey_;
    std::string fieldName_;
    std::uint32_t justificationFlags_ = 9;
    std::string fontName_ = "Courier-Bold";
    bool useSlate_ = true;
    OverlayColor bgColor_{0, 0, 0, 1};
    OverlayColor fontColor_{1, 1, 1, 1};
    OverlayColor strokeColor_{0, 0, 0, 1};
    double strokeWidth_ = 0.0;
    double alpha_ = 1.0;
    double size_ = 45.0;
    std::optional<std::string> formatString_;
    std::int32_t parallax_ = 0;
    std::uint32_t timeIn_ = 0;
    std::uint32_t duration_ = 100000;
    std::uint32_t fadeIn_ = 0, fadeOut_ = 0;
    float x_ = 0.5f, y_ = 0.5f;
};

class ZV_QBMetadataStateParser;

// One overlay of an owner's list, by index.
class OverlaySelection {
public:
    OverlaySelection(ZV_QBMetadataStateParser* owner, std::uint32_t index) : owner_(owner), index_(index) {}
    // Nothing when the index is past the owner's list.
    overlayInfo* overlay() const;
    ZV_QBMetadataStateParser* owner() const { return owner_; }
    std::uint32_t index() const { return index_; }

private:
    ZV_QBMetadataStateParser* owner_;
    std::uint32_t index_;
};

}  // namespace qb::corrections
