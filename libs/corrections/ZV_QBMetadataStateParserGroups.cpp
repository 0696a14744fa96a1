// The correction groups' setters: white balance and the processing switches, 3D and eyes,
// primaries and curves, look and framing. Each turns a panel value into metadata tags of the
// main data, an eye's data or the keyframe under the play head, then writes the state back.
//
// While the state loads or shows evaluated keyframe values a setter only stores its field:
// showing a value must never store it.

#include "ParserKeyTable.h"
#include "QBHDKelvinRGBConvert.h"
#include "StereoStateHook.h"

#include "codec/QBHDCodec.h"
#include "libs/metadata/AlertHook.h"
#include "libs/metadata/OverrideUpdate.h"
#include "libs/movieio/MovieReader64.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace qb::corrections {

using Parser = ZV_QBMetadataStateParser;

namespace {

// A function-local static is built on first use, and only once even if threads race to it, so the
// hook may be registered at any point of start-up. This mutex guards the function in stereoHook().
std::mutex& hookMutex()
{
    static std::mutex m;
    return m;
}

// There is one hook for the whole process. It is touched only with hookMutex() held, as the two
// functions that use it do.
std::function<void()>& stereoHook()
{
    static std::function<void()> hook;
    return hook;
}

// Packs the numbers in order into one array value, the form of the tags that hold several numbers,
// such as the four of "WBAL" or the eight of "MASK".
Value numbers(std::initializer_list<double> v)
{
    Array a;
    for (double d : v) a.emplace_back(d);
    return Value(std::move(a));
}

// Gives nothing both for a missing tag and for a value that does not convert to a number, so
// callers handle the two cases with one value_or.
std::optional<double> numberIn(const Dictionary& d, std::string_view tag)
{
    auto it = d.find(tag);
    return it == d.end() ? std::nullopt : it->second.toDouble();
}

std::optional<std::int64_t> integerIn(const Dictionary& d, std::string_view tag)
{
    auto it = d.find(tag);
    return it == d.end() ? std::nullopt : it->second.toInt64();
}

// x / d, or x where the divisor is 0 (an evaluated gain of 0 is no reference).
double ratio(double x, double d) { return d != 0 ? x / d : x; }

// One row per 3D value. The row number is also the value's index in a 3D keyframe and the template
// argument of set3D in the key table, so rows must not be reordered.
struct Tag3D {
    std::string_view key, tag;
    // What a missing tag reads as and what the resets go back to: 1 for diffZoom, 0 for the
    // others.
    double fallback;
    double ClipProperties::*field;
};
// Two positions have a meaning of their own: rows 0 and 1 are reset to the camera's offsets, and
// row 2 keeps a neutral of 1 when an eye's value is stored as a difference.
constexpr Tag3D k3D[] = {
    {"horizontal3D", "HOFF", 0, &ClipProperties::horizontal3D}, {"vertical3D", "VOFF", 0, &ClipProperties::vertical3D},
    {"diffZoom", "DZOM", 1, &ClipProperties::diffZoom},         {"rotation3D", "ROFF", 0, &ClipProperties::rotation3D},
    {"keystone", "KYST", 0, &ClipProperties::keystone},         {"depthTilt", "TILT", 0, &ClipProperties::depthTilt},
    {"maskLeft", "MSKL", 0, &ClipProperties::maskLeft},         {"maskRight", "MSKR", 0, &ClipProperties::maskRight},
};

// Primaries: contrast, exposure, saturation and their places in a primaries keyframe.
struct Scalar {
    // The panel key that is routed, and the metadata tag the value is stored under when no
    // keyframe takes it.
    std::string_view key, tag;
    std::size_t keyframeIndex;
    double ClipProperties::*field;
};
// Rows are picked by number: row 1, exposure, is stored for an eye as a ratio, the other two as
// differences. Their keyframe places 9 to 11 follow the nine channel values of the groups.
constexpr Scalar kScalars[] = {
    {"contrast", "CTRS", 11, &ClipProperties::contrast},
    {"exposure", "EXPS", 10, &ClipProperties::exposure},
    {"saturation", "SATU", 9, &ClipProperties::saturation},
};

// A master and its three channels. The master follows the mean of the channels, and moving the
// master shifts all three by the same amount. One tag holds the three channels as an array; the
// master itself is not stored.
struct Group {
    std::string_view master, tag;
    std::string_view channels[3];
    double ClipProperties::*masterField;
    double ClipProperties::*channelFields[3];
    // The value that changes nothing, and the range the channels are clamped to when the master
    // moves them.
    double neutral, low, high;
    std::size_t keyframeIndex;  // of the red channel
};
// Row 0, gain, is stored for an eye as a ratio to the main eye, the other two as differences. In a
// primaries keyframe gain takes places 0 to 2, gamma 3 to 5 and lift 6 to 8.
constexpr Group kGroups[] = {
    {"masterGain", "RGBG", {"redGain", "greenGain", "blueGain"}, &ClipProperties::masterGain,
     {&ClipProperties::redGain, &ClipProperties::greenGain, &ClipProperties::blueGain}, 1.0, 0.0, 4.0, 0},
    {"masterGamma", "GAMT", {"redGamma", "greenGamma", "blueGamma"}, &ClipProperties::masterGamma,
     {&ClipProperties::redGamma, &ClipProperties::greenGamma, &ClipProperties::blueGamma}, 1.0, 0.0, 4.0, 3},
    {"masterLift", "RGBO", {"redLift", "greenLift", "blueLift"}, &ClipProperties::masterLift,
     {&ClipProperties::redLift, &ClipProperties::greenLift, &ClipProperties::blueLift}, 0.0, -1.0, 1.0, 6},
};

// One row per framing value. The row number is also its place in a framing keyframe.
struct FramingTag {
    std::string_view key, tag;
    double neutral;
    double ClipProperties::*field;
};
// Six rows, so places 0 to 5 of the keyframe. The vignette's start, end and gain follow at 6, 7
// and 8 and are handled by setters of their own.
constexpr FramingTag kFraming[] = {
    {"horizontal", "OFFX", 0, &ClipProperties::horizontal},         {"vertical", "OFFY", 0, &ClipProperties::vertical},
    {"zoom", "ZOOM", 1, &ClipProperties::zoom},                     {"rotation", "OFFR", 0, &ClipProperties::rotation},
    {"horizontalZoom", "OFFH", 1, &ClipProperties::horizontalZoom}, {"dynamicZoom", "OFFD", 1, &ClipProperties::dynamicZoom},
};

// Encode curve codes by menu index; any other index gives the first.
constexpr std::int64_t kEncodeCurves[] = {88577,  136714, 332042, 463114,     327937,     262401,     524545,    590081,
                                          655617, 94465,  1073807390, 1073807430, 1073807530, 1073807760, 1073808260};
// Decode curve codes by menu index 1 … 16 (index 0 follows the encode curve).
constexpr std::int64_t kDecodeCurves[] = {88577,  136714, 332042,     463114,     327937,     262401,
                                          444932, 524545, 590081,     655617,     94465,      1073807390,
                                          1073807430, 1073807530, 1073807760, 1073808260};

// Indexed by the frame format. Entry 0 only fills the place of the native format, for which
// setFrameFormat takes the clip's own aspect instead.
constexpr double kTargetAspect[] = {0, 4.0 / 3.0, 1.5, 16.0 / 9.0, 1.85, 2.39};

}  // namespace

// Replaces the hook set before; an empty function turns the notice off.
void setStereoStateChangedHook(std::function<void()> hook)
{
    std::lock_guard lock(hookMutex());
    stereoHook() = std::move(hook);
}

// The hook is copied under the lock and called after it is released. A hook that registers another
// one would otherwise block on the mutex its own caller holds. A hook replaced in the meantime can
// therefore still run once more.
void postStereoStateChanged()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(hookMutex());
        hook = stereoHook();
    }
    if (hook) hook();
}

// ---- shared helpers

GroupKeyframe* Parser::activeAtPlayHead(std::uint32_t type)
{
    // A keyframe takes edits only when it sits exactly on the shown frame. Keyframe numbers
    // include the clip's offset: with an offset of 100 and frame 20 shown, only a keyframe
    // numbered 120 matches. On null the callers store the value in the clip's own tags.
    const GroupKeyframe* k = *activeOf(type);
    if (!k || k->frameNumber() != p_keyframeOffset_ + lastFrame_) return nullptr;
    // The active keyframe points into the group's own list.
    return const_cast<GroupKeyframe*>(k);
}

// Eye 1 is the left, 2 the right; any other number gives the main data. A dictionary that does not
// exist yet is created empty, so the caller can add tags at once.
MetadataDictionary& Parser::eyeData(std::int32_t eye)
{
    auto& d = eye == 2 ? currentDataRight_ : eye == 1 ? currentDataLeft_ : currentData_;
    if (!d) d.emplace();
    return *d;
}

// Turns a group's processing switch on as part of an edit to one of its values, so that the edit
// shows. It does nothing when the switch is on already. The caller must write the state back
// afterwards.
void Parser::switchOn(std::string_view key, bool isOn)
{
    if (isOn) return;
    // The switch is part of this edit: its write-back is the edit's own.
    const bool was = batchUpdate_;
    // The old value is put back below rather than false, because this may run inside a larger
    // batch that must go on holding back its writes.
    batchUpdate_ = true;
    route(key, Value(true));
    batchUpdate_ = was;
}

// The shared store step of primaries and framing. The caller gives the same edit twice: `keyed` by
// place in the keyframe, `own` by metadata tag, and only one of them is used. Callers must have
// returned already while values are only being shown, since nothing here checks for it.
void Parser::editGroup(std::uint32_t type, std::string_view enableKey, bool enabled,
                       std::initializer_list<std::pair<std::size_t, double>> keyed,
                       std::initializer_list<std::pair<std::string_view, double>> own)
{
    switchOn(enableKey, enabled);
    // Framing is clip-wide; the other groups key only the main eye.
    GroupKeyframe* kf = p_.eyeChoice == 0 || type == kKeyframeFraming ? activeAtPlayHead(type) : nullptr;
    // The changed keyframe has to be packed into the main data before the write-back below, which
    // is shared by both branches.
    if (kf) {
        for (auto [i, v] : keyed) kf->setValue(i, v);
        packKeyframeIntoCurrent();
    } else {
        // Also taken when a single eye is chosen in a group other than framing: the values then go
        // to the main data as they are, without being made relative to anything.
        for (auto [tag, v] : own) current().addObject(Value(v), tag);
    }
    writeCurrent();
}

