// The paste filter window: how its boxes switch each other, that the boxes reach the filter,
// its two buttons, and copied settings that are not a property list.
#include "app/corrections/dialogs/specialCutPasteFilter.h"

#include "app/corrections/dialogs/DialogHooks.h"

#include "libs/common/ValuePlist.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace qb::corrections;
using Names = std::set<std::string>;

const Names kEyeSettings = {"orientation", "flips",        "zoom",      "horizontal", "vertical",
                            "floatingWindows", "whiteBalance", "primaries", "exposure", "contrast",
                            "saturation",  "lift",         "gamma",     "gain"};

Names checked(const specialCutPasteFilter& f)
{
    Names on;
    for (const char* name : specialCutPasteFilter::kBoxes)
        if (f.box(name)->isChecked()) on.insert(name);
    return on;
}

bool eyeSettingsEnabled(const specialCutPasteFilter& f, bool enabled)
{
    for (const auto& name : kEyeSettings)
        if (f.box(name)->isEnabled() != enabled) return false;
    return true;
}

Names allBut(const Names& off)
{
    Names on;
    for (const char* name : specialCutPasteFilter::kBoxes)
        if (!off.count(name)) on.insert(name);
    return on;
}

TEST(PasteFilterWindow, BoxesSwitchTheirGroups)
{
    specialCutPasteFilter filter("Paste");
    EXPECT_EQ(filter.windowTitle(), "Paste Filter");
    EXPECT_EQ(filter.actionButton()->text(), "Paste");
    EXPECT_EQ(checked(filter), allBut({}));

    // Primaries and orientation switch the boxes below them and leave them enabled.
    filter.box("primaries")->click();
    EXPECT_EQ(checked(filter), allBut({"primaries", "exposure", "contrast", "saturation", "lift", "gamma", "gain"}));
    EXPECT_TRUE(eyeSettingsEnabled(filter, true));
    filter.box("orientation")->click();
    filter.box("orientation")->click();
    filter.box("primaries")->click();
    EXPECT_EQ(checked(filter), allBut({}));

    // One eye box off while another is on: eye view stays on, the group enabled.
    filter.box("rightDelta")->click();
    EXPECT_TRUE(filter.box("eyeView")->isChecked());
    EXPECT_TRUE(eyeSettingsEnabled(filter, true));
    filter.box("leftDelta")->click();
    filter.box("bothEyes")->click();
    EXPECT_FALSE(filter.box("eyeView")->isChecked());
    EXPECT_TRUE(eyeSettingsEnabled(filter, false));
    // One back on: eye view and the group come back.
    filter.box("leftDelta")->click();
    EXPECT_TRUE(filter.box("eyeView")->isChecked());
    EXPECT_TRUE(eyeSettingsEnabled(filter, true));

    // Eye view switches the three eye boxes and the group's enabling together.
    filter.box("eyeView")->click();
    EXPECT_EQ(checked(filter), allBut({"eyeView", "bothEyes", "leftDelta", "rightDelta"}));
    EXPECT_TRUE(eyeSettingsEnabled(filter, false));
    // Set all and reset all switch states only.
    filter.setAllPressed();
    EXPECT_EQ(checked(filter), allBut({}));
    EXPECT_TRUE(eyeSettingsEnabled(filter, false));
    filter.resetAllPressed();
    EXPECT_TRUE(checked(filter).empty());
}

TEST(PasteFilterWindow, TheBoxesDecideWhatPasses)
{
    qb::Dictionary left = {{"EXPS", qb::Value(1.2)}, {"HOFF", qb::Value(0.1)}};
    qb::Dictionary main = {{"ECRV", qb::Value(1)}, {"CCRV", qb::Value(2)}, {"EXPS", qb::Value(1.5)},
                           {"CTLp", qb::Value(qb::Array{})}, {"COL1", qb::Value(left)},
                           {"COL2", qb::Value(left)}};
    const EyeMetadataSet copied{main, std::nullopt, std::nullopt};

    specialCutPasteFilter filter("Paste");
    filter.resetAllPressed();
    EyeMetadataSet none = filter.filterMetadata(copied);
    EXPECT_EQ(none.mainEye, (qb::Dictionary{{"ECRV", qb::Value(1)}}));
    EXPECT_EQ(none.leftEye, qb::Dictionary{});

    // Eye view on, both eyes off, the left eye on, exposure off.
    filter.box("leftDelta")->click();
    filter.box("orientation")->click();
    filter.box("whiteBalance")->click();
    filter.box("contrast")->click();
    filter.box("horizontal")->setChecked(true);
    filter.box("workspaceCurves")->setChecked(true);
    const EyeMetadataSet pasted = filter.filterMetadata(copied);
    EXPECT_EQ(filter.choices().eyeView, true);
    EXPECT_EQ(pasted.leftEye, (qb::Dictionary{{"HOFF", qb::Value(0.1)}}));
    EXPECT_EQ(pasted.mainEye, (qb::Dictionary{{"ECRV", qb::Value(1)},
                                              {"CCRV", qb::Value(2)},
                                              {"COL1", qb::Value(qb::Dictionary{{"HOFF", qb::Value(0.1)}})}}));
    EXPECT_EQ(pasted.rightEye, qb::Dictionary{});

    // As it comes off the clipboard: property-list data, or something else.
    const std::string plist = *qb::valueToPlist(copied.toValue(), qb::PlistFormat::Binary);
    std::string error;
    const auto fromClipboard =
        filter.filterPasted(std::span(reinterpret_cast<const std::uint8_t*>(plist.data()), plist.size()), error);
    ASSERT_TRUE(fromClipboard) << error;
    EXPECT_EQ(*fromClipboard, pasted);
    int told = 0;
    dialogHooks().tellUser = [&](QWidget*, const QString&) { ++told; };
    const std::string array = *qb::valueToPlist(qb::Value(qb::Array{qb::Value(1)}));
    for (const std::string& bad : {std::string("plain text"), array, std::string()}) {
        error.clear();
        EXPECT_FALSE(filter.filterPasted(std::span(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()), error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(told, 3);
    resetDialogHooks();
}

TEST(PasteFilterWindow, ButtonsTellTheOwner)
{
    specialCutPasteFilter filter("Paste");
    QSignalSpy action(&filter, &specialCutPasteFilter::specialActionPressed);
    QSignalSpy cancel(&filter, &specialCutPasteFilter::specialCancelPressed);
    filter.actionButton()->click();
    filter.cancelButton()->click();
    filter.cancelButton()->click();
    ASSERT_EQ(action.count(), 1);
    EXPECT_EQ(cancel.count(), 2);
    EXPECT_EQ(action.first().first().value<specialCutPasteFilter*>(), &filter);
}

}  // namespace
