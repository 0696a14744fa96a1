/*
 * Keeps the style of a string as maps from character index to value, plus a few single settings,
 * and saves and restores it as a tree of nodes. A setter replaces its map with one entry under the
 * whole-string index, and a getter succeeds when its map has exactly that shape; Deserialize can
 * also fill maps with several entries. Init clears first and then sets each value, while Clear
 * alone supplies the baseline offset and the extra style. Serialize and Deserialize share fixed
 * numeric child keys, and the stored version tells whether baseline offsets are in pixels or
 * relative to the pixel height.
 */
#include "engine/media/QBMediaPlayerStringAttribute.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <cmath>
#include <memory>
#include <utility>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

namespace {

constexpr float kDefaultBaselineOffset = 1.1f;
constexpr const char* kDefaultFontName = "/Library/Fonts/Arial.ttf";

float clampUnit(float v)
{
    if (!(v >= 0.0f)) return 0.0f;  // also NaN
    return v > 1.0f ? 1.0f : v;
}

// The whole-string form of a per-range attribute: one value that covers the whole string.
template <class T>
unsigned setWhole(std::map<std::uint32_t, T>& m, T value)
{
    // The assignment drops every per-range entry, so getWhole succeeds on the map afterwards.
    m = {{QBMediaPlayerStringAttribute::kWholeString, std::move(value)}};
    return Success;
}

template <class T>
unsigned getWhole(const std::map<std::uint32_t, T>& m, T* out)
{
    if (!out) return BadArgument;
    // An empty map, several entries or a single entry for another index all give Failed, and the
    // output keeps its old value.
    if (m.size() != 1 || m.begin()->first != QBMediaPlayerStringAttribute::kWholeString) return Failed;
    *out = m.begin()->second;
    return Success;
}

// Pairwise in key order; the keys themselves are not compared.
template <class T>
bool sameValues(const std::map<std::uint32_t, T>& a, const std::map<std::uint32_t, T>& b)
{
    // The loop below tests only the first iterator against its end, so the sizes must match before
    // it runs.
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (!(i->second == j->second)) return false;
    return true;
}

// Builds children into a map that owns them until SetMap takes them over.
class ChildMap {
public:
    // Frees whatever was not handed over, which makes an early return while building safe from
    // leaks. It relies on SetMap leaving no child in map_ that the node now owns; otherwise that
    // child would be deleted twice.
    ~ChildMap()
    {
        for (auto& [k, c] : map_) delete c;
    }
    // The returned node is still owned by the map, and null means it could not be created. Use
    // each key once per ChildMap: a second Add with the same key would replace the pointer without
    // freeing the first child.
    Node* Add(unsigned long long key)
    {
        Node* c = Node::Create();
        if (c) map_[key] = c;
        return c;
    }
    // Moves the children into `node`; an empty map still marks the node as a map.
    unsigned MoveInto(Node* node)
    {
        if (map_.empty()) return node->SetLowLevelRepresentationOfEmptyAggregateType(Node::NumericMap);
        return node->SetMap(map_);
    }

private:
    Node::NumericMapType map_;
};

// Stores red, green, blue and alpha under the keys 0 to 3, the layout readColor expects. Widening
// float to double is exact, so a colour reads back unchanged.
unsigned writeColor(Node* node, const QBMediaPlayerStringColor& c)
{
    ChildMap m;
    const float v[4] = {c.red, c.green, c.blue, c.alpha};
    for (unsigned i = 0; i < 4; ++i) {
        Node* x = m.Add(i);
        if (!x) return OutOfMemory;
        x->SetDouble(v[i]);
    }
    return m.MoveInto(node);
}

// Reads all four components before touching the output, so a missing or unreadable one returns
// false and leaves the colour as it was.
bool readColor(const Node* node, QBMediaPlayerStringColor* c)
{
    Node::NumericMapType m;
    if (!node || node->GetMap(&m) != Success) return false;
    double v[4];
    for (unsigned i = 0; i < 4; ++i) {
        auto it = m.find(i);
        if (it == m.end() || !it->second || it->second->GetDouble(&v[i]) != Success) return false;
    }
    // Stored colours are taken as they are (the constructor's clamp is for callers' values).
    c->red = float(v[0]);
    c->green = float(v[1]);
    c->blue = float(v[2]);
    c->alpha = float(v[3]);
    return true;
}

// Character indices are stored as 32-bit keys, which the nested-array form reads back
// sign-extended: the whole-string index 0xFFFFFFFF is written as the 64-bit key of -1 so that it
// survives a project file, and either form is read back.
unsigned long long indexKey(std::uint32_t index) { return (unsigned long long)(long long)std::int32_t(index); }

// Turns a stored key back into a 32-bit index. 0xFFFFFFFF passes the first test;
// 0xFFFFFFFFFFFFFFFF is cut to 0xFFFFFFFF, whose indexKey is the same 64-bit value, so it passes
// the second. 0x100000000 is cut to 0, whose key is 0, and is rejected instead of being mistaken
// for index 0.
bool keyIndex(unsigned long long key, std::uint32_t* index)
{
    if (key <= 0xFFFFFFFFull || key == indexKey(std::uint32_t(key))) {
        *index = std::uint32_t(key);
        return true;
    }
    return false;
}

}  // namespace

