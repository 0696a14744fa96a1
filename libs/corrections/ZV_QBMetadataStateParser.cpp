// The key table, the metadata layers, write-back and undo.

#include "ZV_QBMetadataStateParser.h"
#include "ParserKeyTable.h"

#include "libs/metadata/AlertHook.h"
#include "libs/movieio/MovieReader64.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace qb::corrections {

using Parser = ZV_QBMetadataStateParser;

// ---- conversions between values and property types

namespace {

// Answers nothing when the value cannot be read as T, which the setters report as wrongKind. The
// general template has no body, so a property of a type without a specialisation below fails the
// build instead of converting by accident.
template <class T>
std::optional<T> convert(const Value& v);

template <>
std::optional<bool> convert<bool>(const Value& v)
{
    // A real boolean is taken as it is; otherwise a number counts as true when it is not 0, so 0.5
    // and -1 both switch a property on.
    if (const bool* b = v.boolean()) return *b;
    if (auto i = v.toDouble()) return *i != 0;
    return std::nullopt;
}

template <>
std::optional<double> convert<double>(const Value& v)
{
    // Not a number and infinities reach no metadata.
    auto d = v.toDouble();
    if (d && !std::isfinite(*d)) return std::nullopt;
    return d;
}

template <>
std::optional<float> convert<float>(const Value& v)
{
    if (auto d = convert<double>(v)) return float(*d);
    return std::nullopt;
}

template <>
std::optional<std::int32_t> convert<std::int32_t>(const Value& v)
{
    // Clamped before the cast, so a number out of range sticks at the nearest limit instead of
    // wrapping: 3000000000 becomes 2147483647.
    if (auto i = v.toInt64())
        return std::int32_t(std::clamp<std::int64_t>(*i, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
    return std::nullopt;
}

template <>
std::optional<std::uint32_t> convert<std::uint32_t>(const Value& v)
{
    // Negative numbers become 0 and large ones stop at 4294967295; without the clamp, -1 would
    // wrap to the largest frame or type code.
    if (auto i = v.toInt64()) return std::uint32_t(std::clamp<std::int64_t>(*i, 0, 0xFFFFFFFF));
    return std::nullopt;
}

template <>
std::optional<std::string> convert<std::string>(const Value& v)
{
    // Strict on purpose of type: a number is not turned into text, so setting a text property to 5
    // is refused as wrongKind.
    if (const std::string* s = v.text()) return *s;
    return std::nullopt;
}

// The overload is picked by the field's type when the key table expands its macros. Both 32-bit
// integer types widen to 64 bits, so an unsigned 4294967295 reads back as itself and not as -1.
Value toValue(bool b) { return Value(b); }
Value toValue(double d) { return Value(d); }
Value toValue(float f) { return Value(double{f}); }
Value toValue(std::int32_t i) { return Value(std::int64_t{i}); }
Value toValue(std::uint32_t u) { return Value(std::int64_t{u}); }
Value toValue(const std::string& s) { return Value(s); }

const Dictionary kEmpty;

}  // namespace

namespace {

struct Helpers {
    static Value answerZero(const Parser&) { return Value(0); }

    // Keyframe actions take a keyframe type code.
    template <void (Parser::*Act)(std::uint32_t)>
    static KeyStatus typeAction(Parser& p, const Value& v)
    {
        const auto type = convert<std::uint32_t>(v);
        if (!type) return KeyStatus::wrongKind;
        (p.*Act)(*type);
        return KeyStatus::ok;
    }

    // The direction is a template argument, which leaves a function with the plain setter
    // signature (parser and value) that the table entries take.
    template <bool Forward>
    static KeyStatus navigate(Parser& p, const Value& v)
    {
        const auto type = convert<std::uint32_t>(v);
        if (!type) return KeyStatus::wrongKind;
        p.navigateKeyframe(*type, Forward);
        return KeyStatus::ok;
    }

    // Converts first and stores after, so a value of the wrong kind leaves the field as it was.
    template <class T>
    static KeyStatus assign(T& field, const Value& v)
    {
        auto x = convert<T>(v);
        if (!x) return KeyStatus::wrongKind;
        field = std::move(*x);
        return KeyStatus::ok;
    }
};

}  // namespace

// Builds the map on the first call and hands out the same one afterwards; C++ guarantees that the
// static is initialised once even if threads meet here. The order of the blocks matters: emplace
// keeps an entry that is already there, while the later assignments through m[...] replace an
// entry of the same name.
const KeyMap& KeyTable::table()
{
    using H = Helpers;
    static const auto t = [] {
        KeyMap m;
#define QB_CLIP_KEY(type, name, initial)                                                  \
    m.emplace(#name, KeyEntry{[](const Parser& p) { return toValue(p.p_.name); },           \
                              [](Parser& p, const Value& v) { return H::assign(p.p_.name, v); }});
        // These setters change the field and nothing more: they write no tag and do not notify the
        // owner. A property whose change must reach the metadata needs an entry of its own that
        // calls a method.
        QB_CLIP_PLAIN_PROPERTIES(QB_CLIP_KEY)
#undef QB_CLIP_KEY
        // Keyframe actions: the getters answer 0 (clearAllKeyframes YES).
        m["addKeyframe"] = {H::answerZero, H::typeAction<&Parser::addKeyframe>};
        m["removeKeyframe"] = {H::answerZero, H::typeAction<&Parser::removeKeyframe>};
        m["previousKeyframe"] = {H::answerZero, H::navigate<false>};
        m["nextKeyframe"] = {H::answerZero, H::navigate<true>};
        // The value is ignored, so setting this key to false clears the keyframes too.
        m["clearAllKeyframes"] = {[](const Parser&) { return Value(true); },
                                  [](Parser& p, const Value&) {
                                      p.clearAllKeyframes();
                                      return KeyStatus::ok;
                                  }};
#define QB_HAVE_KEY(name, type)                                                      \
    m[#name] = {[](const Parser& p) { return Value(p.p_.name); },                    \
                [](Parser& p, const Value& v) {                                      \
                    auto b = convert<bool>(v);                                       \
                    if (!b) return KeyStatus::wrongKind;                             \
                    p.setHaveKeyframes(type, *b);                                    \
                    return KeyStatus::ok;                                            \
                }};
        // Reading takes the flag, but writing goes through setHaveKeyframes with the group's type
        // code, so that the change is not just a flipped field.
        QB_HAVE_KEY(havePrimaryKeyframes, kKeyframePrimaries)
        QB_HAVE_KEY(haveWBKeyframes, kKeyframeWhiteBalance)
        QB_HAVE_KEY(haveFramingKeyframes, kKeyframeFraming)
        QB_HAVE_KEY(have3DKeyframes, kKeyframe3D)
#undef QB_HAVE_KEY
        // These answer the group's has-keyframes flag; setting them does nothing.
#define QB_ENABLE_KEY(name, flag)                                                              \
    m[#name] = {[](const Parser& p) { return Value(p.p_.flag); },                              \
                [](Parser&, const Value& v) { return v.isNull() ? KeyStatus::wrongKind : KeyStatus::ok; }};
        QB_ENABLE_KEY(enablePrimaryKeyframes, havePrimaryKeyframes)
        QB_ENABLE_KEY(enableFramingKeyframes, haveFramingKeyframes)
        QB_ENABLE_KEY(enable3DKeyframes, have3DKeyframes)
#undef QB_ENABLE_KEY
        addGroupKeys(m);
        // The offset is a member of the parser itself and not of the property block, so the macro
        // for plain properties cannot reach it.
        m["keyframeOffset"] = {[](const Parser& p) { return Value(std::int64_t{p.p_keyframeOffset_}); },
                               [](Parser& p, const Value& v) { return H::assign(p.p_keyframeOffset_, v); }};
        return m;
    }();
    return t;
}

// ---- construction

Parser::ZV_QBMetadataStateParser(platform::Clock& clock) : clock_(&clock) {}

Parser::~ZV_QBMetadataStateParser() = default;

void Parser::MovieCloser::operator()(CQuickTimeVideoReader* reader) const
{
    if (reader) QTVReadFileClose(reader);
}

// ---- key-value coding

KeyStatus Parser::setDirect(std::string_view key, const Value& value)
{
    // The bare form of setValue: it runs the same table setter but takes no undo snapshot, leaves
    // the key and time of the last edit alone and does not call the listener.
    const auto& t = KeyTable::table();
    auto it = t.find(key);
    if (it == t.end()) return KeyStatus::unknownKey;
    return it->second.set(*this, value);
}

// Sets a property by name and does the bookkeeping around it. The order is fixed: the snapshot is
// taken before the setter runs, and it is kept, with the redo stack emptied, only once the setter
// has accepted the value. An unknown key or a refused value returns early, without a call to the
// listener.
KeyStatus Parser::setValue(const Value& value, std::string_view key)
{
    const auto& t = KeyTable::table();
    auto it = t.find(key);
    if (it == t.end()) return KeyStatus::unknownKey;

    const auto now = clock_->now();
    // Choosing an eye or stepping between keyframes changes what is shown, so it makes no undo
    // step. A step to another keyframe still becomes the last key, which makes the next slider
    // edit start a new step.
    const bool navigation = key == "eyeChoice" || key == "nextKeyframe" || key == "previousKeyframe";
    // Only what the user changes is an undo step: loads, merges and keyframe pushes set the
    // same keys through the owner and must neither add steps nor empty the redo stack.
    const bool userEdit = !navigation && routing_ == 0 && !loading_;
    // Edits of one key that follow each other within 500 ms share one undo step, so a slider drag
    // is undone as a whole. The time is measured from the latest edit, not the first: changes at
    // 0, 400 and 800 ms are one step, and one at 1400 ms starts another.
    std::optional<EyeMetadataSet> before;
    if (userEdit && !(key == lastKey_ && lastChange_ && now - *lastChange_ <= std::chrono::milliseconds(500)))
        before = currentMetadata();
    const KeyStatus status = it->second.set(*this, value);
    // A refused value changed nothing: no undo step.
    if (status != KeyStatus::ok) return status;
    if (before) {
        undoStates_.push_back(std::move(*before));
        redoStates_.clear();
    }
    if (userEdit) lastChange_ = now;
    // The setter has already run, so p_.eyeChoice holds the new choice: 2 is the right eye, 1 the
    // left and 0 the main data. An eye without a layer leaves the selection empty. Clearing the
    // last key makes the next edit a step of its own, even for the key edited just before the
    // switch.
    if (key == "eyeChoice") {
        // The panels now show the chosen eye's own metadata.
        const MetadataDictionary* selected = p_.eyeChoice == 2   ? currentDataRight()
                                             : p_.eyeChoice == 1 ? currentDataLeft()
                                                                 : currentData();
        currentSelectedEye_ = selected ? std::optional<Dictionary>(selected->metadata()) : std::nullopt;
        loadForEye(p_.eyeChoice);
        lastKey_.clear();
    } else if (routing_ == 0) {
        // Keys set while routing_ is raised are not remembered, so properties pushed in the middle
        // of a drag do not split its undo step.
        lastKey_ = std::string(key);
    }
    // Also called for routed changes, so the panels follow loads and keyframe pushes as well as
    // the user's own edits.
    if (listener_) listener_(key);
    return KeyStatus::ok;
}

std::optional<Value> Parser::valueForKey(std::string_view key) const
{
    if (key == "isReceptiveToPropertyEditing") return Value(true);
    const auto& t = KeyTable::table();
    auto it = t.find(key);
    if (it == t.end()) return std::nullopt;
    return it->second.get(*this);
}

double Parser::doubleForKey(std::string_view key) const
{
    auto v = valueForKey(key);
    if (!v) return 0;
    // Booleans are read by hand as 1 or 0; a value with no numeric reading gives 0, just as an
    // unknown key does.
    if (const bool* b = v->boolean()) return *b ? 1 : 0;
    return v->toDouble().value_or(0);
}

bool Parser::validateValue(const Value& value, std::string_view key, std::string* error) const
{
    if (error) error->clear();
    if (key.empty()) return false;
    if (key == "fidoA" || key == "fidoB-") return true;
    // The message shows the value as an integer, so a value that has no integer reading appears as
    // 0.
    if (error)
        *error = "QB Media State Parser could NOT handle key " + std::string(key) + " with value " +
                 std::to_string(value.toInt64().value_or(0));
    return false;
}

// Raising routing_ around the owner's call is what makes setValue treat the change as the state's
// own and skip undo. It is a counter and not a flag because calls nest: a merge or an undo has
// already raised it when it gets here.
void Parser::route(std::string_view key, const Value& value)
{
    if (!parent_) return;
    ++routing_;
    parent_->setValueForKey(value, key);
    --routing_;
}

// ---- metadata layers

MetadataDictionary& Parser::current()
{
    // Creates an empty layer on first use, so after this call currentData() is no longer null.
    if (!currentData_) currentData_.emplace();
    return *currentData_;
}

double Parser::singleValueFrom(const Dictionary* d, std::string_view tag, double fallback)
{
    if (!d) return fallback;
    auto it = d->find(tag);
    if (it == d->end()) return fallback;
    return it->second.toDouble().value_or(fallback);
}

// The fallback covers a missing dictionary, a missing tag, a value that is no array, an index past
// its end and an element that is no number.
double Parser::arrayValueFrom(const Dictionary* d, std::string_view tag, std::uint32_t index, double fallback)
{
    if (!d) return fallback;
    auto it = d->find(tag);
    if (it == d->end() || !it->second.array() || index >= it->second.array()->size()) return fallback;
    return (*it->second.array())[index].toDouble().value_or(fallback);
}

// The clip's own corrections come before the camera's tags. A tag the clip holds in a form that is
// no number does not end the search; the camera layer is tried next.
double Parser::metadataForKey(std::string_view tag, double fallback) const
{
    for (const auto* layer : {currentData(), cameraMetaData()}) {
        if (!layer) continue;
        const Dictionary d = layer->metadata();
        if (auto it = d.find(tag); it != d.end())
            if (auto v = it->second.toDouble()) return *v;
    }
    return fallback;
}

// Unlike the single-value lookup, the first layer that holds the tag decides. If the clip's array
// is too short for the index, the fallback is returned and the camera's array is not consulted.
double Parser::mainMetadataForKey(std::string_view tag, std::uint32_t index, double fallback) const
{
    for (const auto* layer : {currentData(), cameraMetaData()}) {
        if (!layer) continue;
        const Dictionary d = layer->metadata();
        if (d.find(tag) != d.end()) return arrayValueFrom(&d, tag, index, fallback);
    }
    return fallback;
}

// Flattens the layers into one set, used for undo snapshots and as the base for the defaults:
// camera tags first, then the clip's own tags over them. The main dictionary is present even when
// empty; an eye is present only when its layer exists.
EyeMetadataSet Parser::currentMetadata() const
{
    // Left out of the camera layer only; a tag of the same name in the clip's own data is still
    // copied.
    static constexpr std::string_view kCameraOnly[] = {"TAG ", "REEL", "FREE", "GUID", "DATE", "TIME",
                                                       "TIMC", "TIMA", "TIMB", "TIMD", "UFRM"};
    Dictionary main;
    if (cameraMetaData_)
        for (auto& [tag, value] : cameraMetaData_->metadata())
            if (std::find(std::begin(kCameraOnly), std::end(kCameraOnly), tag) == std::end(kCameraOnly))
                main.insert_or_assign(tag, value);
    if (currentData_)
        for (auto& [tag, value] : currentData_->metadata()) main.insert_or_assign(tag, value);
    EyeMetadataSet set;
    set.mainEye = std::move(main);
    if (currentDataRight_) set.rightEye = currentDataRight_->metadata();
    if (currentDataLeft_) set.leftEye = currentDataLeft_->metadata();
    return set;
}

EyeMetadataSet Parser::clipDefaults()
{
    auto list = [](std::initializer_list<double> v) {
        Array a;
        for (double d : v) a.emplace_back(d);
        return Value(std::move(a));
    };
    // An eye's values are relative to the main picture, so its neutral values are 1 where they
    // multiply (gain, exposure) and 0 where they add (lift, gamma, contrast, saturation).
    // mergeMetadata combines them in the same way.
    Dictionary eye{
        {"DZOM", Value(1.0)}, {"HOFF", Value(0.0)}, {"VOFF", Value(0.0)}, {"ROFF", Value(0.0)},
        {"KYST", Value(0.0)}, {"MSKL", Value(0.0)}, {"MSKR", Value(0.0)}, {"WBAL", list({1, 1, 1, 1})},
        {"EXPS", Value(1.0)}, {"CTRS", Value(0.0)}, {"SATU", Value(0.0)}, {"RGBO", list({0, 0, 0})},
        {"GAMT", list({0, 0, 0})}, {"RGBG", list({1, 1, 1})},
    };
    Dictionary main = eye;
    main.insert_or_assign("ECRV", Value(88577));
    main.insert_or_assign("DCRV", Value(88577));
    main.insert_or_assign("CCRV", Value(262401));
    main.insert_or_assign("LCRC", Value(0));
    main.insert_or_assign("LOOK", Value("None"));
    main.insert_or_assign("DEMO", Value(0));
    // Eight numbers: the store keeps a mask of eight and drops any other count.
    main.insert_or_assign("MASK", list({0, 0, 0, 0, 0, 0, 0, 0}));
    main.insert_or_assign("CHFP", Value(0));
    // For the main picture contrast, saturation and gamma are absolute, so the relative zeros
    // copied from the eye are replaced by 1.
    main.insert_or_assign("CTRS", Value(1.0));
    main.insert_or_assign("SATU", Value(1.0));
    main.insert_or_assign("BLSH", Value(0.0));
    main.insert_or_assign("GAMT", list({1, 1, 1}));
    main.insert_or_assign("COL1", Value(eye));
    main.insert_or_assign("COL2", Value(eye));
    return EyeMetadataSet{std::move(main), eye, eye};
}

// Lays the current values over the defaults, tag by tag, for the main picture and both eyes. COL1
// and COL2 are rebuilt at the end from the finished eyes, so the nested copies agree with leftEye
// and rightEye. The dereferences rely on clipDefaults filling all three dictionaries.
EyeMetadataSet Parser::currentMetadataWithDefaults() const
{
    EyeMetadataSet d = clipDefaults();
    EyeMetadataSet c = currentMetadata();
    d.mainEye->erase("COL1");
    d.mainEye->erase("COL2");
    if (c.mainEye) {
        c.mainEye->erase("COL1");
        c.mainEye->erase("COL2");
    }
    auto overlay = [](Dictionary& into, const std::optional<Dictionary>& from) {
        if (from)
            for (auto& [k, v] : *from) into.insert_or_assign(k, v);
    };
    overlay(*d.leftEye, c.leftEye);
    overlay(*d.rightEye, c.rightEye);
    overlay(*d.mainEye, c.mainEye);
    d.mainEye->insert_or_assign("COL1", Value(*d.leftEye));
    d.mainEye->insert_or_assign("COL2", Value(*d.rightEye));
    return d;
}

namespace {

// Stands in COL1 or COL2 for an eye without data, so that both tags are written in either case.
Value noEye() { return Value(Dictionary{{"NOPP", Value(Data(4, 0))}}); }

}  // namespace

// No tags, bound to the clip's identifier so that the next edit creates its entry.
MetadataDictionary emptyEntryFor(const myGUID& guid)
{
    // The identifier is handed over inside a small metadata stream, because parsing it is what
    // binds the object to the clip. The tag is removed only afterwards, which leaves the binding
    // without any tag.
    Data stream = {'G', 'U', 'I', 'D', 16, 0, 0, 'G'};
    const auto bytes = guid.bytes();
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    std::error_code ec;
    MetadataDictionary md = MetadataDictionary::initWithData(stream, ec);
    md.removeObject("GUID");
    return md;
}

namespace {

// Works on a copy of `like`, or a new object when there is none, and replaces its tags; the caller
// must assign the result back to its layer.
MetadataDictionary withTags(const std::optional<MetadataDictionary>& like, Dictionary tags)
{
    MetadataDictionary md = like.value_or(MetadataDictionary());
    md.setMetadata(std::move(tags));
    return md;
}

}  // namespace

// Replaces the layers with a whole set, as undo and redo need. An eye missing from the set gets
// the placeholder in its COL tag, and without a main dictionary the clip's own tags are not
// touched. The keyframes and properties are reloaded after the layers are in place, so that they
// see the new tags, and the owner is told last.
void Parser::setCurrentMetadata(EyeMetadataSet set)
{
    Dictionary main = set.mainEye.value_or(Dictionary());
    if (set.rightEye) currentDataRight_ = withTags(currentDataRight_, *set.rightEye);
    main.insert_or_assign("COL2", set.rightEye ? Value(*set.rightEye) : noEye());
    if (set.leftEye) currentDataLeft_ = withTags(currentDataLeft_, *set.leftEye);
    main.insert_or_assign("COL1", set.leftEye ? Value(*set.leftEye) : noEye());
    if (set.mainEye) current().setMetadata(std::move(main));
    refreshKeyframesFromMetadata();
    loadFromCurrent();
    if (parent_) parent_->metadataStateHasChanged(true);
}

// Pasted tags take one of two ways. Where a group has an active keyframe, its tags are set as
// properties if that keyframe lies at the play head, and are then removed from the working copy in
// either case, so they never end up as plain tags beside the keyframes. What remains is laid over
// the clip's own tags.
void Parser::mergeMetadata(const EyeMetadataSet& set)
{
    // The paste is one undo step, taken before anything changes.
    pushUndo(undoStates_);
    redoStates_.clear();
    lastKey_.clear();

    // Work on a copy: the caller's set (a preset) stays whole for its next use.
    Dictionary m = set.mainEye.value_or(Dictionary());
    // The nested eyes are not pasted as tags; the eyes come from the set's own rightEye and
    // leftEye further down.
    m.erase("COL1");
    m.erase("COL2");
    // Keyframes are compared by frame number with the offset added: with an offset of 100 and the
    // play head at 20, the active keyframe must be at 120. keyFrameValuesOfType below is given the
    // play head without the offset.
    const std::uint32_t f = p_keyframeOffset_ + lastFrame_;
    const std::int32_t e = p_.eyeChoice;
    auto take = [&](std::string_view tag) -> std::optional<Value> {
        auto it = m.find(tag);
        if (it == m.end()) return std::nullopt;
        return it->second;
    };
    auto number = [&](std::string_view tag) -> std::optional<double> {
        if (auto v = take(tag)) return v->toDouble();
        return std::nullopt;
    };
    // An array whose length is not the expected one yields nothing for any index, so a malformed
    // tag is skipped as a whole.
    auto element = [&](std::string_view tag, std::size_t count, std::size_t i) -> std::optional<double> {
        auto v = take(tag);
        if (!v || !v->array() || v->array()->size() != count) return std::nullopt;
        return (*v->array())[i].toDouble();
    };
    auto erase = [&](std::initializer_list<std::string_view> tags) {
        for (auto t : tags)
            if (auto it = m.find(t); it != m.end()) m.erase(it);
    };
    ++routing_;
    if (activePrimaryKF_) {
        if (activePrimaryKF_->frameNumber() == f) {
            std::unique_ptr<GroupKeyframe> pk;
            // With an eye chosen, the pasted values are relative and are combined with the
            // primaries at the play head. Their order is gain 0 to 2, gamma 3 to 5, lift 6 to 8. A
            // pasted red gain of 1.2 over 1.5 routes 1.8, and a lift of 0.05 over 0.1 routes 0.15.
            // Without such values the pasted number is used unchanged.
            if (e != 0) pk = keyFrameValuesOfType(kKeyframePrimaries, lastFrame_);
            const auto* P = static_cast<const KeyframePrimaries*>(pk.get());
            static constexpr std::string_view kLift[] = {"redLift", "greenLift", "blueLift"};
            static constexpr std::string_view kGamma[] = {"redGamma", "greenGamma", "blueGamma"};
            static constexpr std::string_view kGain[] = {"redGain", "greenGain", "blueGain"};
            for (std::size_t i = 0; i < 3; ++i) {
                if (auto v = element("RGBO", 3, i)) route(kLift[i], Value(P ? *v + P->value(6 + i) : *v));
                if (auto v = element("GAMT", 3, i)) route(kGamma[i], Value(P ? *v + P->value(3 + i) : *v));
                if (auto v = element("RGBG", 3, i)) route(kGain[i], Value(P ? *v * P->value(i) : *v));
            }
            if (auto v = number("BLSH")) route("sharpness", Value(e == 0 ? *v : 0.0));
            // Both are read before contrast is routed, since routing may rewrite tags. For an eye,
            // a pasted contrast of 0.2 over a main 1.0 routes 1.2, whereas exposure multiplies:
            // 1.5 over 2 routes 3.
            const double mainContrast = metadataForKey("CTRS", 1.0);
            const double mainSaturation = metadataForKey("SATU", 1.0);
            if (auto v = number("CTRS")) route("contrast", Value(e == 0 ? *v : *v + mainContrast));
            if (auto v = number("EXPS")) route("exposure", Value(e == 0 ? *v : *v * metadataForKey("EXPS", 1.0)));
            if (auto v = number("SATU")) route("saturation", Value(e == 0 ? *v : *v + mainSaturation));
        }
        erase({"RGBG", "GAMT", "RGBO", "BLSH", "CTRS", "EXPS", "SATU"});
    }
    if (activeRGBKF_) {
        if (activeRGBKF_->frameNumber() == f && e == 0) {
            // The gains are elements 0, 1 and 3 of the four; element 2 is not used. They are
            // routed together or not at all, so a bad element cannot leave a half-changed balance.
            auto r = element("WBAL", 4, 0), g = element("WBAL", 4, 1), b = element("WBAL", 4, 3);
            if (r && g && b) {
                route("red", Value(*r));
                route("green", Value(*g));
                route("blue", Value(*b));
            }
        }
        erase({"WBAL", "WBKT"});
    }
    if (activeFramingKF_) {
        if (activeFramingKF_->frameNumber() == f && e == 0) {
            static constexpr std::pair<std::string_view, std::string_view> kFraming[] = {
                {"OFFX", "horizontal"}, {"OFFY", "vertical"},        {"ZOOM", "zoom"},
                {"OFFR", "rotation"},   {"OFFH", "horizontalZoom"}, {"OFFD", "dynamicZoom"},
            };
            for (auto [tag, key] : kFraming)
                if (auto v = number(tag)) route(key, Value(*v));
            // The tags hold the distance from 1 and an end point, while the panel has a start and
            // a width. The start must be routed first because the width is worked out from it:
            // VGNS 0.3 gives start 0.7, then VGNE 0.5 gives width 0.5 - (1 - 0.7) = 0.2. Without a
            // pasted VGNS the present start is used.
            if (auto v = number("VGNS")) route("vignetteStart", Value(1 - *v));
            if (auto v = number("VGNE")) route("vignetteWidth", Value(*v - (1 - p_.vignetteStart)));
            if (auto v = number("VGNG")) route("vignetteGain", Value(*v));
        }
        erase({"OFFX", "OFFY", "ZOOM", "OFFR", "OFFH", "OFFD", "VGNS", "VGNE", "VGNG"});
    }
    if (active3DKF_) {
        // No test for the main picture here, unlike white balance and framing: the 3D values are
        // routed whichever eye is chosen.
        if (active3DKF_->frameNumber() == f) {
            static constexpr std::pair<std::string_view, std::string_view> k3D[] = {
                {"HOFF", "horizontal3D"}, {"VOFF", "vertical3D"}, {"DZOM", "diffZoom"}, {"ROFF", "rotation3D"},
                {"KYST", "keystone"},     {"TILT", "depthTilt"},  {"MSKL", "maskLeft"}, {"MSKR", "maskRight"},
            };
            for (auto [tag, key] : k3D)
                if (auto v = number(tag)) route(key, Value(*v));
        }
        erase({"HOFF", "VOFF", "DZOM", "ROFF", "KYST", "TILT", "MSKL", "MSKR"});
    }
    --routing_;

    // Read only now, after the routed edits, so that whatever they wrote to the clip's tags is
    // kept. Tags the paste does not mention stay as they are.
    Dictionary merged = currentData_ ? currentData_->metadata() : Dictionary();
    for (auto& [k, v] : m) merged.insert_or_assign(k, v);
    // Pasted eyes are ignored for a clip that is not 3D. For a 3D clip the COL tags are filled
    // before the dictionaries are moved into the eye layers; the other way round they would be
    // stored empty.
    if (p_.clipIs3D) {
        Dictionary right = currentDataRight_ ? currentDataRight_->metadata() : Dictionary();
        Dictionary left = currentDataLeft_ ? currentDataLeft_->metadata() : Dictionary();
        if (set.rightEye)
            for (auto& [k, v] : *set.rightEye) right.insert_or_assign(k, v);
        if (set.leftEye)
            for (auto& [k, v] : *set.leftEye) left.insert_or_assign(k, v);
        merged.insert_or_assign("COL2", Value(right));
        merged.insert_or_assign("COL1", Value(left));
        currentDataRight_ = withTags(currentDataRight_, std::move(right));
        currentDataLeft_ = withTags(currentDataLeft_, std::move(left));
    }
    current().setMetadata(std::move(merged));

    refreshKeyframesFromMetadata();
    doingMerge_ = true;
    loadFromCurrent();
    doingMerge_ = false;
    // writeCurrent does nothing during a batch update, so the owner is also told directly
    // afterwards.
    writeCurrent();
    if (parent_) parent_->metadataStateHasChanged(true);
}

// ---- write-back

bool Parser::writeCurrent()
{
    // Loading sets properties whose setters may end here, and a write then would store half-loaded
    // data. The answer is true even so, so true does not prove that anything was stored.
    if (loading_ || batchUpdate_) return true;
    MetadataDictionary& cur = current();
    // The eyes live in layers of their own while they are edited; folding them in here brings COL1
    // and COL2 up to date before the owner is told.
    cur.addObject(currentDataRight_ ? Value(currentDataRight_->metadata()) : noEye(), "COL2");
    cur.addObject(currentDataLeft_ ? Value(currentDataLeft_->metadata()) : noEye(), "COL1");
    sendChanged();
    return true;
}

void Parser::sendChanged()
{
    if (parent_) parent_->metadataStateHasChanged(true);
}

bool Parser::hasGUID() const
{
    // The length is tested before the bytes are read as an identifier, and an all-zero identifier
    // counts as none.
    return clipGUID_ && clipGUID_->size() >= 16 && !myGUID::fromBytes(*clipGUID_).isZero();
}

bool Parser::writeToDB()
{
    // A clip without an identifier would share the all-zero entry with every other such clip.
    if (!currentData_ || currentData_->GUID().isZero()) return false;
    std::error_code ec;
    const auto file = currentData_->fileURL();
    // An existing folder is no error. If the folder cannot be made, the error stays in `ec`, the
    // write is not tried and the alert gives that reason; a failed write without an error code is
    // reported as too large.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (!ec && currentData_->writeToGUIDFile(ec)) return true;
    showAlert("The corrections of clip " + currentData_->GUID().text() + " could not be saved to " + file.string() +
              ": " + (ec ? ec.message() : std::string("the metadata is too large to store")));
    return false;
}

bool Parser::metaDataHasChanged()
{
    // Tells the delegate, where sendChanged tells the owner; the answer is whether there was a
    // delegate to tell.
    if (!delegate_) return false;
    delegate_->metadataStateHasChanged(true);
    return true;
}

std::optional<std::filesystem::path> Parser::pathToMetadata() const
{
    // Names the place where the entry belongs; whether a file exists there is not checked.
    if (!currentData_) return std::nullopt;
    return currentData_->fileURL();
}

std::optional<MetadataDictionary> Parser::databaseEntry(const myGUID& guid, bool* unreadable) const
{
    std::error_code ec;
    auto md = MetadataDictionary::initFromGUID(guid, ec);
    // Set on success as well as on failure, so a good read clears the mark left by an earlier bad
    // one.
    if (unreadable) *unreadable = bool(ec);
    if (ec) {
        showAlert("The corrections of clip " + guid.text() + " could not be read (" + ec.message() +
                  "); the clip shows its defaults and the stored file is left as it is.");
        return std::nullopt;
    }
    return md;
}

// The undo and redo snapshots describe corrections that the database has just replaced, so both
// stacks are dropped. Only a source-bin clip with an identifier reads its entry again; other clips
// just reload their properties from the data they hold.
void Parser::databaseHasChanged()
{
    undoStates_.clear();
    redoStates_.clear();
    if (parent_ && parent_->representsSourceBinAsset() && hasGUID()) {
        const myGUID guid = myGUID::fromBytes(*clipGUID_);
        auto entry = databaseEntry(guid, &databaseEntryUnreadable_);
        // Must come before the two eyes, which are taken from this new data. An entry that could
        // not be read gives way to an empty one that still carries the identifier.
        currentData_ = entry ? std::move(*entry) : emptyEntryFor(guid);
        currentDataLeft_ = eyeFromCurrent("COL1", 0);
        currentDataRight_ = eyeFromCurrent("COL2", 1);
    }
    loadFromCurrent();
}

std::optional<MetadataDictionary> Parser::eyeFromCurrent(const char* tag, unsigned eye) const
{
    if (currentData_) {
        const Dictionary d = currentData_->metadata();
        auto it = d.find(tag);
        // The eye nested in the clip's own data wins; a missing or empty one falls through to the
        // database's entry for that single eye, where 0 is the left eye (COL1) and 1 the right
        // (COL2).
        if (it != d.end() && it->second.dictionary() && !it->second.dictionary()->empty()) {
            MetadataDictionary md;
            md.setMetadata(*it->second.dictionary());
            return md;
        }
    }
    if (!hasGUID()) return std::nullopt;
    std::error_code ec;
    return MetadataDictionary::initFromGUIDForSingleEye(myGUID::fromBytes(*clipGUID_), eye, ec);
}

// ---- undo

void Parser::undo()
{
    if (undoStates_.empty()) return;
    // The present state goes to the other stack before it is replaced, which is what lets redo
    // bring it back.
    pushUndo(redoStates_);
    EyeMetadataSet s = std::move(undoStates_.back());
    undoStates_.pop_back();
    // Keeps the properties set during the reload from being recorded as new undo steps, which
    // would also empty the redo stack.
    ++routing_;
    setCurrentMetadata(std::move(s));
    --routing_;
    // Otherwise an edit of the same key within 500 ms of the last one would join a step that has
    // just been undone.
    lastKey_.clear();
    if (delegate_) delegate_->refreshMedia(*this, {});
}

void Parser::redo()
{
    if (redoStates_.empty()) return;
    // Pushes onto the undo stack without emptying the redo stack, so several redos can follow one
    // another; a new user edit is what clears the rest.
    pushUndo(undoStates_);
    EyeMetadataSet s = std::move(redoStates_.back());
    redoStates_.pop_back();
    ++routing_;
    setCurrentMetadata(std::move(s));
    --routing_;
    lastKey_.clear();
    if (delegate_) delegate_->refreshMedia(*this, {});
}

}  // namespace qb::corrections
