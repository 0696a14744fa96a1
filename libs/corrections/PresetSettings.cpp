/*
 * Translates a preset's named settings into codec tags, one group at a time. Each group is entered
 * only when its flag is on, and its values are copied as they are or, for white balance, clip
 * point, primaries and vignette, reshaped first. Everything collects in one MetadataDictionary
 * whose contents are returned at the end. The groups write different tags, so their order does not
 * affect the result.
 */
#include "PresetSettings.h"

#include "libs/metadata/MetadataDictionary.h"

#include <optional>
#include <string_view>
#include <utility>

namespace qb::corrections {

namespace {

// The pointer leads into the dictionary itself, so it is good only while that entry stays in
// place.
const Value* find(const Dictionary& d, std::string_view key)
{
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// A value of another kind reads the same as a missing key, so callers need only one fallback.
std::optional<double> number(const Dictionary& settings, std::string_view key)
{
    const Value* v = find(settings, key);
    return v && v->isNumber() ? v->toDouble() : std::nullopt;
}

// A single value stored as the tag takes it; booleans (the eye swap) as 0 or 1.
void setMetadata(MetadataDictionary& tags, std::string_view tag, const Dictionary& settings, std::string_view key)
{
    // A missing key writes no tag at all; no default is put in its place.
    const Value* v = find(settings, key);
    if (!v) return;
    if (const bool* b = v->boolean())
        (void)tags.addObject(Value(*b ? 1 : 0), tag);
    else
        (void)tags.addObject(*v, tag);
}

Value doubles(std::initializer_list<double> xs)
{
    Array a;
    for (double x : xs) a.emplace_back(x);
    return Value(std::move(a));
}

}  // namespace

bool presetFlagOn(const Dictionary& settings, std::string_view flag)
{
    // A missing flag is off, and so is a value with no numeric reading; a stored 2 is on.
    const Value* v = find(settings, flag);
    if (!v) return false;
    if (const bool* b = v->boolean()) return *b;
    const auto n = v->toDouble();
    return n && *n != 0.0;
}

Dictionary presetTags(const Dictionary& settings)
{
    MetadataDictionary tags;
    // Each row is the settings key and then its tag, the reverse of the order in which setMetadata
    // takes them.
    const auto singles = [&](std::initializer_list<std::pair<std::string_view, std::string_view>> rows) {
        for (const auto& [key, tag] : rows) setMetadata(tags, tag, settings, key);
    };

    if (presetFlagOn(settings, "applyCurves")) singles({{"inputCurve", "ECRV"}, {"outputCurve", "DCRV"}});

    if (presetFlagOn(settings, "apply3DCorrections"))
        singles({{"vertical", "VOFF"},
                 {"horizontal", "HOFF"},
                 {"skew", "ROFF"},
                 {"dzoom", "DZOM"},
                 {"keystone", "KYST"},
                 {"depthtilt", "TILT"},
                 {"maskl", "MSKL"},
                 {"maskr", "MSKR"},
                 {"swapLR", "CSWP"}});

    if (presetFlagOn(settings, "applyWB")) {
        // The tag holds red, green, green, blue, so green is written twice: wbR of 1.5 alone gives
        // 1.5, 1, 1, 1. With none of the three present the tag is left out.
        const auto r = number(settings, "wbR"), g = number(settings, "wbG"), b = number(settings, "wbB");
        // A component left out is a gain of one, not a channel switched off.
        if (r || g || b)
            (void)tags.addObject(doubles({r.value_or(1.0), g.value_or(1.0), g.value_or(1.0), b.value_or(1.0)}),
                                 "WBAL");
    }

    if (presetFlagOn(settings, "applyPrimaries")) {
        // For sharpness below, the spelling is chosen by presence alone: when both keys exist,
        // "sharpen" is not consulted.
        singles({{"exposure", "EXPS"}, {"contrast", "CTRS"}, {"saturation", "SATU"}});
        // The clip state writes "sharpeness"; presets from elsewhere may say "sharpen".
        if (find(settings, "sharpeness"))
            setMetadata(tags, "BLSH", settings, "sharpeness");
        else
            setMetadata(tags, "BLSH", settings, "sharpen");
        // Both tags are written together: 0.8 gives "HPNT" 0.8 and "HSAT" 0, while 1.2 gives 1 for
        // both.
        if (const auto clip = number(settings, "satClipPoint")) {
            // At or above one the clip is off.
            const bool off = *clip >= 1.0;
            (void)tags.addObject(Value(off ? 1.0 : *clip), "HPNT");
            (void)tags.addObject(Value(off ? 1.0 : 0.0), "HSAT");
        }
        // The nine numbers are three gains, three gammas and three lifts, each red, green, blue;
        // index 4 is the green gamma. An array of any other length is ignored.
        if (const Value* p = find(settings, "primaries"); p && p->array() && p->array()->size() == 9) {
            const Array& a = *p->array();
            Array gains, gammas, lifts;
            bool allNumbers = true;
            for (std::size_t i = 0; i < 9; ++i) {
                const auto x = a[i].isNumber() ? a[i].toDouble() : std::nullopt;
                // The zero stored for a bad element only keeps the loop simple, since one bad
                // element drops all three tags.
                if (!x) allNumbers = false;
                (i < 3 ? gains : i < 6 ? gammas : lifts).emplace_back(x.value_or(0.0));
            }
            if (allNumbers) {
                (void)tags.addObject(Value(std::move(gains)), "RGBG");
                (void)tags.addObject(Value(std::move(gammas)), "GAMT");
                (void)tags.addObject(Value(std::move(lifts)), "RGBO");
            }
        }
    }

    if (presetFlagOn(settings, "applyFraming"))
        singles({{"offsetZ", "ZOOM"},
                 {"offsetX", "OFFX"},
                 {"offsetY", "OFFY"},
                 {"offsetR", "OFFR"},
                 {"offsetH", "OFFH"},
                 {"offsetD", "OFFD"},
                 {"offsetDC", "OFFC"},
                 {"offsetDW", "OFFW"}});

    if (presetFlagOn(settings, "applyVignette")) {
        // Start and end are written even when their settings are missing. A vignetteR of 0.25 with
        // the default width gives 0.75 and 1.05; with neither present they are 1.0 and 1.3.
        const double r = number(settings, "vignetteR").value_or(0.0);
        const double w = number(settings, "vignetteW").value_or(0.3);
        (void)tags.addObject(Value(1.0 - r), "VGNS");
        (void)tags.addObject(Value(1.0 - r + w), "VGNE");
        // Unlike start and end, this tag has no default and appears only when the preset gives it.
        setMetadata(tags, "VGNG", settings, "vignetteL");
    }

    if (presetFlagOn(settings, "applyLooks")) singles({{"lookCRC", "LCRC"}});
    if (presetFlagOn(settings, "applyColorMatrixSel")) singles({{"colorMatrixSel", "BMTX"}});

    return tags.metadata();
}

}  // namespace qb::corrections
