// The panel base: the factory and its forms, the kept expanded state, heights, narrowing of
// slider rows, tags, title colours, the binder and the stepper.
#include "PanelTestSupport.h"

#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/corrections/panels/FLStepper.h"
#include "app/corrections/panels/PanelForms.h"
#include "app/corrections/panels/StoryboardEntryPanels.h"
#include "app/corrections/panels/StudioNleFontExpandableFraming.h"
#include "app/corrections/panels/expandableTemplateRestriction.h"
#include "app/uikit/ZQSGradientWindow.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QApplication>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextCharFormat>
#include <QTest>
#include <QToolButton>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace qb::panels {
namespace {

using test::RecordingContent;
using test::RecordingOwner;

// The factory answers null both for an unknown form name and for a form whose builder returns
// false, so its callers have to check the result.
TEST(PanelFactory, MakesPanelsOfKnownFormsOnly)
{
    EXPECT_EQ(expandablePanel::expandablePanelWithNib<expandableWB>(QStringLiteral("NoSuchForm"), true, 0), nullptr);
    auto wb = expandablePanel::expandablePanelWithNib<expandableWB>(QStringLiteral("StudioWBExpandable"), true, 3);
    ASSERT_NE(wb, nullptr);
    EXPECT_EQ(wb->nibName(), QStringLiteral("StudioWBExpandable"));
    // The last factory argument is kept as given.
    EXPECT_EQ(wb->applicationType(), 3);
    // Finding an outlet shows that the form's builder has run and registered its controls.
    EXPECT_NE(wb->outlet<QSlider>("_kelvinSlider"), nullptr);

    // A form of the caller's: a builder that fails makes no panel.
    expandablePanel::registerForm(QStringLiteral("FailingForm"), [](expandablePanel&) { return false; });
    EXPECT_EQ(expandablePanel::expandablePanelWithNib(QStringLiteral("FailingForm"), true, 0), nullptr);
}

// The expanded state lives in QSettings under the bare form name, as the text "YES" or "NO". It is
// therefore shared by all panels of one form, and a missing entry reads as collapsed.
TEST(PanelBase, ExpandedStateIsKeptUnderTheFormName)
{
    const QString nib = QStringLiteral("StudioPrimariesExpandable");
    // Settings can outlast a run, so a value left by an earlier one is removed before the default
    // is checked.
    QSettings().remove(nib);
    auto first = expandablePanel::expandablePanelWithNib<expandablePrimaries>(nib, true, 0);
    EXPECT_FALSE(first->expanded());

    // Without an owner the disclosure button changes nothing stored.
    first->showDetailButton()->click();
    EXPECT_FALSE(QSettings().contains(nib));

    RecordingOwner owner;
    first->setDelegate(&owner);
    first->showDetailButton()->click();  // now collapsed again
    EXPECT_EQ(QSettings().value(nib).toString(), QStringLiteral("NO"));
    first->showDetailButton()->click();
    EXPECT_EQ(QSettings().value(nib).toString(), QStringLiteral("YES"));
    // Three clicks were made, but the first had no owner to tell.
    EXPECT_EQ(owner.showHideChanges, 2);

    // A new panel of the same form takes up the stored state as it is made.
    EXPECT_TRUE(expandablePanel::expandablePanelWithNib<expandablePrimaries>(nib, true, 0)->expanded());
    // Setting the state from code stores it just as a click does.
    first->setExpanded(false);
    EXPECT_EQ(QSettings().value(nib).toString(), QStringLiteral("NO"));
    EXPECT_FALSE(expandablePanel::expandablePanelWithNib<expandablePrimaries>(nib, true, 0)->expanded());
}

TEST(PanelBase, TheSectionNameOpensTheSectionAndOnlyItsBoxSwitchesItOff)
{
    const QString nib = QStringLiteral("StudioWBExpandable");
    // Stored before the panel is made, because the state is read at that point; the test needs a
    // collapsed section to open.
    QSettings().setValue(nib, QStringLiteral("NO"));
    auto panel = expandablePanel::expandablePanelWithNib<expandableWB>(nib, true, 0);
    RecordingOwner owner;
    RecordingContent content;
    // The box follows this key, so the panel starts with its correction switched on.
    content.values["enableWB"] = Value(true);
    panel->setDelegate(&owner);
    panel->setContent(&content);
    panel->show();
    QCheckBox* box = panel->sectionEnableButton();
    // Fatal, since the clicks below toggle and mean nothing from another starting state.
    ASSERT_TRUE(box->isChecked());
    ASSERT_FALSE(panel->expanded());

    // The name: the section opens, and closes again, the correction stays on.
    const QPoint name(box->fontMetrics().horizontalAdvance(box->text()) / 2 + 24, box->height() / 2);
    // The point lies half the text's width plus 24 pixels from the left edge, on the words and
    // clear of the indicator.
    QTest::mouseClick(box, Qt::LeftButton, {}, name);
    EXPECT_TRUE(panel->expanded());
    EXPECT_EQ(owner.showHideChanges, 1);
    EXPECT_EQ(QSettings().value(nib).toString(), QStringLiteral("YES"));
    QTest::mouseClick(box, Qt::LeftButton, {}, name);
    EXPECT_FALSE(panel->expanded());
    EXPECT_TRUE(box->isChecked());
    // Two clicks on the name have opened and closed the section without a single write to the
    // clip.
    EXPECT_TRUE(content.sent.empty());

    // The box: the correction goes off, the section stays as it was.
    QStyleOptionButton option;
    option.initFrom(box);
    // The style is asked where it draws the indicator, so the click lands on it whatever style is
    // in use. The option needs initFrom() first, because the rectangle is worked out from the
    // widget's geometry.
    const QPoint indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(panel->expanded());
    ASSERT_EQ(content.sent.size(), 1u);
    EXPECT_EQ(content.sent.front().first, "enableWB");
    EXPECT_EQ(content.sent.front().second.toDouble().value_or(-1), 0.0);
}

// Every label, check box and value field of `panel` that cuts its text, by name, with the width
// the text needs and the width it has.
std::vector<std::string> cutTexts(const expandablePanel& panel)
{
    std::vector<std::string> cut;
    // Text that needs exactly the width it has still fits. An entry reads like: _name "Tint" 30 >
    // 26.
    const auto check = [&cut](const QWidget* w, const QString& text, int needs, int has) {
        if (needs > has)
            cut.push_back(w->objectName().toStdString() + " \"" + text.toStdString() + "\" " + std::to_string(needs) +
                          " > " + std::to_string(has));
    };
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        const StyledText styled = styledText(label);
        // Blank labels draw nothing that could be cut, and a wrapping label continues on the next
        // line, so its width says nothing.
        if (styled.text.trimmed().isEmpty() || label->wordWrap()) continue;
        // A run without a face of its own is drawn in the label's.
        const QTextCharFormat format = styled.runs.isEmpty() ? QTextCharFormat() : styled.formatAt(0);
        // The format at the first character stands for the whole text, so a label that mixes faces
        // is measured in its first one.
        const QFont font = format.hasProperty(QTextFormat::FontFamilies) ? format.font() : label->font();
        // contentsRect() leaves out the label's frame and margins, where no text is drawn.
        check(label, styled.text, QFontMetrics(font).horizontalAdvance(styled.text), label->contentsRect().width());
    }
    for (const QCheckBox* box : panel.findChildren<QCheckBox*>()) {
        if (box->text().isEmpty()) continue;
        // The text starts after the indicator and a gap, so both count towards the width: with 16
        // and 6 pixels, a text of 80 needs 102.
        const int box_ = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                         box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        check(box, box->text(), box->fontMetrics().horizontalAdvance(box->text()) + box_, box->width());
    }
    for (const QLineEdit* field : panel.findChildren<QLineEdit*>()) {
        // findChildren() goes through all levels and also finds the line edit inside each spin
        // box; those are no value fields of the form and are passed over.
        if (qobject_cast<const QAbstractSpinBox*>(field->parentWidget()) || field->text().isEmpty()) continue;
        // The frame and the field's own margins on both sides.
        check(field, field->text(), field->fontMetrics().horizontalAdvance(field->text()) + 8, field->width());
    }
    return cut;
}

