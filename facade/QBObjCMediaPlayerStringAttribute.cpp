/*
 * Wraps one engine text attribute for the application. The factories check their arguments, build
 * the engine object and pass it to wrap, which moves ownership into the wrapper; the destructor
 * deletes it. Text and colour accessors run through four templates that do the checks, each given
 * a small lambda that names the engine method, while the numeric and boolean accessors use a
 * macro. An accessor on an empty wrapper answers NotValid before its arguments are looked at.
 */
#include "facade/QBObjCMediaPlayerStringAttribute.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"

#include <new>

using namespace QBMediaPlayerStatus;
using Attribute = QBMediaPlayerStringAttribute;
using Wrapper = QBObjCMediaPlayerStringAttribute;

namespace {

bool unit(float v) { return v >= 0.0f && v <= 1.0f; }  // false for NaN too
bool unitColor(float r, float g, float b, float a) { return unit(r) && unit(g) && unit(b) && unit(a); }

// Consumes `made`. On success the constructor sets it to null, so the delete does nothing; when
// the nothrow allocation fails the constructor never runs and the delete frees the attribute. Null
// in gives null out, so the factories need no check of their own allocation.
std::unique_ptr<Wrapper> wrap(Attribute* made)
{
    if (!made) return nullptr;
    std::unique_ptr<Wrapper> w(new (std::nothrow) Wrapper(&made));
    delete made;  // still ours when the wrapper could not be made
    return w;
}

}  // namespace

Wrapper::QBObjCMediaPlayerStringAttribute(Attribute** attribute)
{
    if (!attribute) return;
    // Ownership moves with the copy and the clearing together; wrap relies on this, because it
    // deletes whatever its pointer still holds.
    stringAttribute_ = *attribute;
    *attribute = nullptr;
}

Wrapper::~QBObjCMediaPlayerStringAttribute() { delete stringAttribute_; }

std::unique_ptr<Wrapper> Wrapper::CreateWithFontName(const std::string& fontPath, float r, float g, float b, float a,
                                                     float pixelHeight)
{
    // The height test is a negated comparison so that NaN is refused along with 0 and negative
    // values: NaN > 0 is false.
    if (fontPath.empty() || !(pixelHeight > 0.0f) || !unitColor(r, g, b, a)) return nullptr;
    return wrap(new (std::nothrow) Attribute(fontPath, QBMediaPlayerStringColor(r, g, b, a), pixelHeight));
}

std::unique_ptr<Wrapper> Wrapper::CreateWithFontName(const std::string& fontPath, float r, float g, float b, float a,
                                                     float pixelHeight, float outlineR, float outlineG,
                                                     float outlineB, float outlineA, float pixelWidthOutline)
{
    // An outline width of 0 passes, unlike a pixel height of 0; NaN fails both tests.
    if (fontPath.empty() || !(pixelHeight > 0.0f) || !unitColor(r, g, b, a) ||
        !unitColor(outlineR, outlineG, outlineB, outlineA) || !(pixelWidthOutline >= 0.0f))
        return nullptr;
    return wrap(new (std::nothrow) Attribute(fontPath, QBMediaPlayerStringColor(r, g, b, a), pixelHeight,
                                             QBMediaPlayerStringColor(outlineR, outlineG, outlineB, outlineA),
                                             pixelWidthOutline));
}

// The attribute stays owned by the wrapper, so the caller must not delete it or use it after the
// wrapper is gone.
int Wrapper::getCPPObject(Attribute** attribute) const
{
    if (!stringAttribute_) return int(NotValid);
    if (!attribute) return int(BadArgument);
    *attribute = stringAttribute_;
    return int(Success);
}

