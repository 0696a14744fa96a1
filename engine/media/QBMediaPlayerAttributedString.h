/*
 * Adds a text to an inherited style, so one object can be passed wherever the style alone is
 * expected. The constructors divide their arguments between the base and the text, and SetText
 * later replaces the text without touching the style.
 */
#pragma once
// A text together with its style. Only the style is stored by Serialize.

#include "engine/media/QBMediaPlayerStringAttribute.h"

#include <string>

class QBMediaPlayerAttributedString : public QBMediaPlayerStringAttribute {
public:
    QBMediaPlayerAttributedString() = default;
    // Explicit, so a plain string is not silently turned into a styled one; the style is whatever
    // the base's default constructor gives.
    explicit QBMediaPlayerAttributedString(std::string text) : text_(std::move(text)) {}
    QBMediaPlayerAttributedString(std::string text, const std::string& fontName, const QBMediaPlayerStringColor& inner,
                                  float pixelHeight)
        : QBMediaPlayerStringAttribute(fontName, inner, pixelHeight), text_(std::move(text))
    {
    }
    QBMediaPlayerAttributedString(std::string text, const std::string& fontName, const QBMediaPlayerStringColor& inner,
                                  float pixelHeight, const QBMediaPlayerStringColor& outline, float outlineWidth)
        : QBMediaPlayerStringAttribute(fontName, inner, pixelHeight, outline, outlineWidth), text_(std::move(text))
    {
    }

    // The reference points into this object: it must not outlive it, and a later SetText changes
    // what it shows.
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};