// Makes one panel, fills it from content and returns its cut texts. A panel that cannot be made
// comes back as an entry too, so the caller's check for an empty list reports it instead of
// passing.
template <class Panel>
std::vector<std::string> cutTextsOf(const char* nib, RecordingContent& content)
{
    // The false asks for the layout that leaves room for a scroller, the tighter one for the rows.
    auto panel = expandablePanel::expandablePanelWithNib<Panel>(QString::fromLatin1(nib), false, 0);
    if (!panel) return {std::string("no panel ") + nib};
    panel->setContent(&content);
    // Called for its effect: view() narrows rows that overflow, and the texts have to be measured
    // after that.
    panel->view();
    return cutTexts(*panel);
}

TEST(PanelForms, NoLabelOrValueIsCutInTheApplicationsFace)
{
    // The program's face for every control without a style of its own.
    const QFont before = QApplication::font();
    // Set before any panel is made, so that the controls are built and measured in this face.
    QApplication::setFont(studioFont(QStringLiteral("PFDinTextPro-Regular"), 12));
    RecordingContent content;
    // Values as wide as they get.
    for (const char* key : {"horizontal3D", "vertical3D", "rotation3D", "tint", "contrast", "exposure", "saturation",
                            "sharpness", "_opacityFadeInDurationSeconds", "_opacityFadeOutDurationSeconds",
                            "_gainFadeInDurationSeconds", "_gainFadeOutDurationSeconds", "_opacity",
                            "_kerningInPixels", "_baselineOffset", "_parallax", "_pixelWidthOutline",
                            "saturationClip"})
        content.values[key] = Value(-0.8888);
    // Keys on other scales get wide values of their own. As a percentage, -8.88 is -888, and a
    // gain of 0.0001 is -40 dB.
    content.values["kelvin"] = Value(15000.0);
    content.values["_speedMultiplier"] = Value(-8.88);
    content.values["_normalizedMasterGain"] = Value(0.0001);
    // The lists are filled here, while the face is still set; each panel is gone again once its
    // texts are collected.
    const std::pair<const char*, std::vector<std::string>> panels[] = {
        {"video", cutTextsOf<expandableVideo>("StudioVideoExpandable", content)},
        {"audio", cutTextsOf<expandableAudio>("audioExpandable", content)},
        {"3D", cutTextsOf<expandable3DCorrections>("studio3DExpandable", content)},
        {"white balance", cutTextsOf<expandableWB>("StudioWBExpandable", content)},
        {"primaries", cutTextsOf<expandablePrimaries>("StudioPrimariesExpandable", content)},
        {"framing", cutTextsOf<expandableFraming>("StudioFramingExpandable", content)},
        {"workspace", cutTextsOf<expandableWorkspace>("workspaceExpandable", content)},
        {"title", cutTextsOf<StudioNleFontExpandableFraming>("StudioNleFontExpandableFraming", content)},
    };
    // The font belongs to the whole application, so it is put back before the results are judged
    // and later tests do not inherit it.
    QApplication::setFont(before);
    for (const auto& [name, cut] : panels) {
        // Joined into one message, so a single failure names all the cut texts of a panel.
        std::string all;
        for (const auto& c : cut) all += c + "; ";
        EXPECT_TRUE(cut.empty()) << name << ": " << all;
    }
}