namespace {

template <class Set>
int setText(Attribute* a, const std::string& text, Set set)
{
    if (!a) return int(NotValid);
    if (text.empty()) return int(BadArgument);
    return int(set(a, text));
}

template <class Get>
int getText(Attribute* a, std::string* out, Get get)
{
    if (!a) return int(NotValid);
    if (!out) return int(BadArgument);
    // Read into a local so that the caller's string is left untouched when the engine answers a
    // nonzero status.
    std::string text;
    if (unsigned s = get(a, &text)) return int(s);
    *out = std::move(text);
    return int(Success);
}

template <class Set>
int setColor(Attribute* a, float r, float g, float b, float alpha, Set set)
{
    if (!a) return int(NotValid);
    // All four components are checked before the engine is called, so no partial colour is stored:
    // (1.2, 0, 0, 1) fails on red and gives BadArgument.
    if (!unitColor(r, g, b, alpha)) return int(BadArgument);
    return int(set(a, QBMediaPlayerStringColor(r, g, b, alpha)));
}

template <class Get>
int getColor(Attribute* a, float* r, float* g, float* b, float* alpha, Get get)
{
    if (!a) return int(NotValid);
    if (!r || !g || !b || !alpha) return int(BadArgument);
    // White is only a starting value; a nonzero status returns before the four copies, so the
    // caller's floats are then left alone.
    QBMediaPlayerStringColor c(1, 1, 1, 1);
    if (unsigned s = get(a, &c)) return int(s);
    *r = c.red;
    *g = c.green;
    *b = c.blue;
    *alpha = c.alpha;
    return int(Success);
}

}  // namespace

int Wrapper::setFontName(const std::string& name)
{
    return setText(stringAttribute_, name, [](Attribute* a, const std::string& t) { return a->SetFontName(t); });
}
int Wrapper::getFontName(std::string* name)
{
    return getText(stringAttribute_, name, [](Attribute* a, std::string* t) { return a->GetFontName(t); });
}
int Wrapper::setOSSpecificFontToken(const std::string& token)
{
    return setText(stringAttribute_, token,
                   [](Attribute* a, const std::string& t) { return a->SetOSSpecificFontToken(t); });
}
int Wrapper::getOSSpecificFontToken(std::string* token)
{
    return getText(stringAttribute_, token, [](Attribute* a, std::string* t) { return a->GetOSSpecificFontToken(t); });
}
int Wrapper::setInnerColor(float r, float g, float b, float a)
{
    return setColor(stringAttribute_, r, g, b, a,
                    [](Attribute* at, QBMediaPlayerStringColor c) { return at->SetInnerColor(c); });
}
int Wrapper::getInnerColor(float* r, float* g, float* b, float* a)
{
    return getColor(stringAttribute_, r, g, b, a,
                    [](Attribute* at, QBMediaPlayerStringColor* c) { return at->GetInnerColor(c); });
}
int Wrapper::setOutlineColor(float r, float g, float b, float a)
{
    return setColor(stringAttribute_, r, g, b, a,
                    [](Attribute* at, QBMediaPlayerStringColor c) { return at->SetOutlineColor(c); });
}
int Wrapper::getOutlineColor(float* r, float* g, float* b, float* a)
{
    return getColor(stringAttribute_, r, g, b, a,
                    [](Attribute* at, QBMediaPlayerStringColor* c) { return at->GetOutlineColor(c); });
}

// Forms the whole body of an accessor; its second statement brings its own semicolon, which is why
// the uses add none. Ranges and null out-pointers are left to the engine: setPixelHeight(-1) on a
// filled wrapper reaches SetPixelHeight, and its status is the answer.
#define QB_FORWARD(call)                          \
    if (!stringAttribute_) return int(NotValid);  \
    return int(stringAttribute_->call);

int Wrapper::setPixelHeight(float height) { QB_FORWARD(SetPixelHeight(height)) }
int Wrapper::getPixelHeight(float* height) { QB_FORWARD(GetPixelHeight(height)) }
int Wrapper::setPixelWidthOutline(float width) { QB_FORWARD(SetPixelWidthOutline(width)) }
int Wrapper::getPixelWidthOutline(float* width) { QB_FORWARD(GetPixelWidthOutline(width)) }
int Wrapper::setKerning(float kerning) { QB_FORWARD(SetKerning(kerning)) }
int Wrapper::getKerning(float* kerning) { QB_FORWARD(GetKerning(kerning)) }
int Wrapper::setBaselineOffset(float offset) { QB_FORWARD(SetBaselineOffset(offset)) }
int Wrapper::getBaselineOffset(float* offset) { QB_FORWARD(GetBaselineOffset(offset)) }
int Wrapper::setBaselineOffsetToDefault() { QB_FORWARD(SetBaselineOffsetToDefault()) }
int Wrapper::setIsIndividuallyOutlined(bool on) { QB_FORWARD(SetIsIndividuallyOutlined(on)) }
int Wrapper::getIsIndividuallyOutlined(bool* on) { QB_FORWARD(GetIsIndividuallyOutlined(on)) }
