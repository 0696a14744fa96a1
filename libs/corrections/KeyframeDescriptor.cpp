/*
 * Holds keyframes as flat lists of numbers whose meaning comes from a table of fields per group.
 * The shared base class uses the table to interpolate, to write metadata and to read it back,
 * while a macro gives each group its constructors and its tables. Values enter from a clip through
 * capture, from two neighbouring keyframes through mixFrom, or from stored metadata through
 * keyframeFromMetadata, which picks the class by its type code. White balance and framing adjust
 * their values after the capture, so a new field there must not shift the fixed indices they use.
 */
#include "KeyframeDescriptor.h"

#include "QBHDKelvinRGBConvert.h"
#include "ZV_QBMetadataStateParser.h"

#include "libs/metadata/MetadataTags.h"

#include <algorithm>
#include <cmath>

namespace qb::corrections {
namespace {

// Each row gives a tag, its number of values, an optional fallback and whether it is a note. The
// rows' order fixes the flat indices: the gains take 0 to 2 and SATU takes 9. A field without a
// fallback must be present on reading, so a primaries keyframe without SATU is refused while one
// without BLSH reads as 0.
constexpr KeyframeField kPrimaries[] = {
    {"RGBG", 3, std::nullopt}, {"GAMT", 3, std::nullopt}, {"RGBO", 3, std::nullopt}, {"SATU", 1, std::nullopt},
    {"EXPS", 1, std::nullopt}, {"CTRS", 1, std::nullopt}, {"BLSH", 1, 0.0},
};
// Runs parallel to the flat values, one key per slot, so a change of order here or in the table
// must be made in both.
constexpr std::string_view kPrimariesKeys[] = {
    "redGain", "greenGain", "blueGain", "redGamma", "greenGamma", "blueGamma", "redLift",
    "greenLift", "blueLift", "saturation", "exposure", "contrast", "sharpness",
};
// Six slots: four gains, then the note with the typed temperature and tint in 4 and 5.
constexpr KeyframeField kWhiteBalance[] = {{"WBAL", 4, std::nullopt}, {"WBKT", 2, std::nullopt, true}};
// The one green value of the clip fills both middle gains. The note's two slots have no key here,
// so capture leaves them alone.
constexpr std::string_view kWhiteBalanceKeys[] = {"red", "green", "green", "blue"};
constexpr KeyframeField kFraming[] = {
    {"OFFX", 1, 0.0}, {"OFFY", 1, 0.0}, {"ZOOM", 1, 1.0}, {"OFFR", 1, 0.0}, {"OFFH", 1, 1.0},
    {"OFFD", 1, 1.0}, {"VGNS", 1, 1.0}, {"VGNE", 1, 1.0}, {"VGNG", 1, 0.0},
};
// The vignette is keyed as two radii made from the clip's start and width (see below).
constexpr std::string_view kFramingKeys[] = {
    "horizontal", "vertical", "zoom", "rotation", "horizontalZoom", "dynamicZoom", "vignetteStart",
    "vignetteWidth", "vignetteGain",
};
constexpr KeyframeField k3D[] = {
    {"HOFF", 1, 0.0}, {"VOFF", 1, 0.0}, {"DZOM", 1, 1.0}, {"ROFF", 1, 0.0},
    {"KYST", 1, 0.0}, {"TILT", 1, 0.0}, {"MSKL", 1, 0.0}, {"MSKR", 1, 0.0},
};
constexpr std::string_view k3DKeys[] = {
    "horizontal3D", "vertical3D", "diffZoom", "rotation3D", "keystone", "depthTilt", "maskLeft", "maskRight",
};

std::size_t flatSize(std::span<const KeyframeField> fields)
{
    std::size_t n = 0;
    for (const auto& f : fields) n += f.count;
    return n;
}

// Swaps the byte order, 0x11223344 to 0x44332211. Applied twice it gives the value back, so
// writing and reading share it.
std::uint32_t reversed(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// A template because the key list is a static member of each class. Slot i takes the value of key
// i, and slots beyond the last key keep what the constructor put there. The clip's read mode is on
// only around the reads and is left off.
template <class K>
void capture(K& k, ZV_QBMetadataStateParser& clip)
{
    clip.setReadMetadata(true);
    const auto keys = K::clipKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) k.setValue(i, clip.doubleForKey(keys[i]));
    clip.setReadMetadata(false);
}

}  // namespace

KeyframeDescriptor::KeyframeDescriptor(std::uint32_t frameNumber, std::uint32_t type)
    : frameNumber_(frameNumber), type_(type)
{
}

int KeyframeDescriptor::compare(const KeyframeDescriptor& other) const
{
    // Compared rather than subtracted, since an unsigned difference cannot tell before from after.
    // Only the frame counts: keyframes of different types on one frame compare equal.
    return frameNumber_ < other.frameNumber_ ? -1 : frameNumber_ > other.frameNumber_ ? 1 : 0;
}

GroupKeyframe::GroupKeyframe(std::uint32_t frame, std::uint32_t type, std::span<const KeyframeField> fields)
    : KeyframeDescriptor(frame, type), fields_(fields), values_(flatSize(fields), 0.0)
{
    std::size_t at = 0;
    for (const auto& f : fields_) {
        // A note starts as not-a-number, meaning unknown; the other fields start at 0.
        if (f.note) std::fill_n(values_.begin() + std::ptrdiff_t(at), f.count, std::nan(""));
        at += f.count;
    }
}

// Linear between this keyframe and `next`: from 1.0 at frame 100 to 2.0 at frame 110, frame 105
// gives 1.0 + 5 × 0.1 = 1.5. The distances are unsigned, so `frame` must not lie before this
// keyframe. Two keyframes on the same frame give this one's value instead of a division by zero.
double GroupKeyframe::mix(std::size_t i, const GroupKeyframe& next, std::uint32_t frame) const
{
    const double a = values_.at(i);
    if (frame == frameNumber_) return a;
    const double span = double(std::uint32_t(next.frameNumber_ - frameNumber_));
    if (span == 0) return a;
    return a + double(std::uint32_t(frame - frameNumber_)) * ((next.values_.at(i) - a) / span);
}

// The frame to mix for is this object's own, so it must be set before the call, as the
// constructors do.
void GroupKeyframe::mixFrom(const GroupKeyframe& a, const GroupKeyframe& b)
{
    std::size_t at = 0;
    for (const auto& f : fields_) {
        for (std::size_t i = at; i < at + f.count; ++i) {
            // A note says what set the values it stands beside; between two keyframes it holds
            // only where both say the same.
            if (f.note)
                values_[i] = a.values_.at(i) == b.values_.at(i) ? a.values_.at(i) : std::nan("");
            else
                values_[i] = a.mix(i, b, frameNumber_);
        }
        at += f.count;
    }
}

std::optional<Dictionary> GroupKeyframe::metadata() const
{
    Dictionary d;
    // The type code is stored with its bytes reversed; keyframeFromMetadata expects exactly two
    // elements and turns the first one back.
    d.emplace(std::string(kKeyframeDataKey), Value(Array{Value(std::int64_t{reversed(type_)}), Value(0)}));
    d.emplace("UFRM", Value(std::int64_t{frameNumber_}));
    std::size_t at = 0;
    for (const auto& f : fields_) {
        // A note is written whole or not at all: one unknown value drops the tag, and reading then
        // finds it missing and restores not-a-number. `at` must still advance, or the later fields
        // would take the wrong slots.
        if (f.note && std::any_of(values_.begin() + std::ptrdiff_t(at), values_.begin() + std::ptrdiff_t(at + f.count),
                                  [](double v) { return !std::isfinite(v); })) {
            at += f.count;
            continue;
        }
        // A single value is stored bare and several as an array, the same split that read makes.
        if (f.count == 1) {
            d.emplace(std::string(f.tag), Value(values_[at]));
        } else {
            Array a;
            for (std::size_t i = 0; i < f.count; ++i) a.emplace_back(values_[at + i]);
            d.emplace(std::string(f.tag), Value(std::move(a)));
        }
        at += f.count;
    }
    return d;
}

// Fills the values from `d` without looking at the type code, which the caller has to match. A
// refusal can leave the object half filled, so initWithMetadata drops it.
bool GroupKeyframe::read(const Dictionary& d)
{
    auto it = d.find("UFRM");
    if (it == d.end()) return false;
    // Checked as 64 bits before narrowing, so that a negative or too large number is refused
    // instead of wrapping to some other frame.
    const auto frame = it->second.toInt64();
    if (!frame || *frame < 0 || *frame > 0xFFFFFFFF) return false;
    frameNumber_ = std::uint32_t(*frame);
    std::size_t at = 0;
    for (const auto& f : fields_) {
        auto v = d.find(f.tag);
        if (f.note) {
            // Unknown stays not-a-number; a malformed note costs the keyframe nothing.
            const Array* a = v == d.end() ? nullptr : v->second.array();
            for (std::size_t i = 0; i < f.count; ++i) {
                const auto x = a && a->size() == f.count ? (*a)[i].toDouble() : std::nullopt;
                values_[at + i] = x && std::isfinite(*x) ? *x : std::nan("");
            }
        } else if (v == d.end()) {
            if (!f.fallback) return false;
            for (std::size_t i = 0; i < f.count; ++i) values_[at + i] = *f.fallback;
        } else if (f.count == 1) {
            const auto x = v->second.toDouble();
            if (!x) return false;
            values_[at] = *x;
        } else {
            const Array* a = v->second.array();
            if (!a || a->size() != f.count) return false;
            for (std::size_t i = 0; i < f.count; ++i) {
                const auto x = (*a)[i].toDouble();
                if (!x) return false;
                values_[at + i] = *x;
            }
        }
        at += f.count;
    }
    return true;
}

// Defines the members that differ between groups only in type and tables. The constructor taking
// `other` copies its values to a new frame, and the one taking two keyframes interpolates between
// them. initWithMetadata starts at frame 0 as a placeholder, which read replaces with the stored
// frame.
#define QB_KEYFRAME_GROUP_DEFINE(Class, Type, Table, Keys)                                               \
    Class::Class(std::uint32_t frame) : GroupKeyframe(frame, Type, Table) {}                             \
    Class::Class(std::uint32_t frame, const Class& other) : GroupKeyframe(frame, Type, Table)            \
    {                                                                                                    \
        values_ = other.values_;                                                                         \
    }                                                                                                    \
    Class::Class(const Class& a, const Class& b, std::uint32_t frame) : GroupKeyframe(frame, Type, Table) \
    {                                                                                                    \
        mixFrom(a, b);                                                                                   \
    }                                                                                                    \
    std::unique_ptr<Class> Class::initWithMetadata(const Dictionary& d)                                  \
    {                                                                                                    \
        auto k = std::make_unique<Class>(0);                                                             \
        if (!k->read(d)) return nullptr;                                                                 \
        return k;                                                                                        \
    }                                                                                                    \
    std::span<const KeyframeField> Class::table() { return Table; }                                      \
    std::span<const std::string_view> Class::clipKeys() { return Keys; }

QB_KEYFRAME_GROUP_DEFINE(KeyframePrimaries, kKeyframePrimaries, kPrimaries, kPrimariesKeys)
QB_KEYFRAME_GROUP_DEFINE(KeyframeWhiteBalance, kKeyframeWhiteBalance, kWhiteBalance, kWhiteBalanceKeys)
QB_KEYFRAME_GROUP_DEFINE(KeyframeFraming, kKeyframeFraming, kFraming, kFramingKeys)
QB_KEYFRAME_GROUP_DEFINE(Keyframe3D, kKeyframe3D, k3D, k3DKeys)

KeyframePrimaries::KeyframePrimaries(std::uint32_t frame, ZV_QBMetadataStateParser& clip)
    : KeyframePrimaries(frame)
{
    capture(*this, clip);
}

KeyframeWhiteBalance::KeyframeWhiteBalance(std::uint32_t frame, ZV_QBMetadataStateParser& clip)
    : KeyframeWhiteBalance(frame)
{
    capture(*this, clip);
    // The clip's typed temperature, when it is what set the stored gains.
    const double k = clip.mainMetadataForKey("WBKT", 0, std::nan(""));
    const double t = clip.mainMetadataForKey("WBKT", 1, std::nan(""));
    kelvinRGB rgb;
    rgb.red() = redWbal();
    rgb.green() = greenWbal();
    rgb.blue() = blueWbal();
    // Runs after the capture because it compares against the captured gains. When they do not come
    // from the stored temperature and tint, the note stays unknown, so a keyframe does not carry a
    // temperature that its gains contradict.
    if (QBHDKelvinRGBConvert().gainsComeFrom(k, t, rgb)) setTypedTemperature(std::pair(k, t));
}

// Both halves must be known; one alone counts as no temperature.
std::optional<std::pair<double, double>> KeyframeWhiteBalance::typedTemperature() const
{
    if (!std::isfinite(values_[4]) || !std::isfinite(values_[5])) return std::nullopt;
    return std::pair(values_[4], values_[5]);
}

void KeyframeWhiteBalance::setTypedTemperature(std::optional<std::pair<double, double>> kelvinTint)
{
    // Giving nothing clears the note, and metadata then leaves its tag out.
    values_[4] = kelvinTint ? kelvinTint->first : std::nan("");
    values_[5] = kelvinTint ? kelvinTint->second : std::nan("");
}

KeyframeFraming::KeyframeFraming(std::uint32_t frame, ZV_QBMetadataStateParser& clip) : KeyframeFraming(frame)
{
    capture(*this, clip);
    // Keyed as radii: start = 1 − the clip's start, end = that start + the clip's width.
    values_[6] = 1.0 - values_[6];
    // Uses the start already converted above, so the order of the two lines matters. A clip start
    // of 0.3 and width of 0.5 become 0.7 and 0.7 + 0.5 = 1.2.
    values_[7] = values_[6] + values_[7];
}

Keyframe3D::Keyframe3D(std::uint32_t frame, ZV_QBMetadataStateParser& clip) : Keyframe3D(frame)
{
    capture(*this, clip);
}

// Gives null for anything that is not a readable keyframe: no dictionary, a malformed code entry,
// an unknown type, or fields that the group's read refuses.
std::unique_ptr<GroupKeyframe> keyframeFromMetadata(const Value& element)
{
    const Dictionary* d = element.dictionary();
    if (!d) return nullptr;
    auto cd = d->find(kKeyframeDataKey);
    if (cd == d->end() || !cd->second.array() || cd->second.array()->size() != 2) return nullptr;
    const auto code = (*cd->second.array())[0].toInt64();
    if (!code) return nullptr;
    switch (reversed(std::uint32_t(*code))) {
    case kKeyframePrimaries: return KeyframePrimaries::initWithMetadata(*d);
    case kKeyframeWhiteBalance: return KeyframeWhiteBalance::initWithMetadata(*d);
    case kKeyframeFraming: return KeyframeFraming::initWithMetadata(*d);
    case kKeyframe3D: return Keyframe3D::initWithMetadata(*d);
    default: return nullptr;
    }
}

}  // namespace qb::corrections
