// The paste filter: which tags of a copied clip pass for each choice of groups.

#include "libs/corrections/PasteFilter.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using namespace qb::corrections;
using Keys = std::set<std::string>;

// Tags that stay in the main set only while both the eye view and the both-eyes box are on. The
// cases with either one off subtract this whole set.
const Keys kEyeTags = {"CHFP", "DZOM", "HOFF", "VOFF", "ROFF", "KYST", "MSKL", "MSKR",
                       "WBAL", "EXPS", "CTRS", "SATU", "RGBO", "GAMT", "RGBG"};
// Tags no box governs.
const Keys kFree = {"ECRV", "DCRV", "BLSH", "BMTX", "COLM"};
// Tags outside the eye view group that still depend on some box. CCRV follows the workspace curves
// alone; switching off framing, look, debayer and local overlays together removes the other
// fifteen.
const Keys kGrouped = {"CCRV", "LCRC", "LOOK", "DEMO", "MASK", "ZOOM", "OFFX", "OFFY", "OFFR", "OFFH",
                       "OFFC", "OFFD", "VGNS", "VGNE", "VGNG", "DSPm"};
// An eye's own tags: three from kEyeTags plus BLSH from kFree, so a case can show that BLSH stays
// in an eye when its neighbours are filtered out.
const Keys kEyeDelta = {"EXPS", "WBAL", "HOFF", "BLSH"};

qb::Dictionary dictOf(const Keys& keys)
{
    qb::Dictionary d;
    for (const auto& k : keys) d.emplace(k, qb::Value(1.5));
    return d;
}

// A missing dictionary and an empty one both give the empty set, so a caller that cares about the
// difference has to test the optional itself.
Keys keysOf(const std::optional<qb::Dictionary>& d)
{
    Keys k;
    if (d)
        for (const auto& [key, v] : *d) k.insert(key);
    return k;
}

// Takes the left set by value, so the shared constants stay as they are. With operator- it chains
// from left to right: all - X + Y removes X first and then adds Y.
Keys operator+(Keys a, const Keys& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

Keys operator-(Keys a, const Keys& b)
{
    for (const auto& k : b) a.erase(k);
    return a;
}

// Builds the input for the filter. CTLp is in no expected set, so every case also checks that it
// is dropped. COL2 lacks HOFF, which lets the checks tell the right eye from the left.
EyeMetadataSet copiedClip(bool withEyes = true)
{
    auto main = dictOf(kEyeTags + kFree + kGrouped + Keys{"CTLp"});
    if (withEyes) {
        main.emplace("COL1", qb::Value(dictOf(kEyeDelta)));
        main.emplace("COL2", qb::Value(dictOf(kEyeDelta - Keys{"HOFF"})));
    }
    // The two separate eye dictionaries stay unset, so the filter can find the eyes only inside
    // COL1 and COL2 of the main set.
    return EyeMetadataSet{main, std::nullopt, std::nullopt};
}

TEST(PasteFilter, TagsPassByGroup)
{
    const Keys all = kEyeTags + kFree + kGrouped;
    struct Case {
        const char* what;
        std::function<void(PasteFilterChoices&)> choose;
        bool withEyes;
        Keys main, left, right;
    };
    // Each row changes the default choices, under which everything but CTLp passes. With white
    // balance and exposure off, the left eye goes from EXPS, WBAL, HOFF, BLSH to HOFF, BLSH, and
    // the right eye, which had no HOFF, to BLSH.
    const Case cases[] = {
        {"everything", [](auto&) {}, true, all + Keys{"COL1", "COL2"}, kEyeDelta, kEyeDelta - Keys{"HOFF"}},
        {"nothing", [](auto& c) { c = PasteFilterChoices::none(); }, true, kFree, {}, {}},
        {"left eye only",
         [](auto& c) {
             c.bothEyes = false;
             c.rightDelta = false;
         },
         true, all - kEyeTags + Keys{"COL1"}, kEyeDelta, {}},
        {"eye view off drops the eyes whatever their boxes", [](auto& c) { c.eyeView = false; }, true, all - kEyeTags,
         {}, {}},
        {"white balance and exposure off, in every eye",
         [](auto& c) {
             c.whiteBalance = false;
             c.exposure = false;
         },
         true, all - Keys{"WBAL", "EXPS"} + Keys{"COL1", "COL2"}, Keys{"HOFF", "BLSH"}, Keys{"BLSH"}},
        {"vertical takes rotation and keystone", [](auto& c) { c.vertical = false; }, true,
         all - Keys{"VOFF", "ROFF", "KYST"} + Keys{"COL1", "COL2"}, kEyeDelta, kEyeDelta - Keys{"HOFF"}},
        {"workspace curves off keeps the encode and decode curves", [](auto& c) { c.workspaceCurves = false; },
         false, all - Keys{"CCRV"}, {}, {}},
        {"framing, look, debayer and overlays off",
         [](auto& c) {
             c.framing = c.look = c.debayer = c.localOverlays = false;
         },
         false, kEyeTags + kFree + Keys{"CCRV"}, {}, {}},
        {"no eyes in the copy, eye boxes on", [](auto&) {}, false, all, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PasteFilterChoices choices;
        c.choose(choices);
        const auto input = copiedClip(c.withEyes);
        const auto out = filterMetadata(choices, input);
        EXPECT_EQ(keysOf(out.mainEye), c.main);
        // Both eyes must be present even where no tags are expected in them; keysOf would hide a
        // missing one. The check is fatal because leftEye is dereferenced below.
        ASSERT_TRUE(out.leftEye && out.rightEye);
        EXPECT_EQ(keysOf(out.leftEye), c.left);
        EXPECT_EQ(keysOf(out.rightEye), c.right);
        // The left eye answered is the one stored back in the main set.
        if (auto col1 = out.mainEye->find("COL1"); col1 != out.mainEye->end()) {
            EXPECT_EQ(col1->second, qb::Value(*out.leftEye));
        }
        EXPECT_EQ(input, copiedClip(c.withEyes)) << "the copy is not changed";
    }
}

TEST(PasteFilter, EmptyOrMissingMainGivesOnlyAnEmptyMain)
{
    // One input has no main set, the other an empty main set beside a filled left eye. That eye
    // must not come through, and the eyes come back unset here, not empty as in the cases above.
    for (const auto& in : {EyeMetadataSet{}, EyeMetadataSet{qb::Dictionary{}, dictOf(kEyeDelta), std::nullopt}}) {
        const auto out = filterMetadata(PasteFilterChoices{}, in);
        EXPECT_EQ(out, (EyeMetadataSet{qb::Dictionary{}, std::nullopt, std::nullopt}));
    }
}

}  // namespace
