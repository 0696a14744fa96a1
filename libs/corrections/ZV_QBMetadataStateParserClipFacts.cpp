// What a clip tells about itself: time codes, reel name, identifier, the outline of its camera
// metadata, and the dictionary forms a project file and a preset keep.

#include "ZV_QBMetadataStateParser.h"

#include "libs/metadata/MetadataTags.h"

#include "libs/common/TimeCode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qb::corrections {

using Parser = ZV_QBMetadataStateParser;

namespace {

std::string labelOf(const TimeCode& tc)
{
    // The buffer fits the longest result: four 32-bit numbers of up to ten digits, three colons
    // and the terminator take 44 of the 48 characters.
    char text[48];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", tc.hours, tc.minutes, tc.seconds, tc.frames);
    return text;
}

// Frame `t` as time code at `fps`; drop-frame only where the base allows it.
std::string label(std::int64_t t, std::int32_t fps, bool drop)
{
    TimeCode tc;
    // A missing rate or a negative frame gives the zero label, so callers always get a printable
    // time code and never an error.
    if (fps <= 0 || t < 0) return "00:00:00:00";
    // When the conversion refuses drop-frame at this rate, the same frame is tried again without
    // it. Only a second refusal falls through to the zero label.
    if (FramesToTimeCode(t, std::uint32_t(fps), drop, &tc) != TimeCodeStatus::ok &&
        FramesToTimeCode(t, std::uint32_t(fps), false, &tc) != TimeCodeStatus::ok)
        return "00:00:00:00";
    return labelOf(tc);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The size test must come first, because std::equal reads as many characters from b as a
    // holds. The casts matter too: std::tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The metadata as a project's JSON main file can hold it: each data value (an eye's "NOPP"
// marker, a "GUID" tuple) becomes the list of its bytes as signed numbers, the way the
// storyboard in the same file spells its data. The exact bytes stay in "metadatadata".
Value projectForm(const Value& v)
{
    if (const Data* bytes = v.data()) {
        Array list;
        list.reserve(bytes->size());
        // The cast through int8_t makes the numbers signed: byte 0x4E is written as 78, byte 0xFF
        // as -1.
        for (std::uint8_t b : *bytes) list.emplace_back(std::int64_t{static_cast<std::int8_t>(b)});
        return Value(std::move(list));
    }
    // Containers are rebuilt recursively, so a data value at any depth is converted while keys and
    // array order stay as they were.
    if (const Dictionary* d = v.dictionary()) {
        Dictionary out;
        for (const auto& [k, e] : *d) out.emplace(k, projectForm(e));
        return Value(std::move(out));
    }
    if (const Array* a = v.array()) {
        Array out;
        out.reserve(a->size());
        for (const auto& e : *a) out.push_back(projectForm(e));
        return Value(std::move(out));
    }
    return v;
}

// The 8-4-4-4-12 text form, every character checked.
std::optional<myGUID> parseGUID(std::string_view text)
{
    if (text.size() != 36) return std::nullopt;
    // Holds the 32 digit values without the dashes, so the offsets used below count digits, not
    // text positions.
    Data nibbles;
    for (std::size_t i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int d = hexDigit(text[i]);
        if (d < 0) return std::nullopt;
        nibbles.push_back(std::uint8_t(d));
    }
    // Joins digits with the most significant first: the digits 1, A, 2, B become 0x1A2B.
    auto field = [&](std::size_t from, std::size_t count) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < count; ++i) v = v << 4 | nibbles[from + i];
        return v;
    };
    myGUID g;
    g.Data1 = std::uint32_t(field(0, 8));
    g.Data2 = std::uint16_t(field(8, 4));
    g.Data3 = std::uint16_t(field(12, 4));
    // The last eight bytes take two digits each, from digits 16 and 17 up to 30 and 31, which
    // spans the fourth and fifth text groups.
    for (std::size_t i = 0; i < 8; ++i) g.Data4[i] = std::uint8_t(field(16 + 2 * i, 2));
    return g;
}