// Three heights are possible: 1 when the owner does not allow the panel and the clip is not 3D, 19
// when the panel is available but collapsed, and the full box when it is expanded. A 3D clip
// brings the panel out even against the owner.
TEST(PanelBase, HeightFollowsOwnerExpansionAnd3D)
{
    auto panel = expandablePanel::expandablePanelWithNib<expandable3DCorrections>(QStringLiteral("studio3DExpandable"), true, 0);
    const double box = panel->panel()->height();
    // Without a box taller than the collapsed height, the rows below could not tell the two states
    // apart.
    ASSERT_GT(box, 19.0);
    RecordingOwner owner;
    RecordingContent content;
    panel->setDelegate(&owner);
    panel->setContent(&content);

    // An empty is3D stands for a clip that lacks the key, which gives the same height as one that
    // says false.
    struct Case {
        bool allowed;
        std::optional<bool> is3D;
        bool expanded;
        double height;
    } cases[] = {
        {false, std::nullopt, true, 1.0}, {false, false, true, 1.0}, {false, true, true, box},
        {false, true, false, 19.0},       {true, std::nullopt, false, 19.0}, {true, false, true, box},
    };
    for (const auto& c : cases) {
        owner.allowPanels = c.allowed;
        // The rows share one content, so the key from the row before has to go, or an empty is3D
        // would never be tested.
        content.values.erase("clipIs3D");
        if (c.is3D) content.values["clipIs3D"] = Value(*c.is3D);
        panel->setExpanded(c.expanded);
        EXPECT_EQ(panel->panelHeight(), c.height) << c.allowed << " " << c.is3D.value_or(false) << " " << c.expanded;
    }
}