// For settings kept in the override rather than in the clip. `change` edits the dictionary that
// updateOverride hands it. Listeners are told only after a successful save; a failure shows an
// alert and the notice is left out.
void Parser::writeOverride(const std::function<void(MetadataDictionary&)>& change)
{
    std::error_code ec;
    if (!updateOverride(change, ec)) {
        showAlert("The stereo display settings could not be saved: " + ec.message());
        return;
    }
    postStereoStateChanged();
}

// Builds the word of processing switches anew from the five flags and stores it. The result tells
// whether it differs from what was stored, so that callers can leave out a write-back that would
// change nothing.
bool Parser::updatePRCS()
{
    // The default 62929 is 0xF5D1, the word with all five switches off. A clip without the tag
    // therefore counts as unchanged as long as nothing is switched on.
    const std::int64_t old = std::int64_t(metadataForKey("PRCS", 62929));
    // None of the switch bits is part of this base. With white balance and framing on, 0xF5D1 |
    // 0x4 | 0x800 gives 0xFDD5; with all five on the word is 0xFFFF.
    std::int64_t word = 0xF5D1;
    if (p_.enableWB) word |= 0x4;
    if (p_.enablePrimaries) word |= 0x22;
    if (p_.enableLook) word |= 0x8;
    if (p_.enableFraming) word |= 0x800;
    if (p_.enable3DCorrection) word |= 0x200;
    current().addObject(Value(word), "PRCS");
    return word != old;
}

// ---- white balance

namespace {

// Maps the 0, 1, 2 of setGain to the red, green and blue fields.
double ClipProperties::*const kColour[] = {&ClipProperties::red, &ClipProperties::green, &ClipProperties::blue};

}  // namespace

// Common path of the three gains. An equal value ends it at once. A real edit switches the group
// on, stores the gains and then brings temperature and tint in line. When the gains come from
// updateRGBFromKelvin, that last step returns at its guard, so the typed temperature stays.
void Parser::setGain(int which, double v)
{
    double& field = p_.*kColour[which];
    if (v == field) return;
    if (showingOnly()) {
        field = v;
        return;
    }
    switchOn("enableWB", p_.enableWB);
    field = v;
    // The field must be set before this, because all three gains are stored from the fields.
    updateWhiteBalance();
    updateKelvinFromRGB();
}

void Parser::setRed(double v) { setGain(0, v); }
void Parser::setGreen(double v) { setGain(1, v); }
void Parser::setBlue(double v) { setGain(2, v); }

// Temperature or tint: the gains follow (and are stored); the conversion back does not return.
void Parser::setTemperatureView(double& field, double v)
{
    // An unchanged value is no edit, so a panel that sends its value again causes no write.
    if (v == field) return;
    // The flag is up while updateKelvinFromRGB routes its result here. Going on would compute the
    // gains anew from the temperature that was just derived from them.
    if (showingOnly() || p_.doingRGBtoKelvin) {
        field = v;
        return;
    }
    switchOn("enableWB", p_.enableWB);
    field = v;
    updateRGBFromKelvin();
}

void Parser::setKelvin(double v) { setTemperatureView(p_.kelvin, v); }
void Parser::setTint(double v) { setTemperatureView(p_.tint, v); }

// The switch is stored only as a bit of the "PRCS" word, and a write follows only when that word
// changed.
void Parser::setEnableWB(bool on)
{
    if (on == p_.enableWB) return;
    p_.enableWB = on;
    if (!showingOnly() && updatePRCS()) writeCurrent();
}

// A value other than 0 asks for the camera's own balance; 0, or a camera without a usable
// four-entry "WBAL", gives gains of 1 and switches the group off.
void Parser::setResetWB(std::int32_t v)
{
    // Each route below would otherwise write the state back on its own.
    batchUpdate_ = true;
    // The copy must live as long as `wbal`, which points into it.
    const Dictionary cam = cameraMetaData_ ? cameraMetaData_->metadata() : Dictionary();
    const Value* wbal = cam.count("WBAL") ? &cam.at("WBAL") : nullptr;
    if (v != 0 && wbal && wbal->array() && wbal->array()->size() == 4) {
        // The order is red, green, green, blue, so blue is at index 3. An array of 2.1, 1, 1, 1.6
        // gives red 2.1, green 1 and blue 1.6. Entries that are no numbers count as 1.
        const Array& a = *wbal->array();
        route("red", Value(a[0].toDouble().value_or(1)));
        route("green", Value(a[1].toDouble().value_or(1)));
        route("blue", Value(a[3].toDouble().value_or(1)));
        route("enableWB", Value(true));
    } else {
        route("red", Value(1.0));
        route("green", Value(1.0));
        route("blue", Value(1.0));
        // Must come after the gains: a gain that changes switches the group on again.
        route("enableWB", Value(false));
    }
    // When this runs as one step of a larger reset, blockVideoReset keeps the write below held
    // back too; otherwise the batch ends here.
    batchUpdate_ = p_.blockVideoReset;
    writeCurrent();
}

// The gains are stored with, beside them, the temperature and tint typed for them ("WBKT"), so
// that those read back as typed; gains set otherwise have no note.
void Parser::updateWhiteBalance()
{
    // Returning here, before anything is touched, keeps shown values out of the clip.
    if (showingOnly()) return;
    // The flag tells that these gains are just being derived from a temperature, so the
    // temperature is worth noting. After a direct change of a gain it is down, and the old note is
    // removed, as it would no longer describe the gains.
    const bool typed = p_.doingRGBtoKelvin && std::isfinite(p_.kelvin) && std::isfinite(p_.tint);
    const auto note = [&](MetadataDictionary& d) {
        if (typed)
            d.addObject(numbers({p_.kelvin, p_.tint}), "WBKT");
        else
            d.removeObject("WBKT");
    };
    // Three places can take the gains: the data of a chosen eye, the keyframe under the play head,
    // or the clip's own tags.
    const std::int32_t e = p_.eyeChoice;
    if (e == 1 || e == 2) {
        // An eye stores its gains relative to the main eye's at this frame: with red at 1.2 for
        // the eye and 1.5 for the main eye, 0.8 is stored. Index 1 serves both greens and index 3
        // is blue.
        auto k = keyFrameValuesOfType(kKeyframeWhiteBalance, lastFrame_);
        const double g = ratio(p_.green, k->value(1));
        eyeData(e).addObject(numbers({ratio(p_.red, k->value(0)), g, g, ratio(p_.blue, k->value(3))}), "WBAL");
        note(eyeData(e));
        // An eye's ratios need a main value to multiply, so the main data gets neutral gains if it
        // has none.
        if (!current().metadata().count("WBAL")) current().addObject(numbers({1, 1, 1, 1}), "WBAL");
    } else if (auto* kf = static_cast<KeyframeWhiteBalance*>(activeAtPlayHead(kKeyframeWhiteBalance))) {
        kf->setRed(p_.red);
        kf->setGreen(p_.green);
        kf->setBlue(p_.blue);
        // Passing nothing clears a temperature noted earlier on this keyframe.
        kf->setTypedTemperature(typed ? std::optional(std::pair(p_.kelvin, p_.tint)) : std::nullopt);
        packKeyframeIntoCurrent();
    } else {
        current().addObject(numbers({p_.red, p_.green, p_.green, p_.blue}), "WBAL");
        note(current());
    }
    writeCurrent();
}

namespace {

// Between two keyframes whose gains were both set by a temperature: what was typed on them,
// blended in the measure their gains are blended at `shown`. The blended gains themselves come to
// a tint neither keyframe has (two keyframes of tint 0 read -15 between them). None when the
// gains at the play head are no blend of theirs.
std::optional<std::pair<double, double>> blendedTemperature(const KeyframeWhiteBalance& from,
                                                            const KeyframeWhiteBalance& to, kelvinRGB shown)
{
    // Both ends need a typed temperature; with one alone there is nothing to blend towards.
    const auto a = from.typedTemperature(), b = to.typedTemperature();
    if (!a || !b) return std::nullopt;
    const double g0[] = {from.redWbal(), from.greenWbal(), from.blueWbal()};
    const double g1[] = {to.redWbal(), to.greenWbal(), to.blueWbal()};
    const double g[] = {shown.red(), shown.green(), shown.blue()};
    // The channel that changes most between the keyframes gives the position, because rounding
    // disturbs the division by its span least.
    int widest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(g1[i] - g0[i]) > std::abs(g1[widest] - g0[widest])) widest = i;
    const double span = g1[widest] - g0[widest];
    // If no channel changes, the gains say nothing about the position between the keyframes.
    if (std::abs(span) < 1e-9) return std::nullopt;
    // With this channel going from 1.0 to 2.0 and 1.5 shown, f is 0.5; typed temperatures of 4000
    // and 6000 then give 5000.
    const double f = (g[widest] - g0[widest]) / span;
    constexpr double kTolerance = 1e-4;
    // Written as a negated range test so that a NaN is turned away as well.
    if (!(f >= -kTolerance && f <= 1 + kTolerance)) return std::nullopt;
    // All three channels must lie at the same f, or the shown gains were set by something else.
    // The tolerance grows with the gain above 1 and stays absolute below it.
    for (int i = 0; i < 3; ++i)
        if (std::abs(g0[i] + f * (g1[i] - g0[i]) - g[i]) > kTolerance * std::max(1.0, std::abs(g[i])))
            return std::nullopt;
    return std::pair(a->first + f * (b->first - a->first), a->second + f * (b->second - a->second));
}

}  // namespace

