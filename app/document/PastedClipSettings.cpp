/*
 * Vets the settings dictionary of a clipboard item before handing it on as an eye metadata set.
 * The property list is read first, then each eye's dictionary goes through one checker, which
 * recurses between the tag, dictionary and array checks as settings nest. The first failure leaves
 * its reason in the checker, and that text, not a return value, decides whether the whole paste is
 * refused.
 */
#include "app/document/PastedClipSettings.h"

#include "app/document/bins/EditBinClipboard.h"
#include "libs/metadata/MetadataTags.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qb::document {

namespace {

// A stream tuple's length field is 16 bits: no value of ours is longer. Lists of tuples and
// nesting stay well below what any clip holds.
constexpr std::size_t kMaxBytes = 0xFFFF;
constexpr std::size_t kMaxElements = 4096;
constexpr int kMaxDepth = 4;

class Checker {
public:
    // The size limit holds per dictionary, not for the whole tree. An eye starts at depth 0 and
    // each nesting adds one, so depths 0 to 4 pass and depth 5 is refused, which bounds the
    // recursion.
    bool tags(const qb::Dictionary& d, int depth)
    {
        if (depth > kMaxDepth) return fail("the settings nest too deeply");
        if (d.size() > kMaxElements) return fail("too many settings");
        for (const auto& [key, value] : d)
            if (!tag(key, value, depth)) return false;
        return true;
    }
    // Empty means nothing has failed so far; every refusal must end up filling it, because the
    // caller looks here for the verdict.
    std::string why;

private:
    bool fail(std::string reason)
    {
        why = std::move(reason);
        return false;
    }
    bool bad(std::string_view key) { return fail("the setting \"" + std::string(key) + "\" is not of its kind"); }

    // Also a kind test: a value that is neither text nor data is refused. A length of 65535
    // passes, 65536 does not.
    static bool bytes(const qb::Value& v)
    {
        if (const std::string* t = v.text()) return t->size() <= kMaxBytes;
        if (const qb::Data* d = v.data()) return d->size() <= kMaxBytes;
        return false;
    }
    // A count of 0 accepts any length up to the element limit; otherwise the length must match
    // exactly, so a count of 3 refuses two or four elements.
    static bool arrayOf(const qb::Value& v, bool (*element)(const qb::Value&), std::size_t count = 0)
    {
        const qb::Array* a = v.array();
        if (!a || a->size() > kMaxElements || (count && a->size() != count)) return false;
        return std::all_of(a->begin(), a->end(), element);
    }
    static bool number(const qb::Value& v) { return v.isNumber(); }
    static bool text(const qb::Value& v) { return v.isText() && bytes(v); }
    static bool scalar(const qb::Value& v) { return v.isNumber() || v.isBool() || bytes(v); }

    // May return false without a reason, for instance when an element is not a dictionary; the
    // calling tag check then names the key.
    bool dictionaries(const qb::Value& v, int depth, bool keyframes)
    {
        const qb::Array* a = v.array();
        if (!a || a->size() > kMaxElements) return false;
        for (const qb::Value& e : *a) {
            const qb::Dictionary* d = e.dictionary();
            if (!d) return false;
            // Works on a copy, so the keyframe data can be checked here as plain numbers and
            // removed before the remaining keys are looked up as tags.
            qb::Dictionary rest = *d;
            if (keyframes)
                if (auto it = rest.find(kKeyframeDataKey); it != rest.end()) {
                    if (!arrayOf(it->second, number)) return bad(kKeyframeDataKey);
                    rest.erase(it);
                }
            if (!tags(rest, depth + 1)) return false;
        }
        return true;
    }

    bool tag(std::string_view key, const qb::Value& v, int depth)
    {
        // These two keys hold free name and value pairs, so they are handled before the tag
        // lookup; the names are checked for length alone.
        if (key == kRegisterKey || key == kTagPairKey) {
            const qb::Dictionary* pairs = v.dictionary();
            if (!pairs || pairs->size() > kMaxElements) return bad(key);
            for (const auto& [name, value] : *pairs)
                if (name.size() > kMaxBytes || !scalar(value)) return bad(key);
            return true;
        }
        const qb::TagInfo* info = key.size() == 4 ? qb::findTag(key) : nullptr;
        if (!info) return fail("\"" + std::string(key) + "\" is not a clip setting");
        bool ok = false;
        switch (info->kind) {
        case qb::TagKind::Text: ok = text(v); break;
        case qb::TagKind::FourCC: ok = v.isNumber() || bytes(v); break;
        case qb::TagKind::IntegerL:
        case qb::TagKind::IntegerH:
        case qb::TagKind::IntegerHOut:
        case qb::TagKind::PixelRatio:
        case qb::TagKind::Integer16:
        case qb::TagKind::Integer8:
        case qb::TagKind::Float: ok = v.isNumber(); break;
        case qb::TagKind::FloatGroup: ok = arrayOf(v, number, info->count); break;
        case qb::TagKind::Raw: ok = v.isData() && bytes(v); break;
        case qb::TagKind::IntegerArray:
        case qb::TagKind::IntegerList: ok = (v.isData() && bytes(v)) || arrayOf(v, number); break;
        case qb::TagKind::TextList: ok = arrayOf(v, text); break;
        case qb::TagKind::Nested: ok = v.dictionary() && tags(*v.dictionary(), depth + 1); break;
        case qb::TagKind::NestedList: ok = dictionaries(v, depth, false); break;
        case qb::TagKind::Keyframes: ok = dictionaries(v, depth, true); break;
        // These kinds leave the result false, so a key of such a kind is refused.
        case qb::TagKind::RegisterName:
        case qb::TagKind::RegisterValue:
        case qb::TagKind::TagName:
        case qb::TagKind::TagValue: break;
        }
        // A failure inside a nested setting has said why already.
        return ok || (why.empty() && bad(key));
    }
};

}  // namespace

std::optional<qb::corrections::EyeMetadataSet> pastedClipSettings(const qb::Data& metadata, std::string* error)
{
    const std::optional<qb::Value> settings = editBinSettings(metadata, error);
    if (!settings) return std::nullopt;
    static constexpr std::array<std::string_view, 3> kEyes = {"MainEye", "LeftEye", "RightEye"};
    Checker check;
    // An eye that is absent is simply not checked, so an empty dictionary passes this loop.
    for (const auto& [key, eye] : *settings->dictionary()) {
        if (std::find(kEyes.begin(), kEyes.end(), key) == kEyes.end())
            check.why = "\"" + key + "\" is not an eye of the clip settings";
        else if (!eye.dictionary())
            check.why = "the " + key + " settings are not a dictionary";
        else
            check.tags(*eye.dictionary(), 0);
        // Tested after each eye, so the reason reported belongs to the first one that failed.
        if (!check.why.empty()) {
            if (error) *error = "The copied clip settings cannot be pasted: " + check.why + ".";
            return std::nullopt;
        }
    }
    return qb::corrections::EyeMetadataSet::fromValue(*settings);
}

}  // namespace qb::document