// Components outside 0 to 1 are clamped, so -0.5 becomes 0 and 1.5 becomes 1.
QBMediaPlayerStringColor::QBMediaPlayerStringColor(float r, float g, float b, float a)
    : red(clampUnit(r)), green(clampUnit(g)), blue(clampUnit(b)), alpha(clampUnit(a))
{
}

QBMediaPlayerStringAttribute::QBMediaPlayerStringAttribute() { Init(); }

QBMediaPlayerStringAttribute::QBMediaPlayerStringAttribute(const std::string& fontName,
                                                           const QBMediaPlayerStringColor& inner, float pixelHeight)
{
    Init(fontName, inner, pixelHeight);
}

QBMediaPlayerStringAttribute::QBMediaPlayerStringAttribute(const std::string& fontName,
                                                           const QBMediaPlayerStringColor& inner, float pixelHeight,
                                                           const QBMediaPlayerStringColor& outline, float outlineWidth)
{
    Init(fontName, inner, pixelHeight, outline, outlineWidth);
}

// The outline here is white, while the three-argument Init uses black. Both have width 0, but
// operator== compares the colour regardless of the width, so the two kinds of attribute differ.
unsigned QBMediaPlayerStringAttribute::Init()
{
    return Init(kDefaultFontName, QBMediaPlayerStringColor(1, 1, 1, 1), 12.0f, QBMediaPlayerStringColor(1, 1, 1, 1),
                0.0f);
}

unsigned QBMediaPlayerStringAttribute::Init(const std::string& fontName, const QBMediaPlayerStringColor& inner,
                                            float pixelHeight)
{
    return Init(fontName, inner, pixelHeight, QBMediaPlayerStringColor(0, 0, 0, 1), 0.0f);
}

unsigned QBMediaPlayerStringAttribute::Init(const std::string& fontName, const QBMediaPlayerStringColor& inner,
                                            float pixelHeight, const QBMediaPlayerStringColor& outline,
                                            float outlineWidth)
{
    // Must come first, as it would wipe the values set below. It also supplies the baseline
    // offset, which Init does not set itself, and removes the font token, so an initialised
    // attribute has none.
    Clear();
    SetFontName(fontName);
    SetInnerColor(inner);
    SetOutlineColor(outline);
    SetPixelWidthOutline(outlineWidth);
    SetKerning(0.0f);
    SetPixelHeight(pixelHeight);
    return Success;
}

void QBMediaPlayerStringAttribute::ResetExtraStyle()
{
    extraStyleFlag_ = true;
    extraStyleColor_ = QBMediaPlayerStringColor(0, 0, 0, 1);
    extraStyleLengths_[0] = 10;
    extraStyleLengths_[1] = 10;
    extraStyleLengths_[2] = 0;
    extraStyleLengths_[3] = 0;
}

// Not everything ends up empty: the baseline offset gets its default entry and the extra style its
// default values. The attribute is not drawable until the other required maps are set again.
unsigned QBMediaPlayerStringAttribute::Clear()
{
    fontNames_.clear();
    fontTokens_.clear();
    innerColors_.clear();
    outlineColors_.clear();
    individuallyOutlined_ = false;
    outlineWidths_.clear();
    kerning_.clear();
    baselineOffsets_.clear();
    pixelHeights_.clear();
    ResetExtraStyle();
    return SetBaselineOffsetToDefault();
}

unsigned QBMediaPlayerStringAttribute::SetBaselineOffsetToDefault() { return SetBaselineOffset(kDefaultBaselineOffset); }