// Collects the temperatures noted near the play head and returns the first one whose gains are the
// ones shown. That test is needed because a note may belong to other gains than those in the
// fields. The order is the chosen eye, the keyframes around the play head, then the main data.
std::optional<std::pair<double, double>> Parser::typedTemperature() const
{
    std::vector<std::pair<double, double>> notes;
    const auto from = [&](const MetadataDictionary* md) {
        if (!md) return;
        const Dictionary d = md->metadata();
        // A missing tag or entry comes back as NaN and fails the finite test, so half a note is
        // not used.
        const double k = arrayValueFrom(&d, "WBKT", 0, NAN), t = arrayValueFrom(&d, "WBKT", 1, NAN);
        if (std::isfinite(k) && std::isfinite(t)) notes.emplace_back(k, t);
    };
    if (p_.eyeChoice == 1) from(currentDataLeft());
    if (p_.eyeChoice == 2) from(currentDataRight());
    // The keyframes about the play head: on one, or held before the first or after the last.
    // Between two, the blended gains match neither note.
    const std::uint32_t target = lastFrame_ + p_keyframeOffset_;
    const auto& keys = RGBKeyFrames_;
    // Finds the first keyframe at or after the play head. This and the step back to its neighbour
    // rely on the list being sorted by frame number.
    auto at = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k->frameNumber() >= target; });
    // The end iterator stands for "no such keyframe": `at` is the end behind the last one, and
    // there is no predecessor at the first. An empty list gives the end twice and both are
    // skipped.
    for (auto it : {at, at == keys.begin() ? keys.end() : std::prev(at)})
        if (it != keys.end())
            if (auto n = static_cast<const KeyframeWhiteBalance&>(**it).typedTemperature()) notes.push_back(*n);
    from(currentData());

    kelvinRGB shown;
    shown.red() = p_.red;
    shown.green() = p_.green;
    shown.blue() = p_.blue;
    const QBHDKelvinRGBConvert convert;
    // The first match wins, so the order in which the notes were collected is the order of
    // preference.
    for (const auto& [k, t] : notes)
        if (convert.gainsComeFrom(k, t, shown)) return std::pair(k, t);
    // Blending makes sense only strictly between two keyframes. Exactly on one, its own note was
    // tried above, and if that failed the gains are not described by any temperature.
    if (at != keys.end() && at != keys.begin() && (*at)->frameNumber() > target)
        return blendedTemperature(static_cast<const KeyframeWhiteBalance&>(**std::prev(at)),
                                  static_cast<const KeyframeWhiteBalance&>(**at), shown);
    return std::nullopt;
}

// Brings temperature and tint in line with the gains. The flag does two things: it ends the call
// at once when the gains themselves came from a temperature, and it makes the temperature setters
// take the routed values without computing gains from them.
void Parser::updateKelvinFromRGB()
{
    if (p_.doingRGBtoKelvin) return;
    p_.doingRGBtoKelvin = true;
    kelvinRGB rgb;
    rgb.red() = p_.red;
    rgb.green() = p_.green;
    rgb.blue() = p_.blue;
    // The same values that the temperature and tint resets give.
    double kelvin = 5500, tint = 0;
    // As typed where the gains came from a temperature; else what the gains come to.
    const auto typed = typedTemperature();
    if (typed) std::tie(kelvin, tint) = *typed;
    // The conversion is tried only when no typed temperature was found, since && and || stop at
    // the first answer.
    if (typed || QBHDKelvinRGBConvert().getKelvinTintFromRGB(rgb, &kelvin, &tint)) {
        route("kelvin", Value(kelvin));
        route("tint", Value(tint));
    } else {
        // The gains match no temperature, so both views fall back to their resets. These route
        // "kelvin" and "tint" while the flag is still up, so the gains stay as they are.
        route("resetKelvin", Value(1));
        route("resetTint", Value(1));
    }
    if (!parent_) {
        // Without an owner nothing is routed: keep the two views in step all the same.
        p_.kelvin = kelvin;
        p_.tint = tint;
    }
    p_.doingRGBtoKelvin = false;
}

// The way from temperature and tint to the gains, the counterpart of updateKelvinFromRGB. Both use
// the same flag, so whichever starts first keeps the other from running.
void Parser::updateRGBFromKelvin()
{
    if (p_.doingRGBtoKelvin) return;
    // Must be up before the gains are routed: setGain ends in updateKelvinFromRGB, which would
    // replace the typed temperature with a computed one.
    p_.doingRGBtoKelvin = true;
    kelvinRGB rgb;
    rgb.red() = p_.red;
    rgb.green() = p_.green;
    rgb.blue() = p_.blue;
    QBHDKelvinRGBConvert().getRGBfromKelvinTint(p_.kelvin, p_.tint, rgb);
    // One edit, one write-back: the three gains are stored together.
    const bool was = batchUpdate_;
    batchUpdate_ = true;
    route("red", Value(rgb.red()));
    route("green", Value(rgb.green()));
    route("blue", Value(rgb.blue()));
    batchUpdate_ = was;
    // Without an owner the routes above reach nobody, so the fields are set here, and the store
    // below reads them.
    if (!parent_) {
        p_.red = rgb.red();
        p_.green = rgb.green();
        p_.blue = rgb.blue();
    }
    // Stored once more with the temperature as typed beside the gains, also when the gains
    // did not move (at their limits).
    updateWhiteBalance();
    // Lowered only after the last store, because updateWhiteBalance notes the typed temperature
    // only while the flag is up.
    p_.doingRGBtoKelvin = false;
}

// Picks a neutral point: decodes the shown frame at half size, averages the pixels around the
// point and sets gains that make the three channels equal there. The coordinates are pixels of the
// full frame. A failure at any step leaves the gains alone.
void Parser::setWhiteBalanceAt(float x, float y)
{
    const std::uint32_t fullW = frameWidth(), fullH = frameHeight();
    std::uint8_t* sample = nullptr;
    std::uint32_t size = 0;
    // A point outside the frame measures nothing.
    const bool inside = std::isfinite(x) && std::isfinite(y) && x >= 0 && y >= 0 && x < float(fullW) && y < float(fullH);
    // The reader takes a signed 32-bit index, so a larger frame number is turned away before the
    // cast.
    if (inside && movie_ && currentVideoFrame_ <= 0x7FFFFFFF &&
        QTVReadVideoSampleAtIndex(movie_.get(), std::int32_t(currentVideoFrame_), &sample, &size) == 0 && sample) {
        // Both handles start as null so that the cleanup can tell what was opened.
        QBHD_Decoder* decoder = nullptr;
        QBHD_Metadata* md = nullptr;
        int W = 0, H = 0;
        QBHD_PixelFormat actual = 0;
        // A chain in which each step needs the ones before it; the first failure skips the rest
        // and goes on to the cleanup.
        if (QBHD_OpenDecoder(&decoder, nullptr) == 0 && decoder &&
            QBHD_PrepareToDecode(decoder, int(fullW / 2), int(fullH / 2), 0x62363461, 2, 0, sample, size, &W, &H,
                                 &actual) == 0 &&
            W > 0 && H > 0 && QBHD_OpenMetadata(&md) == 0 && md &&
            QBHD_InitSampleMetadata(md, 2, sample, size) == 0) {
            // The uncorrected picture: only the linear decode.
            const std::uint32_t prcs = 0x101, dcrv = 0x40101;
            QBHD_SetActiveMetadata(decoder, md, 0x53435250 /* "PRCS" */, 9, &prcs, 4);
            QBHD_SetActiveMetadata(decoder, md, 0x56524344 /* "DCRV" */, 9, &dcrv, 4);
            // A pixel takes 8 bytes, four values of 16 bits, which is also the row length of W * 8
            // given to the decoder. The factors are widened first so that the product is not
            // computed in int.
            std::vector<std::uint8_t> pixels(std::size_t(W) * std::size_t(H) * 8);
            if (QBHD_DecodeSample(decoder, sample, size, pixels.data(), W * 8) == 0) {
                const int px = int(x), py = int(y);
                // Turns a full-size coordinate into a short run of half-size pixels around it, cut
                // at the borders. With n = 100, p = 10 gives pixels 4 to 6, p = 0 gives 0 and 1,
                // and p = 199 gives 98 and 99. The last line of the lambda keeps the run inside
                // the picture and its length from going negative.
                auto window = [](int p, int n, int* first, int* count) {
                    *first = p > 1 ? p / 2 - 1 : p / 2;
                    *count = p > 1 ? 3 : 2;
                    if (p / 2 + 2 >= n) --*count;
                    *count = std::max(0, std::min(*count, n - *first));
                };
                int x0, nx, y0, ny;
                window(px, W, &x0, &nx);
                window(py, H, &y0, &ny);
                // Sums of 64 bits have ample room for at most nine 16-bit values per channel.
                std::uint64_t sum[3] = {0, 0, 0};
                for (int r = y0; r < y0 + ny; ++r)
                    for (int c = x0; c < x0 + nx; ++c) {
                        const std::uint8_t* p = pixels.data() + (std::size_t(r) * W + c) * 8;
                        // The first two bytes of a pixel are skipped; red, green and blue follow,
                        // each with its high byte first.
                        for (int k = 0; k < 3; ++k) sum[k] += std::uint32_t(p[2 + 2 * k]) << 8 | p[3 + 2 * k];
                    }
                // May be 0 if the window lies outside the decoded picture; the averages are then 0
                // and no gains are set.
                const std::uint64_t n = std::uint64_t(nx) * std::uint64_t(ny);
                // A black channel gives no gain to aim at.
                const double R = n ? double(sum[0] / n) : 0, G = n ? double(sum[1] / n) : 0,
                             B = n ? double(sum[2] / n) : 0;
                if (R > 0 && G > 0 && B > 0) {
                    double g[3];
                    // One channel keeps a gain of 1 and the others are scaled to it. With averages
                    // R 8000, G 10000 and B 5000, blue is lowest and green is above red, so the
                    // gains are 1.25, 1 and 2.
                    if (B < R && B < G) {
                        if (R > G)
                            g[0] = 1, g[1] = R / G, g[2] = R / B;
                        else
                            g[0] = G / R, g[1] = 1, g[2] = G / B;
                    } else if (R < B && R < G) {
                        // With R 5000, G 8000 and B 10000 the reference is blue, and the gains are
                        // 2, 1.25 and 1.
                        if (B > G)
                            g[0] = B / R, g[1] = B / G, g[2] = 1;
                        else
                            g[0] = G / R, g[1] = 1, g[2] = G / B;
                    } else if (B < R) {
                        g[0] = 1, g[1] = R / G, g[2] = R / B;
                    } else {
                        g[0] = B / R, g[1] = B / G, g[2] = 1;
                    }
                    // One pick, one write-back.
                    const bool was = batchUpdate_;
                    // Each routed gain would otherwise write the state back with the others still
                    // at their old values.
                    batchUpdate_ = true;
                    route("red", Value(g[0]));
                    route("green", Value(g[1]));
                    route("blue", Value(g[2]));
                    batchUpdate_ = was;
                    writeCurrent();
                }
            }
        }
        // Reached on failure too, and closes only what was opened.
        if (md) QBHD_CloseMetadata(md);
        if (decoder) QBHD_CloseDecoder(decoder);
    }
    // The reader's buffer belongs to this function once it is returned. Freeing null, as when no
    // sample was read, does nothing.
    std::free(sample);
    // Sent whether or not the pick changed anything.
    if (delegate_) delegate_->refreshMedia(*this, {});
}

