/*
 * Cuts a copied clip's settings down to the groups a paste applies, working by removal, so a tag
 * that no box names passes through. The main dictionary is copied and stripped group by group,
 * then the left and right eye dictionaries nested in it are filtered in place and copied out. The
 * order matters: a switched-off eye must be gone before it is looked up, and both eyes must be
 * taken before the main dictionary is moved into the result.
 */
#include "PasteFilter.h"

#include <vector>
#include <string_view>

namespace qb::corrections {

namespace {

using Tags = std::vector<std::string_view>;

void removeTags(Dictionary& d, const Tags& tags)
{
    for (auto tag : tags) {
        if (auto it = d.find(tag); it != d.end()) d.erase(it);
    }
}

// The eye settings each box governs.
void applyEyeTagFilter(const PasteFilterChoices& c, Dictionary& d)
{
    // "WBKT" goes with "WBAL" because it notes the temperature typed for those gains and means
    // nothing without them.
    const std::pair<bool, Tags> boxes[] = {
        {c.flips, {"CHFP"}},
        {c.zoom, {"DZOM"}},
        {c.horizontal, {"HOFF"}},
        {c.vertical, {"VOFF", "ROFF", "KYST"}},
        {c.floatingWindows, {"MSKL", "MSKR"}},
        {c.whiteBalance, {"WBAL", "WBKT"}},
        {c.exposure, {"EXPS"}},
        {c.contrast, {"CTRS"}},
        {c.saturation, {"SATU"}},
        {c.lift, {"RGBO"}},
        {c.gamma, {"GAMT"}},
        {c.gain, {"RGBG"}},
    };
    for (const auto& [on, tags] : boxes) {
        if (!on) removeTags(d, tags);
    }
}

// The eye dictionary under `tag`, filtered and stored back, when its box is on; else empty.
Dictionary takeEye(const PasteFilterChoices& c, bool on, Dictionary& main, std::string_view tag)
{
    if (!on) return {};
    auto it = main.find(tag);
    if (it == main.end()) return {};
    Dictionary* eye = it->second.dictionary();
    if (!eye) return {};
    applyEyeTagFilter(c, *eye);
    return *eye;
}

}  // namespace

PasteFilterChoices PasteFilterChoices::none()
{
    PasteFilterChoices c;
    // A choice missing from this list would stay at its default of true, so a new box must be
    // added here too.
    for (bool* b : {&c.workspaceCurves, &c.look, &c.debayer, &c.framing, &c.localOverlays, &c.eyeView, &c.bothEyes,
                    &c.leftDelta, &c.rightDelta, &c.orientation, &c.flips, &c.zoom, &c.horizontal, &c.vertical,
                    &c.floatingWindows, &c.whiteBalance, &c.primaries, &c.exposure, &c.contrast, &c.saturation,
                    &c.lift, &c.gamma, &c.gain})
        *b = false;
    return c;
}

EyeMetadataSet filterMetadata(const PasteFilterChoices& c, const EyeMetadataSet& copied)
{
    Dictionary main = copied.mainEye.value_or(Dictionary{});
    if (main.empty()) return EyeMetadataSet{main, std::nullopt, std::nullopt};

    // Only the primaries curve is the workspace's; the encode and decode curves always pass.
    const std::pair<bool, Tags> groups[] = {
        {c.workspaceCurves, {"CCRV"}},
        {c.look, {"LCRC", "LOOK"}},
        {c.debayer, {"DEMO"}},
        {c.framing, {"MASK", "ZOOM", "OFFX", "OFFY", "OFFR", "OFFH", "OFFC", "OFFD", "VGNS", "VGNE", "VGNG"}},
        {c.localOverlays, {"DSPm"}},
    };
    for (const auto& [on, tags] : groups) {
        if (!on) removeTags(main, tags);
    }
    removeTags(main, {"CTLp"});

    // These are all the tags of the boxes in applyEyeTagFilter; one added only there would still
    // pass with both eyes off.
    if (!c.eyeView || !c.bothEyes)
        removeTags(main, {"CHFP", "DZOM", "HOFF", "VOFF", "ROFF", "KYST", "MSKL", "MSKR", "WBAL", "WBKT", "EXPS",
                          "CTRS", "SATU", "RGBO", "GAMT", "RGBG"});
    if (!c.eyeView || !c.leftDelta) removeTags(main, {"COL1"});
    if (!c.eyeView || !c.rightDelta) removeTags(main, {"COL2"});
    if (c.bothEyes) applyEyeTagFilter(c, main);

    // With eye view off the tag is already removed, so the lookup fails and the eye comes back as
    // an empty dictionary, not as an absent one.
    Dictionary left = takeEye(c, c.leftDelta, main, "COL1");
    Dictionary right = takeEye(c, c.rightDelta, main, "COL2");
    return EyeMetadataSet{std::move(main), std::move(left), std::move(right)};
}

}  // namespace qb::corrections