unsigned QBMediaPlayerStringAttribute::SetFontName(std::string name) { return setWhole(fontNames_, std::move(name)); }
unsigned QBMediaPlayerStringAttribute::GetFontName(std::string* name) const { return getWhole(fontNames_, name); }
// SetFontName does not touch this map, so an earlier token stays beside a new font name until it
// is replaced or cleared.
unsigned QBMediaPlayerStringAttribute::SetOSSpecificFontToken(std::string token)
{
    return setWhole(fontTokens_, std::move(token));
}
unsigned QBMediaPlayerStringAttribute::GetOSSpecificFontToken(std::string* token) const
{
    return getWhole(fontTokens_, token);
}
unsigned QBMediaPlayerStringAttribute::SetInnerColor(QBMediaPlayerStringColor color)
{
    return setWhole(innerColors_, color);
}
unsigned QBMediaPlayerStringAttribute::GetInnerColor(QBMediaPlayerStringColor* color) const
{
    return getWhole(innerColors_, color);
}
// Heights, widths, kerning and offsets are stored as given; only colour components are clamped,
// and that happens in the colour's constructor.
unsigned QBMediaPlayerStringAttribute::SetPixelHeight(float height) { return setWhole(pixelHeights_, height); }
unsigned QBMediaPlayerStringAttribute::GetPixelHeight(float* height) const { return getWhole(pixelHeights_, height); }
unsigned QBMediaPlayerStringAttribute::SetOutlineColor(QBMediaPlayerStringColor color)
{
    return setWhole(outlineColors_, color);
}
unsigned QBMediaPlayerStringAttribute::GetOutlineColor(QBMediaPlayerStringColor* color) const
{
    return getWhole(outlineColors_, color);
}
unsigned QBMediaPlayerStringAttribute::SetPixelWidthOutline(float width) { return setWhole(outlineWidths_, width); }
unsigned QBMediaPlayerStringAttribute::GetPixelWidthOutline(float* width) const
{
    return getWhole(outlineWidths_, width);
}
unsigned QBMediaPlayerStringAttribute::SetKerning(float kerning) { return setWhole(kerning_, kerning); }
unsigned QBMediaPlayerStringAttribute::GetKerning(float* kerning) const { return getWhole(kerning_, kerning); }
unsigned QBMediaPlayerStringAttribute::SetBaselineOffset(float offset) { return setWhole(baselineOffsets_, offset); }
unsigned QBMediaPlayerStringAttribute::GetBaselineOffset(float* offset) const
{
    return getWhole(baselineOffsets_, offset);
}
unsigned QBMediaPlayerStringAttribute::SetIsIndividuallyOutlined(bool on)
{
    individuallyOutlined_ = on;
    return Success;
}
unsigned QBMediaPlayerStringAttribute::GetIsIndividuallyOutlined(bool* on) const
{
    if (!on) return BadArgument;
    *on = individuallyOutlined_;
    return Success;
}

// Scales the pixel measures in a copy: at factor 0.5 a height of 12 becomes 6 and an extra style
// length of 10 becomes 5. Baseline offsets are left alone because they are relative to the pixel
// height and follow it; scaling them too would apply the factor twice.
QBMediaPlayerStringAttribute QBMediaPlayerStringAttribute::AtScalingFactor(double factor) const
{
    QBMediaPlayerStringAttribute copy(*this);
    // A factor of practically 0 means no scaling here, not a style shrunk to nothing.
    if (std::fabs(factor) < 1e-9 || std::fabs(factor - 1.0) < 1e-9) return copy;
    for (auto* m : {&copy.outlineWidths_, &copy.kerning_, &copy.pixelHeights_})
        for (auto& [k, v] : *m) v = float(v * factor);
    for (float& v : copy.extraStyleLengths_) v = float(v * factor);
    return copy;
}

// Resolutions other than half, quarter and eighth return the style at its full size.
QBMediaPlayerStringAttribute QBMediaPlayerStringAttribute::AtRes(QBMediaPlayerEnums::Resolution resolution) const
{
    switch (resolution) {
    case QBMediaPlayerEnums::ResolutionHalf: return AtScalingFactor(0.5);
    case QBMediaPlayerEnums::ResolutionQuarter: return AtScalingFactor(0.25);
    case QBMediaPlayerEnums::ResolutionEighth: return AtScalingFactor(0.125);
    default: return *this;
    }
}