// ---- 3D, eyes and orientation

void Parser::set3DValue(std::size_t index, double v)
{
    // The index serves for the table row and for the keyframe value alike; see k3D.
    const Tag3D& t = k3D[index];
    if (v == p_.*t.field) return;
    p_.*t.field = v;
    // Every 3D value, not only the horizontal offset, stops here while values are shown.
    if (showingOnly()) return;
    switchOn("enable3DCorrection", p_.enable3DCorrection);
    const std::int32_t e = p_.eyeChoice;
    if (e != 0) {
        // An eye stores its distance from the main eye at this frame. A horizontal offset of 5
        // where the main eye has 3 is stored as 2. For index 2, the zoom, 1 is added so that "no
        // difference" is 1: 1.2 against 1.1 is stored as 1.1.
        auto k = keyFrameValuesOfType(kKeyframe3D, lastFrame_);
        update3D(v - k->value(index) + (index == 2 ? 1 : 0), t.tag);
    } else if (GroupKeyframe* kf = activeAtPlayHead(kKeyframe3D)) {
        kf->setValue(index, v);
        packKeyframeIntoCurrent();
        writeCurrent();
    } else {
        // With the keyframe elsewhere (or none) the value is the clip's own.
        update3D(v, t.tag);
    }
}

// Stores a value that the caller has already made relative where an eye is chosen. The tag goes to
// that eye's data, or to the main data for 0.
void Parser::update3D(double v, std::string_view tag)
{
    const std::int32_t e = p_.eyeChoice;
    if (e >= 0 && e <= 2) eyeData(e).addObject(Value(v), tag);
    writeCurrent();
}

void Parser::setEnable3DCorrection(bool on)
{
    if (on == p_.enable3DCorrection) return;
    p_.enable3DCorrection = on;
    if (!showingOnly() && updatePRCS()) writeCurrent();
}

// Kept in the main data whichever eye is chosen. There is no test for an unchanged value, so each
// call outside of loading and showing writes back.
void Parser::setAutoZoom3D(bool on)
{
    p_.autoZoom3D = on;
    if (showingOnly()) return;
    current().addObject(Value(on ? 1 : 0), "ATZM");
    writeCurrent();
}

// Like the automatic zoom, one setting for the whole clip, stored as 1 or 0.
void Parser::setSwapEyes(bool on)
{
    p_.swapEyes = on;
    if (showingOnly()) return;
    current().addObject(Value(on ? 1 : 0), "CSWP");
    writeCurrent();
}

void Parser::setClipIsPreformatted(std::int32_t v)
{
    p_.clipIsPreformatted = v;
    if (showingOnly()) return;
    current().addObject(Value(v), "PF3D");
    writeCurrent();
}

namespace {

// Sets or clears the given bits and leaves the rest: withBits(5, 2, true) is 7, withBits(7, 1,
// false) is 6.
std::int64_t withBits(std::int64_t word, std::int64_t bits, bool on) { return on ? word | bits : word & ~bits; }

}  // namespace

// One flip: `bit` is the 2D clip's bit (1 horizontal, 2 vertical); a stereo clip flips both
// eyes (the bit and the bit two places up) or the chosen eye's.
void Parser::setFlip(std::int64_t bit, bool on)
{
    if (showingOnly()) return;
    // A missing tag means that nothing is flipped.
    const std::int64_t chfp = integerIn(current().metadata(), "CHFP").value_or(0);
    const std::int32_t e = p_.eyeChoice;
    // For the horizontal bit 1 a stereo clip gives 5 for both eyes, 1 for the left and 4 for the
    // right; for the vertical bit 2 it is 10, 2 and 8. The shift relies on eyeChoice being at most
    // 2, which setEyeChoice ensures.
    const std::int64_t bits = !p_.clipIs3D ? bit : e <= 0 ? bit | bit << 2 : bit << (2 * e - 2);
    current().addObject(Value(withBits(chfp, bits, on)), "CHFP");
    writeCurrent();
}

// The field is set also while values are only shown; setFlip alone decides whether anything is
// stored.
void Parser::setFlipVertical(bool on)
{
    setFlip(0x2, on);
    p_.flipVertical = on;
}

void Parser::setFlipHorizontal(bool on)
{
    setFlip(0x1, on);
    p_.flipHorizontal = on;
}

// Turning the picture by half a turn is the same as flipping it both ways, so this shares the flip
// bits and sets both flip fields.
void Parser::setRotateImage(bool on)
{
    p_.rotateImage = on;
    // Compares with the flips as they were, so the two fields may only be overwritten after this
    // block. If both already match, nothing is stored.
    if (!showingOnly() && (on != p_.flipVertical || on != p_.flipHorizontal)) {
        const std::int64_t chfp = integerIn(current().metadata(), "CHFP").value_or(0);
        // A stereo clip changes the four bits of both eyes, whichever eye is chosen; a 2D clip
        // gets a whole new word, 3 or 0.
        current().addObject(Value(p_.clipIs3D ? withBits(chfp, 0xF, on) : std::int64_t(on ? 3 : 0)), "CHFP");
        writeCurrent();
    }
    p_.flipVertical = on;
    p_.flipHorizontal = on;
}

bool Parser::setEyeChoice(std::int32_t c)
{
    // Another value would shift the orientation bits out of the word.
    if (c < 0 || c > 2) return false;
    // The three radio fields are derived from the one choice, so exactly one of them is on.
    p_.leftEye = c == 1;
    p_.rightEye = c == 2;
    p_.bothEyes = c == 0;
    // Flipping is offered for a 2D clip, or in a stereo clip once a single eye is chosen.
    route("canFlip", Value(c != 0 || !p_.clipIs3D));
    if (!parent_) p_.canFlip = c != 0 || !p_.clipIs3D;
    p_.eyeChoice = c;
    // Follow the viewer when it shows the other eye alone.
    std::error_code ec;
    // The setting that tells the viewer which eye to show is in the override, not in the clip.
    const auto override = MetadataDictionary::initFromOverride(ec);
    const auto cact = override ? integerIn(override->metadata(), "CACT") : std::nullopt;
    std::optional<std::int64_t> next;
    // The setting changes only when the viewer and the stored choice both point to the other eye.
    // Choosing left or both while eye 2 is shown alone gives 1; choosing right while eye 1 is
    // shown gives 2, where a missing tag counts as 1.
    if ((c == 0 || c == 1) && p_.viewEye == 2 && cact == 2) next = 1;
    if (c == 2 && p_.viewEye == 1 && (!cact || cact == 1)) next = 2;
    // After a failed read nothing is written, as the choice above would rest on settings that are
    // not known.
    if (next && !ec) writeOverride([&](MetadataDictionary& o) { o.addObject(Value(*next), "CACT"); });
    return true;
}

// One of three radio buttons: 0 both eyes, 1 left, 2 right. Switching one on sets the eye choice
// and switches the other two off.
void Parser::setEyeRadio(std::int32_t choice, bool on)
{
    static constexpr std::string_view kKeys[] = {"bothEyes", "leftEye", "rightEye"};
    bool ClipProperties::*const fields[] = {&ClipProperties::bothEyes, &ClipProperties::leftEye, &ClipProperties::rightEye};
    // Only clears the field. This is what ends the exchange when the button that was switched on
    // turns off the other two below.
    if (!on) {
        p_.*fields[choice] = false;
        return;
    }
    route("eyeChoice", Value(choice));
    // Without an owner the key is set directly, so that the choice still takes effect.
    if (!parent_) setValue(Value(choice), "eyeChoice");
    for (std::int32_t other = 0; other < 3; ++other)
        if (other != choice) route(kKeys[other], Value(false));
}

// A display setting for the override. Only loading holds it back, not the showing of keyframe
// values, since it is not part of any keyframe. 0 removes the tag rather than storing it.
void Parser::setSplitFrame(float x)
{
    p_.splitFrame = x;
    if (loading_) return;
    writeOverride([&](MetadataDictionary& o) {
        if (x != 0)
            o.addObject(Value(x), "SPLT");
        else
            o.removeObject("SPLT");
    });
}

// Answers from the override and not from the field, so a change saved there by others is seen. No
// override or no tag means 0.
float Parser::splitFrame() const
{
    std::error_code ec;
    const auto override = MetadataDictionary::initFromOverride(ec);
    return override ? float(numberIn(override->metadata(), "SPLT").value_or(0)) : 0.0f;
}