TEST(PanelBase, SliderRowsNarrowOnceWhenTheyOverflow)
{
    auto wb = expandablePanel::expandablePanelWithNib<expandableWB>(QStringLiteral("StudioWBExpandable"), true, 0);
    auto* slider = wb->outlet<QWidget>("_tintSlider");
    auto* text = wb->outlet<QWidget>("_tintText");
    auto* stepper = wb->outlet<QWidget>("_kelvinStepper");
    // The geometry as built is the reference for both halves of the test: first nothing may move,
    // then everything by the same amount.
    const QRect s0 = slider->geometry(), t0 = text->geometry(), st0 = stepper->geometry();

    // Overlay scrollers: a direct narrowing does nothing, and a view that fits is left alone.
    wb->squeezeControls(slider, text, stepper, 10);
    wb->view();
    EXPECT_EQ(slider->geometry(), s0);
    EXPECT_EQ(stepper->geometry(), st0);

    // A view narrower than the rows: every row gives up the overflow, once.
    const int overflow = st0.right() + 1 - (kFormWidth - 15);
    // QRect::right() is x + width - 1, hence the added 1 for the true edge. A stepper ending 5
    // pixels short of kFormWidth would overflow this view by 10. With no overflow the checks below
    // would prove nothing.
    ASSERT_GT(overflow, 0);
    wb->resize(kFormWidth - 15, wb->height());
    wb->view();
    // The factory was given true; the overflow has overruled it.
    EXPECT_FALSE(wb->useLionScroller());
    // The slider keeps its left edge and gives up width, while the field and the stepper move left
    // by the same amount, so the row stays joined.
    EXPECT_EQ(slider->width(), s0.width() - overflow);
    EXPECT_EQ(slider->x(), s0.x());
    EXPECT_EQ(text->x(), t0.x() - overflow);
    EXPECT_EQ(stepper->x(), st0.x() - overflow);
    // A second call must find the rows already narrowed; taking the overflow off again would
    // shrink them with every visit.
    wb->view();
    EXPECT_EQ(slider->width(), s0.width() - overflow);
    EXPECT_EQ(stepper->x(), st0.x() - overflow);
}

