#pragma once
// Keyframes: one correction group's values at one frame (a unique frame number: the clip frame
// plus the clip's keyframe offset). Stored in the clip's metadata under "CTLp" as dictionaries
// holding "CTLPData" (the type code with its bytes reversed, then 0), "UFRM" and the group's
// tags. Each group class is described by a table of its fields, which drives capture from the
// clip, mixing, reading and writing alike.

#include "libs/common/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace qb::corrections {

class ZV_QBMetadataStateParser;

// Type codes: four characters, the first in the most significant byte.
inline constexpr std::uint32_t kKeyframeNone = 0x4E4F4E45;        // 'NONE'
inline constexpr std::uint32_t kKeyframePrimaries = 0x43505052;   // 'CPPR'
inline constexpr std::uint32_t kKeyframeWhiteBalance = 0x43505742;  // 'CPWB'
inline constexpr std::uint32_t kKeyframeFraming = 0x43504652;     // 'CPFR'
inline constexpr std::uint32_t kKeyframe3D = 0x43503344;          // 'CP3D'

// One stored field of a group: its tag, how many numbers it holds, and the default used when
// the tag is missing (none: the keyframe is refused). A note is kept beside the values: absent
// or malformed it reads as not-a-number and refuses nothing, and it is written only when known.
struct KeyframeField {
    std::string_view tag;
    std::uint8_t count;
    std::optional<double> fallback;
    bool note = false;
};

class KeyframeDescriptor {
public:
    explicit KeyframeDescriptor(std::uint32_t frameNumber, std::uint32_t type = kKeyframeNone);
    virtual ~KeyframeDescriptor() = default;

    std::uint32_t frameNumber() const { return frameNumber_; }
    std::uint32_t controlType() const { return type_; }
    // -1, 0 or 1 by frame number.
    int compare(const KeyframeDescriptor& other) const;

    // The stored form; nothing for the base.
    virtual std::optional<Dictionary> metadata() const { return std::nullopt; }

protected:
    std::uint32_t frameNumber_;
    std::uint32_t type_;
};

// A group keyframe: the values of the group's fields, flattened in table order.
class GroupKeyframe : public KeyframeDescriptor {
public:
    std::span<const KeyframeField> fields() const { return fields_; }
    const std::vector<double>& values() const { return values_; }
    double value(std::size_t i) const { return values_.at(i); }
    void setValue(std::size_t i, double v) { values_.at(i) = v; }

    std::optional<Dictionary> metadata() const override;

    // The field's value mixed toward `next`'s at `frame` (this keyframe's own value at its frame).
    double mix(std::size_t i, const GroupKeyframe& next, std::uint32_t frame) const;

protected:
    GroupKeyframe(std::uint32_t frame, std::uint32_t type, std::span<const KeyframeField> fields);
    // Reads the dictionary; false when "UFRM" or a required field is missing or malformed.
    bool read(const Dictionary& d);
    void mixFrom(const GroupKeyframe& a, const GroupKeyframe& b);

    std::span<const KeyframeField> fields_;
    std::vector<double> values_;
};

// Declares a group class: the common constructors of every group and its field accessors.
#define QB_KEYFRAME_GROUP(Class)                                                              \
public:                                                                                       \
    explicit Class(std::uint32_t frame);                                                      \
    /* Captures the clip's stored values (readMetadata set while reading). */                 \
    Class(std::uint32_t frame, ZV_QBMetadataStateParser& clip);                               \
    /* A copy of `other`'s values at another frame. */                                        \
    Class(std::uint32_t frame, const Class& other);                                           \
    /* Every field of `a` mixed toward `b` at `frame`. */                                     \
    Class(const Class& a, const Class& b, std::uint32_t frame);                               \
    static std::unique_ptr<Class> initWithMetadata(const Dictionary& d);                      \
    static std::span<const KeyframeField> table();                                            \
    /* The clip property each flattened value is captured from and evaluated into. */         \
    static std::span<const std::string_view> clipKeys();

class KeyframePrimaries final : public GroupKeyframe {
    QB_KEYFRAME_GROUP(KeyframePrimaries)
    double redGain() const { return values_[0]; }
    double greenGain() const { return values_[1]; }
    double blueGain() const { return values_[2]; }
    double redGamma() const { return values_[3]; }
    double greenGamma() const { return values_[4]; }
    double blueGamma() const { return values_[5]; }
    double redLift() const { return values_[6]; }
    double greenLift() const { return values_[7]; }
    double blueLift() const { return values_[8]; }
    double saturation() const { return values_[9]; }
    double exposure() const { return values_[10]; }
    double contrast() const { return values_[11]; }
    double sharpness() const { return values_[12]; }
};

// Besides the four gains ("WBAL") it notes the temperature and tint typed for them ("WBKT"),
// which the gains alone cannot give back exactly.
class KeyframeWhiteBalance final : public GroupKeyframe {
    QB_KEYFRAME_GROUP(KeyframeWhiteBalance)
    double redWbal() const { return values_[0]; }
    double greenWbal() const { return values_[1]; }
    double blueWbal() const { return values_[3]; }
    void setRed(double v) { values_[0] = v; }
    void setGreen(double v) { values_[1] = values_[2] = v; }
    void setBlue(double v) { values_[3] = v; }
    // Nothing when the gains were not set by a temperature.
    std::optional<std::pair<double, double>> typedTemperature() const;
    void setTypedTemperature(std::optional<std::pair<double, double>> kelvinTint);
};

class KeyframeFraming final : public GroupKeyframe {
    QB_KEYFRAME_GROUP(KeyframeFraming)
    double horizontalOffset() const { return values_[0]; }
    double verticalOffset() const { return values_[1]; }
    double zoom() const { return values_[2]; }
    double rotation() const { return values_[3]; }
    double horizontalZoom() const { return values_[4]; }
    double dynamicZoom() const { return values_[5]; }
    double vignetteStart() const { return values_[6]; }
    double vignetteEnd() const { return values_[7]; }
    double vignetteGain() const { return values_[8]; }
};

class Keyframe3D final : public GroupKeyframe {
    QB_KEYFRAME_GROUP(Keyframe3D)
    double horizontal() const { return values_[0]; }
    double vertical() const { return values_[1]; }
    double diffZoom() const { return values_[2]; }
    double skew() const { return values_[3]; }
    double keystone() const { return values_[4]; }
    double depthTilt() const { return values_[5]; }
    double maskLeft() const { return values_[6]; }
    double maskRight() const { return values_[7]; }
};

#undef QB_KEYFRAME_GROUP

// The keyframe of a "CTLp" element, or nothing for an element of another shape or type.
std::unique_ptr<GroupKeyframe> keyframeFromMetadata(const Value& element);

}  // namespace qb::corrections