// Goes through the key's own setter, so the reset is stored like any other edit, in the keyframe
// or the eye where one applies.
void Parser::setReset3D(std::size_t index)
{
    const Tag3D& t = k3D[index];
    double v = t.fallback;
    // The offsets go back to what the camera measured.
    if (index < 2 && cameraMetaData_)
        v = numberIn(cameraMetaData_->metadata(), t.tag).value_or(t.fallback);
    route(t.key, Value(v));
}

// Takes all eight values to their table fallbacks, offsets included; unlike setReset3D it does not
// use the camera's measurements.
void Parser::setReset3DCorrection()
{
    batchUpdate_ = true;
    for (const Tag3D& t : k3D) route(t.key, Value(t.fallback));
    route("autoZoom3D", Value(false));
    // Comes after the values, since each value that changes switches the correction on again.
    route("enable3DCorrection", Value(false));
    batchUpdate_ = p_.blockVideoReset;
    writeCurrent();
}

// ---- primaries

void Parser::setPrimaryScalar(int which, double v)
{
    // `which` is 0 for contrast, 1 for exposure and 2 for saturation.
    const Scalar& s = kScalars[which];
    if (v == p_.*s.field) return;
    const std::int32_t e = p_.eyeChoice;
    std::unique_ptr<GroupKeyframe> main;
    // Loaded only when an eye's edit will need it. The use further down relies on the same two
    // conditions, so they must be changed together.
    if (e != 0 && !showingOnly()) main = keyFrameValuesOfType(kKeyframePrimaries, lastFrame_);
    p_.*s.field = v;
    if (showingOnly()) return;
    // The main eye's value is stored as it is, in the keyframe or the clip's tag.
    if (e == 0) return editGroup(kKeyframePrimaries, "enablePrimaries", p_.enablePrimaries, {{s.keyframeIndex, v}},
                                 {{s.tag, v}});
    switchOn("enablePrimaries", p_.enablePrimaries);
    const double m = main->value(s.keyframeIndex);
    // Exposure is relative by ratio, the others by difference. Against a main value of 1.2, 1.5 is
    // stored as 1.25 for exposure and as 0.3 for contrast.
    eyeData(e).addObject(Value(which == 1 ? ratio(v, m) : v - m), s.tag);
    writeCurrent();
}

// Place 12 of the primaries keyframe. There is no value per eye: with an eye chosen the number
// goes to the main data's own tag.
void Parser::setSharpness(double v)
{
    if (v == p_.sharpness) return;
    p_.sharpness = v;
    // Showing a keyframe's sharpness at a play-head move is no edit.
    if (showingOnly()) return;
    editGroup(kKeyframePrimaries, "enablePrimaries", p_.enablePrimaries, {{12, v}}, {{"BLSH", v}});
}

// Moves the three channels by as much as the master moved. With the master gain going from 1.0 to
// 1.5, a red of 1.2 becomes 1.7 and a blue of 3.8 stops at the limit of 4.0.
void Parser::setMaster(int group, double x)
{
    const Group& g = kGroups[group];
    if (!p_.doingPrimary && x != p_.*g.masterField && !showingOnly()) {
        // Keeps the channel setters, reached through the routes below, from moving the master in
        // turn.
        p_.doingPrimary = true;
        const bool was = batchUpdate_;
        batchUpdate_ = true;
        // Must be taken before the master field is overwritten at the end.
        const double d = x - p_.*g.masterField;
        for (int c = 0; c < 3; ++c) route(g.channels[c], Value(std::clamp(p_.*g.channelFields[c] + d, g.low, g.high)));
        // Only without an owner. With one, the routes have already changed the fields, and the
        // step would be added twice.
        if (!parent_)
            for (int c = 0; c < 3; ++c) p_.*g.channelFields[c] = std::clamp(p_.*g.channelFields[c] + d, g.low, g.high);
        switchOn("enablePrimaries", p_.enablePrimaries);
        // Inside a reset of the whole group the group's own write-back is the one.
        batchUpdate_ = was || p_.blockVideoReset;
        updatePrimaries();
        p_.doingPrimary = false;
    }
    // Also the whole effect of the call when fixMaster routes a new mean, or while values are only
    // shown.
    p_.*g.masterField = x;
}

// A single channel moves the master by a third of its own change, as the master is the mean: red
// going from 1.0 to 1.6 raises it by 0.2.
void Parser::setChannel(int group, int channel, double x)
{
    const Group& g = kGroups[group];
    double& field = p_.*g.channelFields[channel];
    if (!p_.doingPrimary && x != field) {
        const double old = field;
        // Set before fixMaster, which stores the group from the fields.
        field = x;
        fixMaster(group, (x - old) / 3);
    }
    field = x;
}

// Moves the master by d after a channel changed, without touching the channels: doingPrimary makes
// setMaster only take the value. It then stores all groups once.
void Parser::fixMaster(int group, double d)
{
    const Group& g = kGroups[group];
    p_.doingPrimary = true;
    if (showingOnly()) {
        // Shown values move the master with them; nothing is written.
        route(g.master, Value(p_.*g.masterField + d));
        if (!parent_) p_.*g.masterField += d;
        p_.doingPrimary = false;
        return;
    }
    const bool was = batchUpdate_;
    batchUpdate_ = true;
    route(g.master, Value(p_.*g.masterField + d));
    if (!parent_) p_.*g.masterField += d;
    switchOn("enablePrimaries", p_.enablePrimaries);
    // Restored before the store, so that updatePrimaries writes back unless an outer batch is
    // still open.
    batchUpdate_ = was;
    updatePrimaries();
    p_.doingPrimary = false;
}

// Stores all nine channel values from the fields, not just the group that changed. The main eye's
// go to the keyframe under the play head or the clip's tags; a chosen eye's go to its own data,
// relative to the main eye.
void Parser::updatePrimaries()
{
    if (showingOnly()) return;
    const std::int32_t e = p_.eyeChoice;
    std::unique_ptr<GroupKeyframe> main;
    // The main eye's values at this frame, the reference for a chosen eye.
    if (e != 0) main = keyFrameValuesOfType(kKeyframePrimaries, lastFrame_);
    GroupKeyframe* kf = e == 0 ? activeAtPlayHead(kKeyframePrimaries) : nullptr;
    for (int group = 0; group < 3; ++group) {
        const Group& g = kGroups[group];
        double v[3];
        for (int c = 0; c < 3; ++c) {
            v[c] = p_.*g.channelFields[c];
            if (main) {
                const double m = main->value(g.keyframeIndex + c);
                // Gain by ratio: 1.5 against 1.2 is stored as 1.25. Gamma and lift by difference:
                // a lift of 0.1 against 0.3 is stored as -0.2.
                v[c] = group == 0 ? ratio(v[c], m) : v[c] - m;
            }
        }
        if (kf)
            for (int c = 0; c < 3; ++c) kf->setValue(g.keyframeIndex + c, v[c]);
        else
            eyeData(e).addObject(numbers({v[0], v[1], v[2]}), g.tag);
    }
    if (kf) packKeyframeIntoCurrent();
    writeCurrent();
}

// May be called with the value it already has; updatePRCS then finds the same word and nothing is
// written.
void Parser::setEnablePrimaries(bool on)
{
    p_.enablePrimaries = on;
    if (!showingOnly() && updatePRCS()) writeCurrent();
}

void Parser::setBaseMatrix(std::int32_t tag)
{
    // The value is a menu tag whose low ten bits are 40 and up: 1064 gives 0, 1065 gives 1 and
    // 1066 gives 2. The key's getter adds the 1064 back.
    const std::int32_t index = (tag & 0x3FF) - 40;
    p_.baseMatrix = index;
    if (showingOnly()) return;
    // Choice 2 brings its matrix along as twelve numbers, three rows of four with 0 at the end of
    // each row. Choices 0 and 1 must not leave such a matrix behind.
    if (index == 2) {
        static constexpr float kCustom[] = {1.9483f, -0.7832f, -0.1631f, 0, -0.334f, 1.2959f,
                                            0.0381f, 0,        -0.0723f, -0.9277f, 2.0f, 0};
        Array a;
        for (float f : kCustom) a.emplace_back(double{f});
        current().addObject(Value(std::move(a)), "COLM");
    } else if (index == 0 || index == 1) {
        current().removeObject("COLM");
    } else {
        // Any other index is stored as choice 2, and the matrix tag is left as it is.
        p_.baseMatrix = 2;
    }
    current().addObject(Value(p_.baseMatrix), "BMTX");
    writeCurrent();
}

void Parser::setResetBaseMatrix()
{
    current().removeObject("COLM");
    current().removeObject("BMTX");
    // Routing the choice also writes the state back. With a camera matrix it is 1065, choice 1,
    // else 1064, choice 0.
    route("baseMatrix", Value(cameraColorMatrix_ ? 1065 : 1064));
}

void Parser::setEncodeCurve(std::int32_t tag)
{
    // Tags start at 1024, whose low ten bits are 0, so 1026 gives index 2. The mask also rules out
    // a negative index.
    const std::int32_t index = tag & 0x3FF;
    p_.encodeCurve = index;
    if (showingOnly()) return;
    const std::int64_t code = index < 15 ? kEncodeCurves[index] : 88577;
    current().addObject(Value(code), "ECRV");
    // Decode curve 0 follows the encode curve, so its stored code has to change along with it.
    if (p_.decodeCurve == 0) current().addObject(Value(code), "DCRV");
    writeCurrent();
}

namespace {

// Turns the decode menu index into a code. Index 0 takes the stored encode code, 1 to 16 read the
// table one place lower, and anything else, also a negative index, gives 88577.
std::int64_t decodeCode(std::int32_t index, const Dictionary& cur)
{
    if (index == 0) return integerIn(cur, "ECRV").value_or(88577);
    if (index >= 1 && index <= 16) return kDecodeCurves[index - 1];
    return 88577;
}

}  // namespace