TEST(PanelBase, TagsAndUnhandledGroups)
{
    // The group counts in steps of 1024 with the index added: 3 * 1024 + 14 = 3086.
    EXPECT_EQ(makeTag(3, 14), 3086);
    EXPECT_EQ(tagGroup(3086), 3);
    EXPECT_EQ(tagIndex(3086), 14);
    // 1023 is the highest index a tag can hold; one more would carry into the group.
    EXPECT_EQ(tagIndex(makeTag(4, 1023)), 1023);

    // Another group's tag passes through the panel classes to the base, which only logs it.
    auto panel = expandablePanel::expandablePanelWithNib<expandable3DCorrections>(QStringLiteral("studio3DExpandable"), true, 0);
    RecordingContent content;
    RecordingOwner owner;
    panel->setContent(&content);
    panel->setDelegate(&owner);
    test::press(*panel, makeTag(1, 0));
    test::press(*panel, makeTag(3, 6));
    EXPECT_TRUE(content.sent.empty());
    // The owner is not told of the press either.
    EXPECT_TRUE(owner.pressedTags.empty());
}

TEST(PanelBase, ButtonColourKeepsTheTitleFormat)
{
    QPushButton empty;
    // Without a title there are no characters to colour, and the button must not gain a run
    // because of it.
    expandablePanel::setButtonColor(&empty, Qt::red);
    EXPECT_TRUE(styledText(&empty).runs.isEmpty());

    QPushButton button(QStringLiteral("Reset"));
    ZVQSTextFieldUtilities::setButtonTextColor(&button, Qt::white, Qt::white, studioFont(QStringLiteral("PFDinTextPro-Medium"), 11));
    // Taken before the colour changes, to compare with afterwards.
    const QFont font = styledText(&button).formatAt(0).font();
    expandablePanel::setButtonColor(&button, grey06());
    const auto styled = styledText(&button);
    EXPECT_EQ(styled.text, QStringLiteral("Reset"));
    EXPECT_EQ(styled.formatAt(0).foreground().color(), grey06());
    // Position 4 is the last letter of "Reset"; together with position 0 it shows that the colour
    // covers the title from end to end.
    EXPECT_EQ(styled.formatAt(4).foreground().color(), grey06());
    EXPECT_EQ(styled.formatAt(0).font().family(), font.family());
}

TEST(PanelBinder, FollowsOnlyTheContentInHand)
{
    auto audio = expandablePanel::expandablePanelWithNib<expandableAudio>(QStringLiteral("audioExpandable"), true, 0);
    auto* text = audio->outlet<QLineEdit>("_fadeInText");
    auto* slider = audio->outlet<QSlider>("_fadeInSlider");
    // On the heap, so that it can be destroyed halfway through while the panel lives on.
    auto first = std::make_unique<RecordingContent>();
    RecordingContent second;
    first->values["_gainFadeInDurationSeconds"] = Value(2.5);
    second.values["_gainFadeInDurationSeconds"] = Value(1.25);

    audio->setContent(first.get());
    EXPECT_EQ(text->text(), QStringLiteral("2.50"));
    audio->setContent(&second);
    EXPECT_EQ(text->text(), QStringLiteral("1.25"));

    // The old item changing (or going) no longer reaches the panel.
    const int reads = second.reads;
    first->changeElsewhere("_gainFadeInDurationSeconds", Value(7.0));
    // The text alone would not show a needless reload, since reading second again gives the same
    // 1.25; the count of reads does.
    EXPECT_EQ(second.reads, reads);
    EXPECT_EQ(text->text(), QStringLiteral("1.25"));
    // The old content goes while the panel still exists. The change to second that follows shows
    // that the panel has kept its link to the item in hand.
    first.reset();
    second.changeElsewhere("_gainFadeInDurationSeconds", Value(3.0));
    EXPECT_EQ(text->text(), QStringLiteral("3.00"));
    // The fade slider counts in thousandths of a second, so 3.0 stands at 3000.
    EXPECT_EQ(slider->value(), 3000);

    // The user's edits go to the item in hand only.
    slider->setValue(4000);
    ASSERT_FALSE(second.sent.empty());
    EXPECT_EQ(second.sent.back().first, "_gainFadeInDurationSeconds");
    EXPECT_DOUBLE_EQ(*second.sent.back().second.toDouble(), 4.0);
    EXPECT_EQ(text->text(), QStringLiteral("4.00"));

    // No content: the controls keep still and nothing is written.
    audio->setContent(nullptr);
    const auto sent = second.sent.size();
    // second is still alive and recording, so a write by a panel that had not let go of it would
    // show up.
    slider->setValue(1000);
    EXPECT_EQ(second.sent.size(), sent);
}