// A file URL of the path's own bytes, percent-encoded where a URL needs it.
std::string fileURL(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    // Reading the bytes as unsigned keeps c >> 4 within 0 to 15, a valid index into kHex, for
    // bytes above 127 as well. A space, 0x20, becomes "%20". pathOfURL accepts the result only if
    // the path starts with a slash.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// The path of a file URL; nothing for another scheme or a broken escape.
std::optional<std::string> pathOfURL(std::string_view url)
{
    constexpr std::string_view kScheme = "file://";
    if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    url.remove_prefix(kScheme.size());
    // A "localhost" host is dropped; with any other host the next character is not a slash, and
    // the URL is refused.
    if (url.substr(0, 9) == "localhost") url.remove_prefix(9);
    if (url.empty() || url[0] != '/') return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '%') {
            out.push_back(url[i]);
            continue;
        }
        // Both digits must lie inside the text, so a URL ending in "%4" is refused instead of
        // being read past its end.
        if (i + 2 >= url.size()) return std::nullopt;
        const int hi = hexDigit(url[i + 1]), lo = hexDigit(url[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(char(hi << 4 | lo));
        i += 2;
    }
    // An escape such as "%00" decodes to a null character, which would cut the path short wherever
    // it is used as a C string.
    if (out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

// The pointer leads into d and is valid only while d lives and keeps that entry. Callers therefore
// hold the metadata in a local dictionary before searching it.
const Value* findIn(const Dictionary& d, std::string_view key)
{
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// Files one value under a group. The name "A:B" goes to group "A" with the full name as key and
// the pair "B", value as content, and replaces an earlier entry of that name. A name without a
// colon, or with one in first place, goes to a fixed group, but is ignored when it comes from the
// current data.
void place(Dictionary& outline, const std::string& name, const Value& value, bool fromCurrent)
{
    const auto colon = name.find(':');
    if (colon != std::string::npos && colon > 0) {
        Value& group = outline[name.substr(0, colon)];
        // A new or differently typed group becomes an empty dictionary first, so the access below
        // has something to write into.
        if (!group.isDictionary()) group = Dictionary{};
        group.dictionary()->insert_or_assign(name, Value(Array{Value(name.substr(colon + 1)), value}));
    } else if (!fromCurrent) {
        Value& group = outline["Quorbeam"];
        if (!group.isDictionary()) group = Dictionary{};
        group.dictionary()->insert_or_assign(name, Value(Array{Value(name), value}));
    }
}

}  // namespace

// ---- time codes

std::string Parser::startTimeCodeString()
{
    // The camera's "TIMC" text is looked up only while no start time code is held; afterwards the
    // stored one is used.
    if (!startTimeCode_ && cameraMetaData_) {
        const Dictionary cam = cameraMetaData_->metadata();
        if (const Value* v = findIn(cam, "TIMC"); v && v->text()) startTimeCode_ = *v->text();
    }
    // Only the exact text "01:00:00:00" gives way: with 14:22:10:05 in the movie track the result
    // is 14:22:10:05, while a camera value of 02:00:00:00 stays.
    if (startTimeCode_) {
        // The camera's placeholder yields to the movie's own time-code track.
        if (startQTTimecode_ && !equalsIgnoringCase(*startTimeCode_, *startQTTimecode_) &&
            *startTimeCode_ == "01:00:00:00" && *startQTTimecode_ != "01:00:00:00")
            startTimeCode_ = startQTTimecode_;
    } else if (startQTTimecode_) {
        startTimeCode_ = startQTTimecode_;
    }
    // The fallback is stored as well as returned, so after this call asDictionary writes a
    // "starttimecode" and matchesDictionary expects one.
    if (!startTimeCode_) startTimeCode_ = "00:00:00:00";
    return *startTimeCode_;
}

std::optional<std::uint32_t> Parser::frameNumberOfTimeCode(std::string_view text) const
{
    TimeCode tc;
    bool drop = false;
    if (fps_ <= 0 || ParseTimeCode(text, &tc, &drop) != TimeCodeStatus::ok) return std::nullopt;
    std::int64_t frame = 0;
    // Drop-frame counting applies when either the clip or the text asks for it, but only at
    // multiples of 30; at 24 or 25 the request is ignored. At 24 the text 00:00:02:05 gives 2 * 24
    // + 5 = 53.
    const bool dropFrame = (dropTimecode_ || drop) && fps_ % 30 == 0;
    if (TimeCodeToFrames(tc, std::uint32_t(fps_), dropFrame, &frame) != TimeCodeStatus::ok) return std::nullopt;
    return std::uint32_t(frame);
}

std::string Parser::currentTimeCodeStringAt(std::uint32_t frame) const
{
    if (fps_ <= 0) return "00:00:00:00";
    // The sum is made in 64 bits so that a large frame number cannot wrap. At 24, a clip starting
    // at frame 53 shows 00:00:03:00 for its frame 19, since 53 + 19 = 72.
    return label(std::int64_t{frame} + startFrameNumber_, fps_, dropTimecode_);
}

std::string Parser::timeStringForFrames(std::int32_t frames) const
{
    // This labels a length, so startFrameNumber_ is not added. Without a known rate 24 is assumed,
    // and a negative length gives the zero label.
    return label(frames, fps_ > 0 ? fps_ : 24, dropTimecode_);
}

std::string Parser::reelName() const
{
    // The camera's own "REEL" wins, then the one among its tag pairs, and reelName_ serves only
    // when neither holds text.
    if (cameraMetaData_) {
        const Dictionary cam = cameraMetaData_->metadata();
        if (const Value* v = findIn(cam, "REEL"); v && v->text()) return *v->text();
        if (const Value* tags = findIn(cam, kTagPairKey); tags && tags->dictionary())
            if (const Value* v = findIn(*tags->dictionary(), "REEL"); v && v->text()) return *v->text();
    }
    return reelName_.value_or(std::string());
}

// ---- identity

std::optional<myGUID> Parser::GUID() const
{
    // The dereference below relies on hasGUID() being true only when clipGUID_ is set.
    if (!hasGUID()) return std::nullopt;
    return myGUID::fromBytes(*clipGUID_);
}

bool Parser::isGUID(const myGUID& guid) const
{
    // A clip without an identifier equals no GUID at all, not even an all-zero one.
    const auto g = GUID();
    return g && *g == guid;
}

std::string Parser::GUIDString() const
{
    const auto g = GUID();
    return g ? g->text() : std::string();
}

const Dictionary& Parser::cameraMetaDataOutline()
{
    // The camera part is built once and kept; it follows a change of cameraMetaData_ only after
    // cameraOutline_ has been reset. Without camera metadata it starts out empty.
    if (!cameraOutline_) {
        cameraOutline_.emplace();
        if (cameraMetaData_)
            for (const auto& [tag, value] : cameraMetaData_->metadata()) {
                if (tag == "FREE") continue;
                // The tag-pair entry is a container, so its pairs are filed one by one instead of
                // the container itself.
                if (tag == kTagPairKey) {
                    if (const Dictionary* d = value.dictionary())
                        for (const auto& [name, v] : *d) place(*cameraOutline_, name, v, false);
                    continue;
                }
                place(*cameraOutline_, tag, value, false);
            }
    }
    // This runs on every call, on top of the kept outline, so current values replace the camera's
    // under the same name. A name that later vanishes from the current data keeps its last entry.
    // The returned reference shows these updates too.
    if (currentData_) {
        const Dictionary cur = currentData_->metadata();
        if (const Value* tags = findIn(cur, kTagPairKey); tags && tags->dictionary())
            for (const auto& [name, v] : *tags->dictionary()) place(*cameraOutline_, name, v, true);
    }
    return *cameraOutline_;
}

// ---- dictionary forms

Dictionary Parser::asDictionary() const
{
    // Every present value is written: a missing start time code does not end the dictionary.
    Dictionary d;
    if (!p_.moviePath.empty()) d.emplace("moviepath", Value(fileURL(p_.moviePath)));
    d.emplace("clipduration", Value(std::int64_t{p_.frameCount}));
    d.emplace("width", Value(std::int64_t{frameWidth()}));
    d.emplace("height", Value(std::int64_t{frameHeight()}));
    // The frame rate is not written itself: readDictionaryKeys works it out again from "scale" and
    // "duration". The clip's length is in "clipduration".
    d.emplace("scale", Value(std::int64_t{scale_}));
    d.emplace("duration", Value(std::int64_t{duration_}));
    d.emplace("clipis3d", Value(p_.clipIs3D));
    d.emplace("clipIsRaw", Value(p_.clipIsRaw));
    d.emplace("currentposition", Value(std::int64_t{currentVideoFrame_}));
    d.emplace("inPoint", Value(std::int64_t{inFrame_}));
    d.emplace("outPoint", Value(std::int64_t{outFrame_}));
    // The member is written as it stands. This const method does not look up the camera or movie
    // value, so startTimeCodeString() has to run first if that value should appear.
    if (startTimeCode_) {
        d.emplace("starttimecode", Value(*startTimeCode_));
        d.emplace("droptimecode", Value(dropTimecode_));
    }
    if (hasGUID()) d.emplace("GUID", Value(GUIDString()));
    if (currentData_) {
        d.emplace("metadata", projectForm(Value(currentData_->metadata())));
        d.emplace("metadatadata", Value(currentData_->metadataString().value_or(std::string())));
    }
    return d;
}

// Takes over what asDictionary wrote, apart from the frame size and the metadata, which are not
// read here. A key that is absent or of the wrong type leaves its member alone, except
// "currentposition", which falls back to 0.
void Parser::readDictionaryKeys(const Dictionary& d)
{
    auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
        const Value* v = findIn(d, key);
        return v ? v->toInt64() : std::nullopt;
    };
    auto boolean = [&](std::string_view key) -> std::optional<bool> {
        const Value* v = findIn(d, key);
        if (!v) return std::nullopt;
        if (const bool* b = v->boolean()) return *b;
        if (auto i = v->toInt64()) return *i != 0;
        return std::nullopt;
    };
    // Out-of-range numbers are held at the limits instead of wrapping: -5 becomes 0 and 5000000000
    // becomes 4294967295.
    auto u32 = [](std::int64_t v) { return std::uint32_t(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFF)); };
    auto i32 = [](std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (const Value* v = findIn(d, "moviepath"); v && v->text())
        if (auto path = pathOfURL(*v->text())) p_.moviePath = *path;
    if (auto v = integer("clipduration")) p_.frameCount = u32(*v);
    if (auto v = integer("scale")) scale_ = u32(*v);
    if (auto v = integer("duration")) {
        duration_ = u32(*v);
        // Needs the scale stored just above. If the pair yields no whole rate, the previous fps_
        // stays.
        if (auto whole = wholeFrameRate(scale_, duration_)) fps_ = *whole;
    }
    if (auto v = boolean("clipis3d")) p_.clipIs3D = *v;
    if (auto v = boolean("clipIsRaw")) p_.clipIsRaw = *v;
    currentVideoFrame_ = u32(integer("currentposition").value_or(0));
    if (auto v = integer("inPoint")) inFrame_ = i32(*v);
    if (auto v = integer("outPoint")) outFrame_ = i32(*v);
    // The rate must already be set here, and the drop flag is read before the conversion, because
    // frameNumberOfTimeCode uses both. If the text cannot be converted, startFrameNumber_ keeps
    // its value.
    if (const Value* v = findIn(d, "starttimecode"); v && v->text()) {
        startTimeCode_ = *v->text();
        // Setting both members alike keeps a stored "01:00:00:00" from being replaced by the
        // movie's track in startTimeCodeString().
        startQTTimecode_ = *v->text();
        if (auto b = boolean("droptimecode")) dropTimecode_ = *b;
        if (auto f = frameNumberOfTimeCode(*startTimeCode_)) startFrameNumber_ = *f;
    }
    if (const Value* v = findIn(d, "GUID"); v && v->text())
        if (auto g = parseGUID(*v->text())) {
            // Reached only for well-formed text; otherwise both identifiers stay as they were.
            const auto bytes = g->bytes();
            clipGUID_ = Data(bytes.begin(), bytes.end());
            storedGUID_ = clipGUID_;
        }
}

bool Parser::matchesDictionary(const Dictionary& d) const
{
    const Value* guid = findIn(d, "GUID");
    // The identifier is required and compared as exact text, including letter case, although
    // parseGUID reads either case. A clip without one does not match its own dictionary, since
    // asDictionary then leaves the key out.
    if (!guid || !guid->text() || *guid->text() != GUIDString()) return false;
    auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
        const Value* v = findIn(d, key);
        return v ? v->toInt64() : std::nullopt;
    };
    const auto duration = integer("clipduration"), width = integer("width"), height = integer("height"),
               scale = integer("scale"), frame = integer("duration");
    if (!duration || !width || !height || !scale || !frame) return false;
    const Value* tc = findIn(d, "starttimecode");
    // The time codes agree when both are the same text or both are absent; one present without the
    // other is a mismatch.
    const bool tcMatches = tc ? (tc->text() && startTimeCode_ && *tc->text() == *startTimeCode_) : !startTimeCode_;
    return tcMatches && *duration == p_.frameCount && *width == frameWidth() && *height == frameHeight() &&
           *scale == scale_ && *frame == duration_;
}

Dictionary Parser::presetDictionary() const
{
    Dictionary d;
    d.emplace("applyCurves", Value(true));
    d.emplace("inputCurve", Value(std::int64_t{p_.encodeCurve}));
    d.emplace("outputCurve", Value(std::int64_t{p_.decodeCurve}));
    d.emplace("apply3DCorrections", Value(p_.enable3DCorrection));
    // "horizontal" and "vertical" carry the 3D correction; the framing offsets of similar name go
    // out as "offsetX" and "offsetY" further down.
    d.emplace("horizontal", Value(p_.horizontal3D));
    d.emplace("vertical", Value(p_.vertical3D));
    d.emplace("skew", Value(p_.rotation3D));
    d.emplace("dzoom", Value(p_.diffZoom));
    d.emplace("keystone", Value(p_.keystone));
    d.emplace("depthtilt", Value(p_.depthTilt));
    d.emplace("maskl", Value(p_.maskLeft));
    d.emplace("maskr", Value(p_.maskRight));
    d.emplace("swapLR", Value(p_.swapEyes));
    d.emplace("applyWB", Value(p_.enableWB));
    d.emplace("wbR", Value(p_.red));
    d.emplace("wbG", Value(p_.green));
    d.emplace("wbB", Value(p_.blue));
    d.emplace("applyPrimaries", Value(p_.enablePrimaries));
    d.emplace("exposure", Value(p_.exposure));
    d.emplace("contrast", Value(p_.contrast));
    d.emplace("saturation", Value(p_.saturation));
    d.emplace("sharpeness", Value(p_.sharpness));
    d.emplace("satClipPoint", Value(p_.saturationClip));
    // The nine numbers are told apart by position alone: gain, gamma, then lift, each as red,
    // green, blue. Index 4 is thus the green gamma, and a changed order would change the meaning
    // of presets already saved.
    d.emplace("primaries", Value(Array{Value(p_.redGain), Value(p_.greenGain), Value(p_.blueGain), Value(p_.redGamma),
                                       Value(p_.greenGamma), Value(p_.blueGamma), Value(p_.redLift),
                                       Value(p_.greenLift), Value(p_.blueLift)}));
    d.emplace("applyFraming", Value(p_.enableFraming));
    d.emplace("applyVignette", Value(p_.enableFraming));
    d.emplace("offsetX", Value(p_.horizontal));
    d.emplace("offsetY", Value(p_.vertical));
    d.emplace("offsetZ", Value(p_.zoom));
    d.emplace("offsetR", Value(p_.rotation));
    d.emplace("offsetH", Value(p_.horizontalZoom));
    d.emplace("offsetD", Value(p_.dynamicZoom));
    d.emplace("offsetDC", Value(p_.dynamicScaleCenter));
    d.emplace("offsetDW", Value(p_.dynamicScaleWidth));
    d.emplace("vignetteR", Value(p_.vignetteStart));
    d.emplace("vignetteW", Value(p_.vignetteWidth));
    d.emplace("vignetteL", Value(p_.vignetteGain));
    d.emplace("applyLooks", Value(p_.enableLook));
    d.emplace("lookCRC", Value(std::int64_t{p_.look}));
    // A look of 0 counts as none and gets no name. Otherwise the first reference with the same CRC
    // decides, and if it has no display name the preset carries "lookCRC" alone.
    for (const auto& ref : lookFileReferences_)
        if (p_.look != 0 && ref.CRC() == p_.look) {
            if (auto name = ref.displayName()) d.emplace("LookName", Value(*name));
            break;
        }
    return d;
}

}  // namespace qb::corrections