void Parser::setDecodeCurve(std::int32_t tag)
{
    // Tags start at 1040, whose low ten bits are 16: 1040 gives 0, follow the encode curve, and
    // 1041 gives 1.
    const std::int32_t index = (tag & 0x3FF) - 16;
    p_.decodeCurve = index;
    if (showingOnly()) return;
    const std::int64_t code = decodeCode(index, current().metadata());
    current().addObject(Value(code), "DCRV");
    // 1057 as the primary curve means "as decoded", so its code moves with the decode curve.
    if (p_.primaryCurve == 1057) current().addObject(Value(code), "CCRV");
    writeCurrent();
}

// The field keeps the menu tag itself, unlike the other curve fields, which keep an index. 1057
// takes the decode curve's code; any other value gives 262401.
void Parser::setPrimaryCurve(std::int32_t value)
{
    p_.primaryCurve = value;
    if (showingOnly()) return;
    current().addObject(Value(value == 1057 ? decodeCode(p_.decodeCurve, current().metadata()) : 262401), "CCRV");
    writeCurrent();
}

void Parser::setSaturationClip(double x)
{
    // Values from 1 up are cut to 1 and also raise the second tag: 1.3 stores 1 and 1, while 0.8
    // stores 0.8 and 0. There is no lower limit here.
    p_.saturationClip = x >= 1.0 ? 1.0 : x;
    if (showingOnly()) return;
    current().addObject(Value(p_.saturationClip), "HPNT");
    current().addObject(Value(x >= 1.0 ? 1.0 : 0.0), "HSAT");
    writeCurrent();
}

void Parser::setDebayerAlgorithm(std::int32_t tag)
{
    // Tags start at 6144, a multiple of 1024, so the low ten bits are the index; the getter adds
    // 6144 back.
    p_.debayerAlgorithm = tag & 0x3FF;
    if (showingOnly()) return;
    current().addObject(Value(p_.debayerAlgorithm), "DEMO");
    writeCurrent();
}

// Neutral for the main eye is 1. For a chosen eye it is the main eye's own value at this frame,
// which is stored as a difference of 0, or a ratio of 1 for exposure.
void Parser::setResetScalar(int which)
{
    const Scalar& s = kScalars[which];
    if (p_.eyeChoice == 0) {
        route(s.key, Value(1.0));
    } else {
        auto m = keyFrameValuesOfType(kKeyframePrimaries, lastFrame_);
        route(s.key, Value(m->value(s.keyframeIndex)));
    }
}

void Parser::setResetSharpness() { route("sharpness", Value(0.0)); }

// Segment 0 resets the master, 1 to 3 one channel; other numbers are ignored. If the master is off
// neutral, the channels move with it and keep their distances: gains of 1.2, 1.5 and 1.8 with a
// master of 1.5 become 0.7, 1.0 and 1.3.
void Parser::setResetGroup(int group, std::int32_t segment)
{
    const Group& g = kGroups[group];
    if (segment < 0 || segment > 3) return;
    if (p_.eyeChoice == 0) {
        if (segment == 0) {
            // A small step first, so that the master setter sees a change and rewrites the
            // channels through the owner.
            if (p_.*g.masterField == g.neutral) {
                // With the gain at 1.0 all four fields go to 1.01; the route to 1.0 is then a step
                // of -0.01, which brings the channels to 1.0 and stores them.
                p_.*g.masterField = g.neutral + 0.01;
                for (auto f : g.channelFields) p_.*f = g.neutral + 0.01;
            }
            route(g.master, Value(g.neutral));
        } else {
            route(g.channels[segment - 1], Value(g.neutral));
        }
        return;
    }
    auto m = keyFrameValuesOfType(kKeyframePrimaries, lastFrame_);
    if (segment == 0) {
        double mean = 0;
        for (int c = 0; c < 3; ++c) {
            // The same small step for an eye, aimed at the main eye's values: each channel starts
            // 0.01 above its target, and the master's step of -0.01 brings all of them down onto
            // it.
            p_.*g.channelFields[c] = m->value(g.keyframeIndex + c) + 0.01;
            mean += m->value(g.keyframeIndex + c) / 3;
        }
        p_.*g.masterField = mean + 0.01;
        route(g.master, Value(mean));
    } else {
        route(g.channels[segment - 1], Value(m->value(g.keyframeIndex + segment - 1)));
    }
}

// Unlike setResetGroup it first levels the channels with the master, so that all three end at
// neutral and their differences are lost. For an eye the two resets are the same.
void Parser::setResetGroupAlt(int group)
{
    const Group& g = kGroups[group];
    if (p_.eyeChoice != 0) return setResetGroup(group, 0);
    // The master setter ignores an equal value, so a neutral master is moved off first.
    if (p_.*g.masterField == g.neutral) p_.*g.masterField = g.neutral + 0.1;
    for (auto f : g.channelFields) p_.*f = p_.*g.masterField;
    route(g.master, Value(g.neutral));
}

void Parser::setResetGroupComponent(int group)
{
    const Group& g = kGroups[group];
    // Taken before the fields are cleared below. Starting from 0, the step to m puts each channel
    // at m: gains of 1.0, 1.2 and 1.4 with a master of 1.2 all become 1.2.
    const double m = p_.*g.masterField;
    if (p_.eyeChoice == 0) {
        p_.*g.masterField = 0;
        for (auto f : g.channelFields) p_.*f = 0;
        route(g.master, Value(m));
        return;
    }
    auto k = keyFrameValuesOfType(kKeyframePrimaries, lastFrame_);
    double mean = 0;
    for (int c = 0; c < 3; ++c) {
        p_.*g.channelFields[c] = k->value(g.keyframeIndex + c);
        mean += k->value(g.keyframeIndex + c) / 3;
    }
    p_.*g.masterField = 0;
    route(g.master, Value(m + mean));
}

// Only 0 acts; other values do nothing. For the main eye the whole group is one batch with a
// single write-back.
void Parser::setResetPrimaries(std::int32_t v)
{
    if (v != 0) return;
    if (p_.eyeChoice == 0) {
        batchUpdate_ = true;
        for (const Group& g : kGroups) {
            // Puts every field just off neutral so that each master setter sees a change and takes
            // its channels back to neutral.
            const double off = g.neutral + 0.01;
            p_.*g.masterField = off;
            for (auto f : g.channelFields) p_.*f = off;
            route(g.master, Value(g.neutral));
        }
        route("contrast", Value(1.0));
        route("exposure", Value(1.0));
        route("saturation", Value(1.0));
        route("sharpness", Value(0.0));
        batchUpdate_ = p_.blockVideoReset;
        writeCurrent();
        return;
    }
    // With an eye chosen each reset stores itself. Sharpness is left alone, as it has no value of
    // its own per eye.
    for (int group = 0; group < 3; ++group) setResetGroup(group, 0);
    for (int which = 0; which < 3; ++which) setResetScalar(which);
}

// ---- look and framing

bool Parser::setLook(std::uint32_t crc)
{
    // Stays null for 0, which means no look, and for a CRC that is not in the list; if several
    // entries share it, the last one is taken.
    const LookFileRef* ref = nullptr;
    for (const auto& r : lookFileReferences_)
        if (r.CRC() == crc) ref = &r;
    // A look that is not offered cannot be named in the metadata.
    if (crc != 0 && !ref) return false;
    p_.look = crc;
    if (showingOnly()) return true;
    // Only a chosen look can be deleted, so the button follows the choice.
    route("canDeleteLook", Value(crc != 0));
    if (!parent_) p_.canDeleteLook = crc != 0;
    // The result is not needed, as the look tags are written back below in any case.
    updatePRCS();
    // If the camera's data names a look, "no look" is stored outright, as CRC 0 with the name
    // "None", instead of by leaving the tags out.
    const bool cameraLook = cameraMetaData_ && cameraMetaData_->metadata().count("LCRC");
    if (crc == 0 && !cameraLook) {
        current().removeObject("LCRC");
        current().removeObject("LOOK");
    } else {
        current().addObject(Value(std::int64_t{crc}), "LCRC");
        // A look without a display name is stored as "None" too; its CRC still tells it from no
        // look.
        current().addObject(Value(ref ? ref->displayName().value_or("None") : std::string("None")), "LOOK");
    }
    writeCurrent();
    return true;
}

// Unlike the other switches it writes back even when the word did not change.
void Parser::setEnableLook(bool on)
{
    p_.enableLook = on;
    if (showingOnly()) return;
    updatePRCS();
    writeCurrent();
}

void Parser::setEnableFraming(bool on)
{
    p_.enableFraming = on;
    if (!showingOnly() && updatePRCS()) writeCurrent();
}

// Framing has no values per eye, so the edit goes to the keyframe under the play head or to the
// main data whichever eye is chosen.
void Parser::setFraming(std::size_t index, double v)
{
    const FramingTag& t = kFraming[index];
    if (v == p_.*t.field) return;
    p_.*t.field = v;
    if (showingOnly()) return;
    editGroup(kKeyframeFraming, "enableFraming", p_.enableFraming, {{index, v}}, {{t.tag, v}});
}

void Parser::setVignetteStart(double x)
{
    if (x == p_.vignetteStart) return;
    p_.vignetteStart = x;
    if (showingOnly()) return;
    // The panel counts the start in the opposite direction to the stored value. The end is stored
    // as start plus width, so it has to move along: a start of 0.25 with a width of 0.3 stores
    // 0.75 and 1.05.
    const double s = 1 - x;
    editGroup(kKeyframeFraming, "enableFraming", p_.enableFraming, {{6, s}, {7, s + p_.vignetteWidth}},
              {{"VGNS", s}, {"VGNE", s + p_.vignetteWidth}});
}

void Parser::setVignetteWidth(double w)
{
    if (w == p_.vignetteWidth) return;
    p_.vignetteWidth = w;
    if (showingOnly()) return;
    // Changes the end only. With a start of 0.25 and a width of 0.5 it is 0.75 + 0.5 = 1.25, the
    // same sum that setVignetteStart forms.
    const double end = (1 - p_.vignetteStart) + w;
    editGroup(kKeyframeFraming, "enableFraming", p_.enableFraming, {{7, end}}, {{"VGNE", end}});
}