// Floats are compared exactly. Since sameValues ignores keys, a height of 12 stored for index 0
// equals a height of 12 stored for the whole string.
bool QBMediaPlayerStringAttribute::operator==(const QBMediaPlayerStringAttribute& o) const
{
    return sameValues(fontNames_, o.fontNames_) && sameValues(fontTokens_, o.fontTokens_) &&
           sameValues(innerColors_, o.innerColors_) && sameValues(outlineColors_, o.outlineColors_) &&
           individuallyOutlined_ == o.individuallyOutlined_ && sameValues(outlineWidths_, o.outlineWidths_) &&
           sameValues(kerning_, o.kerning_) && sameValues(baselineOffsets_, o.baselineOffsets_) &&
           sameValues(pixelHeights_, o.pixelHeights_) && extraStyleFlag_ == o.extraStyleFlag_ &&
           extraStyleColor_ == o.extraStyleColor_ && extraStyleLengths_[0] == o.extraStyleLengths_[0] &&
           extraStyleLengths_[1] == o.extraStyleLengths_[1] && extraStyleLengths_[2] == o.extraStyleLengths_[2] &&
           extraStyleLengths_[3] == o.extraStyleLengths_[3];
}

// Colours, kerning, baseline offsets and the extra style are left out, so two styles that differ
// only in those give false.
bool QBMediaPlayerStringAttribute::DeltaRequiresOriginTranslation(const QBMediaPlayerStringAttribute& o) const
{
    return !sameValues(fontNames_, o.fontNames_) || !sameValues(fontTokens_, o.fontTokens_) ||
           !sameValues(outlineWidths_, o.outlineWidths_) || individuallyOutlined_ != o.individuallyOutlined_ ||
           !sameValues(pixelHeights_, o.pixelHeights_);
}

// When this holds, the whole-string getters of all seven maps succeed. Font tokens are not tested
// because a style may have none.
bool QBMediaPlayerStringAttribute::IsDrawable() const
{
    auto whole = [](const auto& m) { return m.size() == 1 && m.begin()->first == kWholeString; };
    return whole(fontNames_) && whole(innerColors_) && whole(outlineColors_) && whole(outlineWidths_) &&
           whole(kerning_) && whole(baselineOffsets_) && whole(pixelHeights_);
}

// Builds the whole tree in a ChildMap and gives it to the node at the end. On a failure the
// unfinished children are freed and the node is cleared, so it never holds part of a style.
unsigned QBMediaPlayerStringAttribute::Serialize(Node* node)
{
    if (!node) return BadArgument;
    ChildMap root;
    const unsigned status = [&]() -> unsigned {
        // One child per attribute, holding one value per range key.
        auto writeMap = [&](unsigned long long key, const auto& field, auto writeOne) -> unsigned {
            // An empty field gets no child at all. Deserialize accepts that for the font tokens,
            // but for the other maps it stops reading at the missing key.
            if (field.empty()) return Success;
            Node* c = root.Add(key);
            if (!c) return OutOfMemory;
            ChildMap values;
            for (const auto& [k, v] : field) {
                Node* x = values.Add(indexKey(k));
                if (!x) return OutOfMemory;
                if (unsigned s = writeOne(x, v); s != Success) return s;
            }
            return values.MoveInto(c);
        };
        auto writeString = [](Node* x, const std::string& v) -> unsigned {
            x->SetString(v);
            return Success;
        };
        auto writeFloat = [](Node* x, float v) -> unsigned {
            x->SetDouble(v);
            return Success;
        };
        auto scalar = [&](unsigned long long key, auto set) -> unsigned {
            Node* c = root.Add(key);
            if (!c) return OutOfMemory;
            return set(c);
        };
        unsigned s;
        // The chain stops at the first nonzero status and returns it, which depends on Success
        // being zero. The numbers are the stored format: they must match those in Deserialize, and
        // changing one makes existing data unreadable.
        if ((s = writeMap(2, fontNames_, writeString)) || (s = writeMap(16, fontTokens_, writeString)) ||
            (s = writeMap(3, innerColors_, writeColor)) || (s = writeMap(4, outlineColors_, writeColor)) ||
            (s = writeMap(6, outlineWidths_, writeFloat)) || (s = writeMap(7, kerning_, writeFloat)) ||
            (s = writeMap(8, baselineOffsets_, writeFloat)) || (s = writeMap(9, pixelHeights_, writeFloat)))
            return s;
        if ((s = scalar(10, [&](Node* c) { return c->SetBOOL(extraStyleFlag_); })) ||
            (s = scalar(11, [&](Node* c) { return writeColor(c, extraStyleColor_); })))
            return s;
        for (unsigned i = 0; i < 4; ++i)
            if ((s = scalar(12 + i, [&](Node* c) { return c->SetDouble(extraStyleLengths_[i]); }))) return s;
        return scalar(5, [&](Node* c) { return c->SetBOOL(individuallyOutlined_); });
    }();
    if (status != Success) {
        node->Clear();
        return status;
    }
    if (unsigned s = root.MoveInto(node); s != Success) {
        node->Clear();
        return s;
    }
    node->SetSerializedClassName(kClassName);
    // Version 1 marks baseline offsets as relative. Writing 0 would make Deserialize divide them
    // by the height again.
    node->SetVersion(1);
    return Success;
}

