// A preset's settings to codec tags, group by group.

#include "libs/corrections/PresetSettings.h"

#include <gtest/gtest.h>

namespace {

using namespace qb::corrections;
using qb::Array;
using qb::Dictionary;
using qb::Value;

// Each element is stored as a double, so numbers({1, 1}) holds 1.0 twice and not integers.
Value numbers(std::initializer_list<double> xs)
{
    Array a;
    for (double x : xs) a.emplace_back(x);
    return Value(std::move(a));
}

// Each row gives a settings dictionary and the complete set of tags it must produce. A group
// contributes only if its own apply flag is present and true, so rows that test a group's values
// have to set that flag as well.
TEST(PresetSettings, SettingsToTags)
{
    // Three triples in the order gain, gamma, lift: the first three numbers go to RGBG, the next
    // three to GAMT, the last three to RGBO. All nine differ, so a swapped triple or channel fails
    // the comparison.
    const Value nine = numbers({1.1, 1.2, 1.3, 0.9, 0.8, 0.7, 0.01, 0.02, 0.03});
    struct Case {
        const char* what;
        // Keyed by the preset's own names. Some of them, such as LookName and presetName, have no
        // tag and must leave no trace in the result.
        Dictionary settings;
        // Everything the settings may produce. An empty dictionary here means that the input must
        // be ignored, not that the row is unchecked.
        Dictionary tags;
    };
    // Some tags are computed rather than copied. In the vignette row VGNS is 1 - 0.25 = 0.75 and
    // VGNE is 0.75 + 0.5 = 1.25; without settings they are 1.0 and 1.3, and VGNG is left out. A
    // clip point of 0.8 is kept with HSAT 0, while 1.2 becomes 1.0 with HSAT 1. Bad input is
    // handled by group: a white balance component that is missing or not a number becomes 1.0, so
    // WBAL still has four entries, but a curve or framing value of the wrong kind yields no tag.
    const Case cases[] = {
        {"empty", {}, {}},
        {"curves", {{"applyCurves", true}, {"inputCurve", 12}, {"outputCurve", 1040}},
         {{"ECRV", 12}, {"DCRV", 1040}}},
        {"a group whose flag is false gives nothing",
         {{"applyCurves", false}, {"inputCurve", 12}, {"applyPrimaries", false}, {"exposure", 1.5}}, {}},
        {"a group without its flag gives nothing", {{"inputCurve", 12}, {"wbR", 1.2}}, {}},
        {"3D corrections, the eye swap as a number",
         {{"apply3DCorrections", true}, {"vertical", 0.1}, {"horizontal", 0.2}, {"skew", 0.3}, {"dzoom", 1.1},
          {"keystone", 0.4}, {"depthtilt", 0.5}, {"maskl", 0.6}, {"maskr", 0.7}, {"swapLR", true}},
         {{"VOFF", 0.1}, {"HOFF", 0.2}, {"ROFF", 0.3}, {"DZOM", 1.1}, {"KYST", 0.4}, {"TILT", 0.5}, {"MSKL", 0.6},
          {"MSKR", 0.7}, {"CSWP", 1}}},
        {"white balance: green twice", {{"applyWB", true}, {"wbR", 1.2}, {"wbG", 0.9}, {"wbB", 1.1}},
         {{"WBAL", numbers({1.2, 0.9, 0.9, 1.1})}}},
        {"white balance: a missing component is gain one", {{"applyWB", true}, {"wbR", 1.2}},
         {{"WBAL", numbers({1.2, 1.0, 1.0, 1.0})}}},
        {"white balance: a component of the wrong kind is gain one",
         {{"applyWB", true}, {"wbR", "red"}, {"wbB", 0.5}}, {{"WBAL", numbers({1.0, 1.0, 1.0, 0.5})}}},
        {"primaries split into gain, gamma and lift",
         {{"applyPrimaries", true}, {"exposure", 1.5}, {"contrast", 1.1}, {"saturation", 0.9}, {"primaries", nine}},
         {{"EXPS", 1.5}, {"CTRS", 1.1}, {"SATU", 0.9}, {"RGBG", numbers({1.1, 1.2, 1.3})},
          {"GAMT", numbers({0.9, 0.8, 0.7})}, {"RGBO", numbers({0.01, 0.02, 0.03})}}},
        {"primaries of 8 numbers set none of the three",
         {{"applyPrimaries", true}, {"exposure", 1.5}, {"primaries", numbers({1, 1, 1, 1, 1, 1, 1, 1})}},
         {{"EXPS", 1.5}}},
        {"primaries of 10 numbers set none of the three",
         {{"applyPrimaries", true}, {"primaries", numbers({1, 1, 1, 1, 1, 1, 1, 1, 1, 1})}}, {}},
        {"primaries that are not all numbers set none of the three",
         {{"applyPrimaries", true},
          {"primaries", Value(Array{1.0, 1.0, 1.0, 1.0, "x", 1.0, 1.0, 1.0, 1.0})}},
         {}},
        {"sharpening as the clip state writes it", {{"applyPrimaries", true}, {"sharpeness", 0.4}}, {{"BLSH", 0.4}}},
        {"sharpening as older presets write it", {{"applyPrimaries", true}, {"sharpen", 0.3}}, {{"BLSH", 0.3}}},
        {"both spellings: the clip state's wins",
         {{"applyPrimaries", true}, {"sharpeness", 0.4}, {"sharpen", 0.3}}, {{"BLSH", 0.4}}},
        {"clip point below one", {{"applyPrimaries", true}, {"satClipPoint", 0.8}}, {{"HPNT", 0.8}, {"HSAT", 0.0}}},
        {"clip point at or above one is off", {{"applyPrimaries", true}, {"satClipPoint", 1.2}},
         {{"HPNT", 1.0}, {"HSAT", 1.0}}},
        {"framing",
         {{"applyFraming", true}, {"offsetZ", 1.2}, {"offsetX", 0.1}, {"offsetY", 0.2}, {"offsetR", 3.0},
          {"offsetH", 1.1}, {"offsetD", 0.5}, {"offsetDC", 0.6}, {"offsetDW", 0.7}},
         {{"ZOOM", 1.2}, {"OFFX", 0.1}, {"OFFY", 0.2}, {"OFFR", 3.0}, {"OFFH", 1.1}, {"OFFD", 0.5}, {"OFFC", 0.6},
          {"OFFW", 0.7}}},
        {"vignette defaults", {{"applyVignette", true}}, {{"VGNS", 1.0}, {"VGNE", 1.3}}},
        {"vignette values", {{"applyVignette", true}, {"vignetteR", 0.25}, {"vignetteW", 0.5}, {"vignetteL", 0.75}},
         {{"VGNS", 0.75}, {"VGNE", 1.25}, {"VGNG", 0.75}}},
        {"look and colour matrix",
         {{"applyLooks", true}, {"lookCRC", 123456}, {"LookName", "Warm"}, {"applyColorMatrixSel", true},
          {"colorMatrixSel", 2}, {"presetName", "Mine"}},
         {{"LCRC", 123456}, {"BMTX", 2}}},
        {"values of the wrong kind are left out",
         {{"applyCurves", true}, {"inputCurve", "linear"}, {"applyFraming", true}, {"offsetZ", Array{}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares whole dictionaries, so a tag too many fails just as a missing or different one
        // does.
        EXPECT_EQ(Value(presetTags(c.settings)), Value(c.tags));
    }
}

}  // namespace