// Place 8 of the framing keyframe, behind the vignette's start and end.
void Parser::setVignetteGain(double v)
{
    if (v == p_.vignetteGain) return;
    p_.vignetteGain = v;
    if (showingOnly()) return;
    editGroup(kKeyframeFraming, "enableFraming", p_.enableFraming, {{8, v}}, {{"VGNG", v}});
}

void Parser::setFrameFormat(std::int32_t tag)
{
    // The low ten bits of 7173 are 5, so 7173 gives 0, the native format, and 7174 to 7178 give
    // the five target aspects.
    const std::int32_t index = (tag & 0x3FF) - 5;
    p_.frameFormat = index;
    if (showingOnly()) return;
    const double w = frameWidth(), h = frameHeight();
    // Without a frame size there is no aspect to mask: native.
    const double a = w > 0 && h > 0 ? w / h : 0;
    // Native, an unknown index or a missing frame size makes c equal to a, so neither branch below
    // is taken and the mask stays all zero.
    const double c = index >= 1 && index <= 5 && a > 0 ? kTargetAspect[index] : a;
    Value mask = numbers({0, 0, 0, 0, 0, 0, 0, 0});
    if (a > c) {
        // The picture is wider than the target, so both sides are cut. For 1920 x 1080 and 4:3, m
        // is 0.125, which leaves three quarters of the width, 1440 pixels. The mask lists four
        // corners as x, y pairs, from the top left around to the bottom left.
        const double m = (a - c) / (2 * a);
        mask = numbers({m, 0, 1 - m, 0, 1 - m, 1, m, 1});
    } else if (a < c) {
        // The picture is narrower than the target, so top and bottom are cut: for 16:9 and 2.39, m
        // is about 0.128.
        const double m = (c - a) / (2 * c);
        mask = numbers({0, m, 1, m, 1, 1 - m, 0, 1 - m});
    }
    current().addObject(mask, "MASK");
    writeCurrent();
}

// Indices 0 to 5 are the rows of kFraming, 6 to 8 the vignette values; the caller must stay below
// 9.
void Parser::setResetFramingValue(std::size_t index)
{
    if (index < 6) {
        route(kFraming[index].key, Value(kFraming[index].neutral));
        return;
    }
    static constexpr std::pair<std::string_view, double> kVignette[] = {
        {"vignetteStart", 0.0}, {"vignetteWidth", 0.3}, {"vignetteGain", 0.0}};
    // The vignette is reset by its start and width; the end that is stored follows from the two.
    route(kVignette[index - 6].first, Value(kVignette[index - 6].second));
}

// The argument is not used. The group's switch is not turned off here, and any value that changes
// turns it on.
void Parser::setResetFraming(std::int32_t)
{
    batchUpdate_ = true;
    for (std::size_t i = 0; i < 9; ++i) setResetFramingValue(i);
    // 5 is the native format: the setter takes 5 away from the low ten bits, so 5 and 7173 mean
    // the same.
    route("frameFormat", Value(5));
    batchUpdate_ = p_.blockVideoReset;
    writeCurrent();
}

// ---- the keys