TEST(PanelBinder, TransformersAndFieldLimits)
{
    auto audio = expandablePanel::expandablePanelWithNib<expandableAudio>(QStringLiteral("audioExpandable"), true, 0);
    RecordingContent content;
    content.values["_normalizedMasterGain"] = Value(10.0);
    audio->setContent(&content);
    auto* gain = audio->outlet<QSlider>("_audioGainSlider");
    auto* gainText = audio->outlet<QLineEdit>("_audioGainText");
    EXPECT_EQ(gain->value(), 100);  // 10 dB, in tenths
    EXPECT_EQ(gainText->text(), QStringLiteral("10.0"));
    // -30 tenths are -3 dB, and 10 to the power of -0.3 is about 0.5012. The same rule turns the
    // gain of 10 above into 10 dB.
    gain->setValue(-30);
    EXPECT_NEAR(*content.values["_normalizedMasterGain"].toDouble(), 0.5012, 1e-4);

    // The fade fields take numbers inside the fade slider's range only.
    auto* fade = audio->outlet<QLineEdit>("_fadeOutText");
    content.values["_gainFadeOutDurationSeconds"] = Value(1.0);
    // The value above was put straight into the map, which announces nothing, so the panel has to
    // be told to read it.
    audio->viewController()->reload();
    // One number above the range, one below it, and two texts that are no numbers. Each time
    // nothing is sent and the field returns to the stored 1.00.
    for (const char* refused : {"11", "-1", "abc", ""}) {
        // Emptied on each pass, or the gain sent earlier would still be in the record.
        content.sent.clear();
        fade->setText(QString::fromLatin1(refused));
        emit fade->editingFinished();
        EXPECT_TRUE(content.sent.empty()) << refused;
        EXPECT_EQ(fade->text(), QStringLiteral("1.00")) << refused;
    }
    fade->setText(QStringLiteral("9.5"));
    emit fade->editingFinished();
    EXPECT_DOUBLE_EQ(*content.values["_gainFadeOutDurationSeconds"].toDouble(), 9.5);
}