// BadArgument is returned only for a null node or another class name. Incomplete data still gives
// Success, so the status does not tell whether every field was read.
unsigned QBMediaPlayerStringAttribute::Deserialize(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    const unsigned version = node->GetVersion();
    // Data from a newer version is not interpreted, and the attribute keeps its current values.
    if (version > 1) return Success;
    Node::NumericMapType root;
    if (node->GetMap(&root) != Success) return Success;

    auto child = [&](unsigned long long key) -> const Node* {
        auto it = root.find(key);
        return it == root.end() ? nullptr : it->second;
    };
    // Each reader empties its field first and stops at the first bad child, keeping what it read.
    auto readMap = [&](unsigned long long key, auto& field, auto readOne) -> bool {
        field.clear();
        const Node* c = child(key);
        Node::NumericMapType values;
        if (!c || c->GetMap(&values) != Success) return false;
        for (const auto& [k, v] : values) {
            std::uint32_t index;
            if (!keyIndex(k, &index) || !v) return false;
            typename std::remove_reference_t<decltype(field)>::mapped_type value{};
            if (!readOne(v, &value)) return false;
            // If both stored forms of one index are present, the one visited later wins.
            field[index] = value;
        }
        return true;
    };
    auto readString = [](const Node* n, std::string* v) { return n->GetString(v) == Success; };
    auto readFloat = [](const Node* n, float* v) {
        double d;
        if (n->GetDouble(&d) != Success) return false;
        *v = float(d);
        return true;
    };
    auto readColorOne = [](const Node* n, QBMediaPlayerStringColor* v) { return readColor(n, v); };
    auto readDouble = [&](unsigned long long key, float* out) {
        const Node* c = child(key);
        return c && readFloat(c, out);
    };

    // The order matters when data is incomplete, as the first failure ends the reading. With key 7
    // missing, kerning is left empty, while pixel heights, baseline offsets, the extra style and
    // the outlined flag keep their earlier values, and the version 0 conversion is not reached.
    if (!readMap(2, fontNames_, readString)) return Success;
    if (child(16)) {
        if (!readMap(16, fontTokens_, readString)) return Success;
    } else {
        // An absent token is valid, but the old one must go, or it would remain beside the newly
        // read font name.
        fontTokens_.clear();
    }
    if (!readMap(3, innerColors_, readColorOne)) return Success;
    if (!readMap(4, outlineColors_, readColorOne)) return Success;
    if (!readMap(6, outlineWidths_, readFloat)) return Success;
    if (!readMap(7, kerning_, readFloat)) return Success;
    if (!readMap(9, pixelHeights_, readFloat)) return Success;
    if (!readMap(8, baselineOffsets_, readFloat)) return Success;
    {
        const Node* c = child(10);
        bool b;
        if (!c || c->GetBOOL(&b) != Success) return Success;
        extraStyleFlag_ = b;
    }
    {
        QBMediaPlayerStringColor col;
        if (!readColor(child(11), &col)) return Success;
        extraStyleColor_ = col;
    }
    for (unsigned i = 0; i < 4; ++i)
        if (!readDouble(12 + i, &extraStyleLengths_[i])) return Success;
    // This flag is optional: when it is missing or unreadable the current value stays and reading
    // goes on to the conversion below.
    if (const Node* c = child(5)) {
        bool b;
        if (c->GetBOOL(&b) == Success) individuallyOutlined_ = b;
    }

    // The first stored form kept baseline offsets in pixels; this form keeps them relative to the
    // pixel height.
    if (version == 0 && !pixelHeights_.empty()) {
        // With equal counts, offsets and heights are matched by position, not by key, and h stays
        // within the map. Otherwise every offset uses one height, the whole-string one or else the
        // first. For heights 20 and 40 with a single offset of 22, the result is 22 / 20 = 1.1.
        const bool paired = pixelHeights_.size() == baselineOffsets_.size();
        auto whole = pixelHeights_.find(kWholeString);
        const float fallback = whole != pixelHeights_.end() ? whole->second : pixelHeights_.begin()->second;
        auto h = pixelHeights_.begin();
        for (auto& [k, v] : baselineOffsets_) {
            const float height = paired ? (h++)->second : fallback;
            // A height of practically zero cannot be divided by, so that offset keeps its stored
            // number.
            if (std::fabs(height) >= 1e-9) v = v / height;
        }
    }
    return Success;
}