namespace {

// Adapts a setter for numbers to the plain function the key table holds; the setter is a template
// argument, so nothing needs to be captured. NaN and infinities are refused before they can reach
// a field or a tag.
template <void (Parser::*F)(double)>
KeyStatus setDouble(Parser& p, const Value& v)
{
    auto d = v.toDouble();
    if (!d || !std::isfinite(*d)) return KeyStatus::wrongKind;
    (p.*F)(*d);
    return KeyStatus::ok;
}

// Takes a real boolean, or a number where anything but 0 counts as on; other kinds give nothing.
std::optional<bool> toBool(const Value& v)
{
    if (const bool* b = v.boolean()) return *b;
    if (auto d = v.toDouble()) return *d != 0;
    return std::nullopt;
}

template <void (Parser::*F)(bool)>
KeyStatus setBool(Parser& p, const Value& v)
{
    auto b = toBool(v);
    if (!b) return KeyStatus::wrongKind;
    (p.*F)(*b);
    return KeyStatus::ok;
}

// The range is checked in 64 bits before the cast; a number too large would otherwise turn into a
// different, valid-looking one.
template <void (Parser::*F)(std::int32_t)>
KeyStatus setInt(Parser& p, const Value& v)
{
    auto i = v.toInt64();
    if (!i || *i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
        return KeyStatus::wrongKind;
    (p.*F)(std::int32_t(*i));
    return KeyStatus::ok;
}

// For keys that may be sent but not changed from outside: a value is accepted and dropped, and
// only null is reported.
KeyStatus ignore(Parser&, const Value& v) { return v.isNull() ? KeyStatus::wrongKind : KeyStatus::ok; }

}  // namespace

// Fills in the setters of the group keys, and getters where the plain field is not the answer.
// Keys are looked up with at(), which does not create them, so each one must be in the map before
// this runs.
void KeyTable::addGroupKeys(KeyMap& m)
{
    auto set = [&](std::string_view key, KeyStatus (*fn)(Parser&, const Value&)) { m.at(key).set = fn; };

    // White balance.
    set("red", setDouble<&Parser::setRed>);
    set("green", setDouble<&Parser::setGreen>);
    set("blue", setDouble<&Parser::setBlue>);
    m.at("red").get = [](const Parser& p) {
        return Value(p.p_.readMetadata ? p.mainMetadataForKey("WBAL", 0, 1) : p.p_.red);
    };
    m.at("green").get = [](const Parser& p) {
        return Value(p.p_.readMetadata ? p.mainMetadataForKey("WBAL", 1, 1) : p.p_.green);
    };
    // Blue is entry 3 of the stored balance, as the green gain takes entries 1 and 2.
    m.at("blue").get = [](const Parser& p) {
        return Value(p.p_.readMetadata ? p.mainMetadataForKey("WBAL", 3, 1) : p.p_.blue);
    };
    set("kelvin", setDouble<&Parser::setKelvin>);
    set("tint", setDouble<&Parser::setTint>);
    set("enableWB", setBool<&Parser::setEnableWB>);
    set("kelvinValue", ignore);
    // A text made from the temperature, hence the setter that drops its value. The number is
    // padded to five places: 5500 gives " 5500K".
    m.at("kelvinValue").get = [](const Parser& p) {
        char text[32];
        std::snprintf(text, sizeof text, "%5.0fK", p.p_.kelvin);
        return Value(std::string(text));
    };
    // These keys are buttons without a state; reading one gives a constant.
    for (std::string_view key : {"resetRed", "resetGreen", "resetBlue", "resetKelvin", "resetTint"})
        m.at(key).get = [](const Parser&) { return Value(1); };
    set("resetRed", [](Parser& p, const Value&) { return p.route("red", Value(1.0)), KeyStatus::ok; });
    set("resetGreen", [](Parser& p, const Value&) { return p.route("green", Value(1.0)), KeyStatus::ok; });
    set("resetBlue", [](Parser& p, const Value&) { return p.route("blue", Value(1.0)), KeyStatus::ok; });
    set("resetKelvin", [](Parser& p, const Value&) {
        p.route("kelvin", Value(5500.0));
        // Without an owner the route reaches nobody, so the field is set here.
        if (!p.parent_) p.p_.kelvin = 5500;
        return KeyStatus::ok;
    });
    set("resetTint", [](Parser& p, const Value&) {
        p.route("tint", Value(0.0));
        if (!p.parent_) p.p_.tint = 0;
        return KeyStatus::ok;
    });
    set("resetWB", setInt<&Parser::setResetWB>);
    m.at("resetWB").get = [](const Parser&) { return Value(0); };

    // 3D and eyes.
    set("horizontal3D", setDouble<&Parser::set3D<0>>);
    set("vertical3D", setDouble<&Parser::set3D<1>>);
    set("diffZoom", setDouble<&Parser::set3D<2>>);
    set("rotation3D", setDouble<&Parser::set3D<3>>);
    set("keystone", setDouble<&Parser::set3D<4>>);
    set("depthTilt", setDouble<&Parser::set3D<5>>);
    set("maskLeft", setDouble<&Parser::set3D<6>>);
    set("maskRight", setDouble<&Parser::set3D<7>>);
// A macro, so that the row number becomes part of the lambda's own code and nothing has to be
// captured. It is removed again right after its use.
#define QB_3D_GETTER(key, i)                                                                          \
    m.at(key).get = [](const Parser& p) {                                                             \
        return Value(p.p_.readMetadata ? p.metadataForKey(k3D[i].tag, k3D[i].fallback) : p.p_.*k3D[i].field); \
    };
    QB_3D_GETTER("horizontal3D", 0)
    QB_3D_GETTER("vertical3D", 1)
    QB_3D_GETTER("diffZoom", 2)
    QB_3D_GETTER("rotation3D", 3)
    QB_3D_GETTER("keystone", 4)
    QB_3D_GETTER("depthTilt", 5)
    QB_3D_GETTER("maskLeft", 6)
    QB_3D_GETTER("maskRight", 7)
#undef QB_3D_GETTER
    set("enable3DCorrection", setBool<&Parser::setEnable3DCorrection>);
    set("autoZoom3D", setBool<&Parser::setAutoZoom3D>);
    set("swapEyes", setBool<&Parser::setSwapEyes>);
    set("clipIsPreformatted", setInt<&Parser::setClipIsPreformatted>);
    // Facts of the clip, set by loading only.
    set("clipIs3D", ignore);
    set("clipIsRaw", ignore);
    set("clipIsSingleStream", ignore);
    set("flipHorizontal", setBool<&Parser::setFlipHorizontal>);
    set("flipVertical", setBool<&Parser::setFlipVertical>);
    set("rotateImage", setBool<&Parser::setRotateImage>);
    set("eyeChoice", [](Parser& p, const Value& v) {
        auto i = v.toInt64();
        // Checked before the cast to 32 bits; the range is the one setEyeChoice accepts, so its
        // result can be dropped.
        if (!i || *i < 0 || *i > 2) return KeyStatus::wrongKind;
        p.setEyeChoice(std::int32_t(*i));
        return KeyStatus::ok;
    });
    set("bothEyes", [](Parser& p, const Value& v) {
        auto b = toBool(v);
        if (!b) return KeyStatus::wrongKind;
        // The numbers 0, 1 and 2 given to setEyeRadio in these three keys are the eye choices the
        // buttons stand for.
        p.setEyeRadio(0, *b);
        return KeyStatus::ok;
    });
    set("leftEye", [](Parser& p, const Value& v) {
        auto b = toBool(v);
        if (!b) return KeyStatus::wrongKind;
        p.setEyeRadio(1, *b);
        return KeyStatus::ok;
    });
    set("rightEye", [](Parser& p, const Value& v) {
        auto b = toBool(v);
        if (!b) return KeyStatus::wrongKind;
        p.setEyeRadio(2, *b);
        return KeyStatus::ok;
    });
    set("splitFrame", [](Parser& p, const Value& v) {
        auto d = v.toDouble();
        if (!d || !std::isfinite(*d)) return KeyStatus::wrongKind;
        p.setSplitFrame(float(*d));
        return KeyStatus::ok;
    });
    // Reads the override each time it is asked, so the answer is what is saved there.
    m.at("splitFrame").get = [](const Parser& p) { return Value(double{p.splitFrame()}); };
// The number is the row in k3D, so these lines must stay in step with that table.
#define QB_RESET_3D(key, i) set(key, [](Parser& p, const Value&) { return p.setReset3D(i), KeyStatus::ok; });
    QB_RESET_3D("resetHorizontal3D", 0)
    QB_RESET_3D("resetVertical3D", 1)
    QB_RESET_3D("resetDiffZoom", 2)
    QB_RESET_3D("resetRotation3D", 3)
    QB_RESET_3D("resetKeystone3D", 4)
    QB_RESET_3D("resetDepthTilt", 5)
    QB_RESET_3D("resetMaskLeft", 6)
    QB_RESET_3D("resetMaskRight", 7)
#undef QB_RESET_3D
    set("reset3DCorrection", [](Parser& p, const Value&) { return p.setReset3DCorrection(), KeyStatus::ok; });

    // Primaries.
    set("contrast", setDouble<&Parser::setScalar<0>>);
    set("exposure", setDouble<&Parser::setScalar<1>>);
    set("saturation", setDouble<&Parser::setScalar<2>>);
    // While a keyframe captures the clip, the getters answer what is stored, not what is shown.
    m.at("contrast").get = [](const Parser& p) {
        return Value(p.p_.readMetadata ? p.metadataForKey("CTRS", 1.0) : p.p_.contrast);
    };
    m.at("exposure").get = [](const Parser& p) {
        return Value(p.p_.readMetadata ? p.metadataForKey("EXPS", 1.0) : p.p_.exposure);
    };
    m.at("saturation").get = [](const Parser& p) {
        return Value(p.p_.readMetadata ? p.metadataForKey("SATU", 1.0) : p.p_.saturation);
    };
    set("sharpness", setDouble<&Parser::setSharpness>);
    set("masterGain", setDouble<&Parser::setMasterOf<0>>);
    set("masterGamma", setDouble<&Parser::setMasterOf<1>>);
    set("masterLift", setDouble<&Parser::setMasterOf<2>>);
// The arguments are the group's row in kGroups and the channel, 0 red, 1 green and 2 blue. A tag
// that is missing reads as the group's neutral value.
#define QB_CHANNEL(key, g, c)                                                                              \
    set(key, setDouble<&Parser::setChannelOf<g, c>>);                                                      \
    m.at(key).get = [](const Parser& p) {                                                                  \
        return Value(p.p_.readMetadata ? p.mainMetadataForKey(kGroups[g].tag, c, kGroups[g].neutral)      \
                                       : p.p_.*kGroups[g].channelFields[c]);                              \
    };
    QB_CHANNEL("redGain", 0, 0)
    QB_CHANNEL("greenGain", 0, 1)
    QB_CHANNEL("blueGain", 0, 2)
    QB_CHANNEL("redGamma", 1, 0)
    QB_CHANNEL("greenGamma", 1, 1)
    QB_CHANNEL("blueGamma", 1, 2)
    QB_CHANNEL("redLift", 2, 0)
    QB_CHANNEL("greenLift", 2, 1)
    QB_CHANNEL("blueLift", 2, 2)
#undef QB_CHANNEL
    set("enablePrimaries", setBool<&Parser::setEnablePrimaries>);
    set("baseMatrix", setInt<&Parser::setBaseMatrix>);
    // The counterpart of the setter's mask: choice 1 reads as 1065, which the setter turns into 1
    // again.
    m.at("baseMatrix").get = [](const Parser& p) { return Value(p.p_.baseMatrix + 1064); };
    set("resetBaseMatrix", [](Parser& p, const Value&) { return p.setResetBaseMatrix(), KeyStatus::ok; });
    set("encodeCurve", setInt<&Parser::setEncodeCurve>);
    m.at("encodeCurve").get = [](const Parser& p) { return Value(p.p_.encodeCurve + 1024); };
    set("decodeCurve", setInt<&Parser::setDecodeCurve>);
    // Index 0, follow the encode curve, reads as 1040.
    m.at("decodeCurve").get = [](const Parser& p) { return Value(p.p_.decodeCurve + 1040); };
    set("primaryCurve", setInt<&Parser::setPrimaryCurve>);
    set("saturationClip", setDouble<&Parser::setSaturationClip>);
    set("debayerAlgorithm", setInt<&Parser::setDebayerAlgorithm>);
    m.at("debayerAlgorithm").get = [](const Parser& p) { return Value(p.p_.debayerAlgorithm + 6144); };
    set("resetContrast", [](Parser& p, const Value&) { return p.setResetScalar(0), KeyStatus::ok; });
    set("resetExposure", [](Parser& p, const Value&) { return p.setResetScalar(1), KeyStatus::ok; });
    set("resetSaturation", [](Parser& p, const Value&) { return p.setResetScalar(2), KeyStatus::ok; });
    set("resetSharpness", [](Parser& p, const Value&) { return p.setResetSharpness(), KeyStatus::ok; });
// The segment is clamped to -1 … 4 before the cast, so a number out of range stays out of range
// and is ignored. A plain cast of 4294967296 would give 0 and reset the master.
#define QB_RESET_GROUP(g, key, alt, component)                                                           \
    set(key, [](Parser& p, const Value& v) {                                                             \
        auto s = v.toInt64();                                                                            \
        if (!s) return KeyStatus::wrongKind;                                                             \
        p.setResetGroup(g, std::int32_t(std::clamp<std::int64_t>(*s, -1, 4)));                          \
        return KeyStatus::ok;                                                                            \
    });                                                                                                  \
    m.at(key).get = [](const Parser&) { return Value(-1); };                                             \
    set(alt, [](Parser& p, const Value&) { return p.setResetGroupAlt(g), KeyStatus::ok; });              \
    set(component, [](Parser& p, const Value&) { return p.setResetGroupComponent(g), KeyStatus::ok; });
    // The first argument is the row in kGroups; each group has three resets that differ in what
    // they do with the channels.
    QB_RESET_GROUP(0, "resetGain", "resetGainAlt", "resetGainComponent")
    QB_RESET_GROUP(1, "resetGamma", "resetGammaAlt", "resetGammaComponent")
    QB_RESET_GROUP(2, "resetLift", "resetLiftAlt", "resetLiftComponent")
#undef QB_RESET_GROUP
    set("resetPrimaries", setInt<&Parser::setResetPrimaries>);

    // Look and framing.
    set("look", [](Parser& p, const Value& v) {
        auto crc = v.toInt64();
        // A CRC is an unsigned 32-bit number carried in a signed 64-bit one, so both ends are
        // checked before the cast.
        if (!crc || *crc < 0 || *crc > 0xFFFFFFFF) return KeyStatus::wrongKind;
        // A CRC that is not among the offered looks is reported to the caller in the same way as a
        // value of the wrong kind.
        return p.setLook(std::uint32_t(*crc)) ? KeyStatus::ok : KeyStatus::wrongKind;
    });
    set("enableLook", setBool<&Parser::setEnableLook>);
    set("enableFraming", setBool<&Parser::setEnableFraming>);
    set("horizontal", setDouble<&Parser::setFramingOf<0>>);
    set("vertical", setDouble<&Parser::setFramingOf<1>>);
    set("zoom", setDouble<&Parser::setFramingOf<2>>);
    set("rotation", setDouble<&Parser::setFramingOf<3>>);
    set("horizontalZoom", setDouble<&Parser::setFramingOf<4>>);
    set("dynamicZoom", setDouble<&Parser::setFramingOf<5>>);
    set("vignetteStart", setDouble<&Parser::setVignetteStart>);
    set("vignetteWidth", setDouble<&Parser::setVignetteWidth>);
    set("vignetteGain", setDouble<&Parser::setVignetteGain>);
    set("frameFormat", setInt<&Parser::setFrameFormat>);
    // Format 0 reads as 7173, the tag that the setter maps back to 0.
    m.at("frameFormat").get = [](const Parser& p) { return Value(p.p_.frameFormat + 7173); };
#define QB_RESET_FRAMING(key, i) set(key, [](Parser& p, const Value&) { return p.setResetFramingValue(i), KeyStatus::ok; });
    // The numbers are those of setResetFramingValue; 7 resets the vignette's width, from which the
    // stored end follows.
    QB_RESET_FRAMING("resetHorizontal", 0)
    QB_RESET_FRAMING("resetVertical", 1)
    QB_RESET_FRAMING("resetZoom", 2)
    QB_RESET_FRAMING("resetRotation", 3)
    QB_RESET_FRAMING("resetHZoom", 4)
    QB_RESET_FRAMING("resetDynamicZoom", 5)
    QB_RESET_FRAMING("resetVignetteStart", 6)
    QB_RESET_FRAMING("resetVignetteEnd", 7)
    QB_RESET_FRAMING("resetVignetteGain", 8)
#undef QB_RESET_FRAMING
    set("resetFraming", setInt<&Parser::setResetFraming>);
}

}  // namespace qb::corrections