TEST(PanelBinder, KeyedContentAnswersItsTableThenItsFallback)
{
    double gain = 1;
    // The std::less<> comparison lets find() and contains() take a string_view without building a
    // string first.
    std::map<std::string, Value, std::less<>> state{{"kelvin", Value(5600.0)}};
    KeyedContent c;
    c.add("_normalizedMasterGain", {[&] { return std::optional<Value>(Value(gain)); },
                                    [&](const Value& v) {
                                        const auto d = v.toDouble();
                                        // A setter that returns false has refused the value; the
                                        // caller of setValue() then gets wrongKind, as with "loud"
                                        // below.
                                        if (!d) return false;
                                        gain = *d;
                                        return true;
                                    }});
    // The empty setter makes the key read-only. Writing to it answers unknownKey, the same status
    // as for a key that does not exist.
    c.add("_rampedSpeedNodeCount", {[] { return std::optional<Value>(Value(2)); }, {}});
    c.setFallback(
        [&](std::string_view k) -> std::optional<Value> {
            const auto it = state.find(k);
            return it == state.end() ? std::nullopt : std::optional<Value>(it->second);
        },
        [&](const Value& v, std::string_view k) {
            // Checked first because operator[] would add the missing key instead of refusing it.
            if (!state.contains(k)) return KeyStatus::unknownKey;
            state[std::string(k)] = v;
            return KeyStatus::ok;
        });
    QStringList changed;
    QObject::connect(&c, &PanelContent::valueChanged, [&](const QString& k) { changed << k; });

    EXPECT_EQ(c.setValue(Value(0.5), "_normalizedMasterGain"), KeyStatus::ok);
    EXPECT_EQ(gain, 0.5);
    EXPECT_EQ(c.setValue(Value("loud"), "_normalizedMasterGain"), KeyStatus::wrongKind);
    EXPECT_EQ(c.setValue(Value(3), "_rampedSpeedNodeCount"), KeyStatus::unknownKey);
    EXPECT_EQ(c.setValue(Value(3200.0), "kelvin"), KeyStatus::ok);
    EXPECT_EQ(c.setValue(Value(1), "noSuchKey"), KeyStatus::unknownKey);
    EXPECT_EQ(*c.valueForKey("kelvin")->toDouble(), 3200.0);
    EXPECT_FALSE(c.valueForKey("noSuchKey"));
    // Of five writes, the two that succeeded are announced, one through the table and one through
    // the fallback; the three refused ones stay silent.
    EXPECT_EQ(changed, (QStringList{QStringLiteral("_normalizedMasterGain"), QStringLiteral("kelvin")}));
}

TEST(FLStepper, ZeroIncrementAndShiftSteps)
{
    FLStepper stepper;
    stepper.setRange(-10, 10);
    stepper.setSingleStep(0);
    stepper.stepBy(1);
    // A step of zero would never move the value, so it is replaced by 0.0001, and the replacement
    // stays as the step. The stepper must also keep four decimals or more: with the two a
    // QDoubleSpinBox starts with, this would round to 0.
    EXPECT_DOUBLE_EQ(stepper.value(), 0.0001);
    EXPECT_DOUBLE_EQ(stepper.singleStep(), 0.0001);

    stepper.setSingleStep(0.5);
    stepper.setValue(0);
    // Shift makes the step ten times as large for this key press only: 0.5 becomes 5. The plain
    // press afterwards adds 0.5 again.
    QTest::keyClick(&stepper, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(stepper.value(), 5.0);
    EXPECT_DOUBLE_EQ(stepper.singleStep(), 0.5);
    QTest::keyClick(&stepper, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(stepper.value(), 5.5);
}

TEST(RestrictionPanel, ColoursAndEnablesItsControls)
{
    auto panel = expandablePanel::expandablePanelWithNib<expandableTemplateRestriction>(
        QStringLiteral("templateRestrictionExpandable"), true, 0);
    ASSERT_NE(panel, nullptr);
    auto* matrix = panel->outlet<QButtonGroup>("_templateRestriction");
    ASSERT_NE(matrix, nullptr);
    // With no buttons the loop below would pass without checking anything.
    ASSERT_FALSE(matrix->buttons().isEmpty());
    for (auto* cell : matrix->buttons()) {
        EXPECT_EQ(styledText(cell).formatAt(0).foreground().color(), grey06()) << cell->text().toStdString();
        EXPECT_TRUE(cell->isEnabled());
    }
    EXPECT_EQ(styledText(panel->outlet<QPushButton>("_propertiesBakedIn")).formatAt(0).foreground().color(), grey06());
    EXPECT_EQ(styledText(panel->outlet<QLabel>("_restrictionLabel")).formatAt(0).foreground().color(), grey06());
    // The title bar and its switch are the base's.
    EXPECT_EQ(panel->titleContentView()->gradientType(), 1);
    // The switch in the title bar has a colour of its own, which shows that the panel's grey stops
    // at its own controls.
    EXPECT_EQ(styledText(panel->sectionEnableButton()).formatAt(0).foreground().color(), calibratedWhite(1, 0.8));
}

}  // namespace
}  // namespace qb::panels
