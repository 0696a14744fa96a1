// Panels on real items: a codec clip of a storyboard, whose controls reach the clip state through
// the source's key table, and an edit-bin title; what the item stores comes back into the
// controls.
#include "PanelTestSupport.h"

#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/corrections/panels/StoryboardEntryPanels.h"
#include "app/corrections/panels/StudioNleFontExpandableFraming.h"
#include "app/corrections/dialogs/ZVFontUtils.h"
#include "libs/corrections/testing/CorrectionsTestSupport.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerStringAttribute.h"
#include "platform/executor/ManualExecutor.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qb::panels {
namespace {

using namespace storyboard_test;
using Board = QBObjCMediaPlayerPlayListStoryboard;
using Plain = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using Source = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

class CodecClipPanels : public ctest::CorrectionsTest {
protected:
    void SetUp() override
    {
        CorrectionsTest::SetUp();
        std::unique_ptr<Storyboard> engine(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        appendPair(*engine, 40, "/clips/A.mov");
        Storyboard* s = engine.get();
        board = Board::CreateWithCPPObject(engine.release());
        ASSERT_EQ(board->extractAssetEditingPlayList(&plain, 10, visualAt(*s, 0, 0)), 0);
        source = Source::CreateByStealingContentsOfAEPLVideo(&plain, mainThread);
        ASSERT_TRUE(source);
        content = contentForCodecClip(source.get());
    }
    void TearDown() override
    {
        content.reset();
        if (source) board->releaseAssetEditingPlayList(source.get());
    }
    // The clip is left and taken up again: a new item and state from what the storyboard holds.
    void revisit()
    {
        content.reset();
        ASSERT_EQ(board->releaseAssetEditingPlayList(source.get()), 0);
        source.reset();
        QBMediaPlayerPlayList* p = nullptr;
        ASSERT_EQ(board->getCPPObject(&p), 0);
        ASSERT_EQ(board->extractAssetEditingPlayList(&plain, 10, visualAt(*p, 0, 0)), 0);
        source = Source::CreateByStealingContentsOfAEPLVideo(&plain, mainThread);
        ASSERT_TRUE(source);
        content = contentForCodecClip(source.get());
    }

    Board::Wrapper board;
    Plain plain;
    platform::ManualExecutor mainThread;
    std::unique_ptr<Source> source;
    std::unique_ptr<PanelContent> content;
};

TEST_F(CodecClipPanels, PrimariesPanelEditsTheClipState)
{
    auto primaries =
        expandablePanel::expandablePanelWithNib<expandablePrimaries>(QStringLiteral("StudioPrimariesExpandable"), true, 0);
    primaries->setContent(content.get());
    auto* text = primaries->outlet<QLineEdit>("_contrastText");
    EXPECT_EQ(text->text(), QStringLiteral("1.000"));

    primaries->outlet<QSlider>("_contrastSlider")->setValue(1250);
    EXPECT_EQ(*source->valueForKey("contrast"), Value(1.25));
    EXPECT_EQ(text->text(), QStringLiteral("1.250"));
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> stored;
    ASSERT_EQ(source->getImporterUserData(&stored), 0);
    ASSERT_TRUE(stored);
    std::error_code ec;
    const auto md = MetadataDictionary::initWithData(*stored->data(), ec);
    EXPECT_FLOAT_EQ(float(*md.metadata().at("CTRS").toDouble()), 1.25f);

    // The reset button goes through the clip's own setter, and the row shows the result.
    test::press(*primaries, makeTag(4, 2));
    EXPECT_EQ(*source->valueForKey("contrast"), Value(1.0));
    EXPECT_EQ(text->text(), QStringLiteral("1.000"));
}

TEST_F(CodecClipPanels, VideoPanelEditsTheItemsTiming)
{
    auto video = expandablePanel::expandablePanelWithNib<expandableVideo>(QStringLiteral("StudioVideoExpandable"), true, 0);
    video->setContent(content.get());
    EXPECT_EQ(video->outlet<QLineEdit>("_videoSpeedMultiplierText")->text(), QStringLiteral("100%"));
    auto* fadeIn = video->outlet<QLineEdit>("_fadeInText");
    fadeIn->setText(QStringLiteral("0.5"));
    emit fadeIn->editingFinished();
    EXPECT_NEAR(source->_opacityFadeInDurationSeconds(), 0.5, 1e-6);

    test::press(*video, makeTag(11, 0));
    EXPECT_EQ(source->_opacityFadeInDurationSeconds(), 0.0);
    EXPECT_EQ(fadeIn->text(), QStringLiteral("0.00"));
    EXPECT_EQ(*content->valueForKey("_keyframesExist"), Value(false));
}

// What the item tells its owner after each change: the owner redraws the player and lays the
// timeline out anew from it.
struct Told : QBObjCMediaPlayerPlayListAssetEditingDelegate {
    std::vector<std::string> keys;
    void refreshMedia(QBObjCMediaPlayerPlayListAssetEditing*, const std::string& key) override { keys.push_back(key); }
};

// The 2x button shortens the clip on the storyboard, and the owner hears of it: without that the
// timeline kept laying titles and music out against the clip's old length.
TEST_F(CodecClipPanels, SpeedChangedInThePanelIsToldToTheItemsOwner)
{
    Told owner;
    source->setDelegate(&owner);
    auto video = expandablePanel::expandablePanelWithNib<expandableVideo>(QStringLiteral("StudioVideoExpandable"), true, 0);
    video->setContent(content.get());
    const auto clipFrames = [&] {
        QBMediaPlayerPlayList* p = nullptr;
        unsigned start = 0, frames = 0;
        EXPECT_EQ(board->getCPPObject(&p), 0);
        EXPECT_EQ(p->GetEntryStartAndDurationVisual(0, 0, &start, &frames, true), 0u);
        return frames;
    };
    ASSERT_EQ(clipFrames(), 40u);

    video->outlet<QPushButton>("_doubleClipSpeed")->click();
    EXPECT_EQ(video->outlet<QLineEdit>("_videoSpeedMultiplierText")->text(), QStringLiteral("200%"));
    EXPECT_EQ(clipFrames(), 20u);
    EXPECT_THAT(owner.keys, testing::Contains("_speedMultiplier"));

    // A value of the wrong kind changes nothing and tells nobody.
    owner.keys.clear();
    EXPECT_EQ(content->setValue(Value(std::string("fast")), "_speedMultiplier"), KeyStatus::wrongKind);
    EXPECT_TRUE(owner.keys.empty());
    auto* fadeOut = video->outlet<QLineEdit>("_fadeOutText");
    fadeOut->setText(QStringLiteral("0.5"));
    emit fadeOut->editingFinished();
    EXPECT_THAT(owner.keys, testing::ElementsAre("_opacityFadeOutDurationSeconds"));
    video->setContent(nullptr);
    source->setDelegate(nullptr);
}

// The white-balance panel over a clip with two keyframes: its fields show the keyframes' value
// wherever the play head goes, its keyframe buttons offer what can be done there, and away from
// a keyframe its values cannot be changed (a change there would reach nothing the clip shows).
TEST_F(CodecClipPanels, WhiteBalancePanelFollowsThePlayHeadAndItsKeyframes)
{
    auto panel = expandablePanel::expandablePanelWithNib<expandableWB>(QStringLiteral("StudioWBExpandable"), true, 0);
    panel->setContent(content.get());
    auto* kelvin = panel->outlet<QLineEdit>("_kelvinText");
    const auto buttons = [&] {
        std::string s;
        for (const char* name : {"_previousKeyframe", "_addKeyframe", "_removeKeyframe", "_nextKeyframe", "_keyframes",
                                 "_resetKeyframes"})
            s += panel->outlet<QAbstractButton>(name)->isEnabled() ? "1" : "0";
        return s + (panel->outlet<QAbstractButton>("_keyframes")->isChecked() ? " use" : "");
    };
    const auto type = [&](int k) {
        kelvin->setText(QString::number(k));
        emit kelvin->editingFinished();
    };
    // The engine's report of a play head moved on the storyboard, as the window's event loop
    // delivers it.
    const auto playHeadAt = [&](unsigned frame) {
        ASSERT_EQ(board->setFrameIndexPlayHeadLocation(frame, true), 0);
        mainThread.runUntilIdle();
        QCoreApplication::processEvents();
    };
    EXPECT_EQ(buttons(), "010000");
    EXPECT_TRUE(kelvin->isEnabled());

    playHeadAt(10);
    test::press(*panel, makeTag(3, 10));
    EXPECT_EQ(buttons(), "001011 use");
    type(3000);
    EXPECT_EQ(kelvin->text(), QStringLiteral("3000"));

    // The keyframe holds the temperature as typed beside its gains (3000 K holds red at its
    // lowest gain: the gains alone came back a little warmer, with a tint).
    playHeadAt(30);
    const QString first = kelvin->text();
    EXPECT_EQ(first, QStringLiteral("3000")) << "past the last keyframe its value holds";
    EXPECT_EQ(panel->outlet<QLineEdit>("_tintText")->text().toDouble(), 0.0);
    EXPECT_FALSE(kelvin->isEnabled());
    EXPECT_FALSE(panel->outlet<QWidget>("_kelvinSlider")->isEnabled());
    EXPECT_FALSE(kelvin->toolTip().isEmpty()) << "a greyed field says why";
    EXPECT_EQ(buttons(), "110011 use");
    test::press(*panel, makeTag(3, 10));
    EXPECT_TRUE(kelvin->isEnabled());
    type(9500);
    EXPECT_EQ(kelvin->text(), QStringLiteral("9500"));
    EXPECT_EQ(panel->outlet<QLineEdit>("_tintText")->text().toDouble(), 0.0) << "no stray tint in the new keyframe";
    EXPECT_EQ(buttons(), "101011 use");

    playHeadAt(20);
    const int between = kelvin->text().toInt();
    EXPECT_GT(between, 3000);
    EXPECT_LT(between, 9500);
    EXPECT_EQ(buttons(), "110111 use");
    playHeadAt(0);
    EXPECT_EQ(kelvin->text(), first) << "before the first keyframe its value holds";
    EXPECT_EQ(buttons(), "010111 use");

    // Next goes to the first keyframe, where the value can be changed again.
    test::press(*panel, makeTag(3, 12));
    EXPECT_EQ(source->metadataStateParser()->frameNumber(), 10u);
    EXPECT_EQ(kelvin->text(), first);
    EXPECT_TRUE(kelvin->isEnabled());
    EXPECT_EQ(buttons(), "001111 use");

    // Clear takes both keyframes away; the value is the clip's own again, editable anywhere.
    test::press(*panel, makeTag(3, 13));
    EXPECT_EQ(buttons(), "010000");
    EXPECT_TRUE(kelvin->isEnabled());
    panel->setContent(nullptr);
}

// The temperature and tint typed into the panel read back as typed, there and when the clip is
// next taken up; on a keyframe as well.
TEST_F(CodecClipPanels, WhiteBalancePanelKeepsWhatIsTyped)
{
    auto panel = expandablePanel::expandablePanelWithNib<expandableWB>(QStringLiteral("StudioWBExpandable"), true, 0);
    const auto field = [&](const char* name) { return panel->outlet<QLineEdit>(name); };
    const auto type = [&](const char* name, double v) {
        field(name)->setText(QString::number(v));
        emit field(name)->editingFinished();
    };
    const auto shown = [&] {
        return std::pair(field("_kelvinText")->text().toDouble(), field("_tintText")->text().toDouble());
    };
    const std::pair<double, double> rows[] = {{3000, 0}, {2500, 15}, {5500, 0}, {6500, -30}, {12000, 42.5}};
    for (const auto& typed : rows) {
        SCOPED_TRACE(testing::Message() << typed.first << " K, tint " << typed.second);
        panel->setContent(content.get());
        type("_kelvinText", typed.first);
        type("_tintText", typed.second);
        EXPECT_EQ(shown(), typed);
        panel->setContent(nullptr);
        ASSERT_NO_FATAL_FAILURE(revisit());
        panel->setContent(content.get());
        EXPECT_EQ(shown(), typed) << "on the clip's next visit";
        panel->setContent(nullptr);
    }

    // On a keyframe.
    panel->setContent(content.get());
    ASSERT_EQ(board->setFrameIndexPlayHeadLocation(10, true), 0);
    mainThread.runUntilIdle();
    QCoreApplication::processEvents();
    test::press(*panel, makeTag(3, 10));
    type("_kelvinText", 3000);
    type("_tintText", 0);
    EXPECT_EQ(shown(), std::pair(3000.0, 0.0));
    panel->setContent(nullptr);
    ASSERT_NO_FATAL_FAILURE(revisit());
    panel->setContent(content.get());
    EXPECT_EQ(source->metadataStateParser()->frameNumber(), 10u);
    EXPECT_EQ(shown(), std::pair(3000.0, 0.0)) << "on the keyframe, on the clip's next visit";
    panel->setContent(nullptr);
}

// A value typed into a field and not yet entered stays while the clip reports changes of its own
// (the play head's keyframe values, a redraw): leaving the field enters it. A new clip shows its
// own value whatever was typed.
TEST_F(CodecClipPanels, AValueBeingTypedOutlivesTheClipsOwnChanges)
{
    auto panel = expandablePanel::expandablePanelWithNib<expandableWB>(QStringLiteral("StudioWBExpandable"), true, 0);
    panel->setContent(content.get());
    panel->show();
    panel->activateWindow();
    auto* kelvin = panel->outlet<QLineEdit>("_kelvinText");
    auto* tint = panel->outlet<QLineEdit>("_tintText");
    const QString stored = kelvin->text();
    ASSERT_NE(stored, QStringLiteral("3200"));
    kelvin->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->focusWidget() == kelvin; }));
    kelvin->selectAll();
    QTest::keyClicks(kelvin, QStringLiteral("3200"));
    tint->setText(QStringLiteral("7"));
    emit content->valueChanged(QString());
    EXPECT_EQ(kelvin->text(), QStringLiteral("3200")) << "the clip's report took back what is being typed";
    EXPECT_NE(tint->text(), QStringLiteral("7")) << "a field nobody is typing into follows the clip";

    emit kelvin->editingFinished();
    EXPECT_EQ(kelvin->text(), QStringLiteral("3200"));
    EXPECT_FALSE(kelvin->isModified());
    panel->setContent(nullptr);
    ASSERT_NO_FATAL_FAILURE(revisit());
    panel->setContent(content.get());
    EXPECT_EQ(kelvin->text(), QStringLiteral("3200")) << "the entered value did not reach the clip";

    // Typed, then another clip: it shows its own value.
    kelvin->selectAll();
    QTest::keyClicks(kelvin, QStringLiteral("9100"));
    panel->setContent(nullptr);
    ASSERT_NO_FATAL_FAILURE(revisit());
    panel->setContent(content.get());
    EXPECT_EQ(kelvin->text(), QStringLiteral("3200"));
    panel->setContent(nullptr);
}

TEST(TitleItemPanel, EditsAnEditBinTitle)
{
    QFont face(QStringLiteral("DejaVu Sans"));
    face.setStyleName(QStringLiteral("Book"));
    const QString path = ZVFontUtils::fontPathFromFont(face);
    ASSERT_FALSE(path.isEmpty());
    face.setPointSizeF(24);
    const float height = ZVFontUtils::pixelHeightFromPoints(24, face);
    auto style = QBObjCMediaPlayerStringAttribute::CreateWithFontName(path.toStdString(), 1, 1, 1, 1, height);
    ASSERT_TRUE(style);
    auto entry = QBObjCMediaPlayerPlayListEntryVisualTitle::CreateWithTitleString("Hello", style.get());
    ASSERT_TRUE(entry);
    auto title = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle::CreateFromSourceBinAssetTitle(
        entry.get(), 1920, 1080);
    ASSERT_TRUE(title);
    auto content = contentForTitle(title.get());
    auto panel = expandablePanel::expandablePanelWithNib<StudioNleFontExpandableFraming>(
        QStringLiteral("StudioNleFontExpandableFraming"), true, 0);
    panel->setColorChooser([](const QColor&, bool) { return std::optional<QColor>(QColor(255, 0, 0)); });
    panel->setContent(content.get());

    auto* editor = panel->outlet<QPlainTextEdit>("_nleFontEditedTextView");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hello"));
    EXPECT_NEAR(panel->usersChosenFontSize(), 24.0f, 0.01f);
    editor->setPlainText(QStringLiteral("Hello again"));
    EXPECT_EQ(title->_titleString(), "Hello again");

    panel->outlet<QListWidget>("_fontSizeTableViewOutlet")->setCurrentRow(8);  // "36"
    EXPECT_NEAR(title->_pixelHeight(), ZVFontUtils::pixelHeightFromPoints(36, *panel->usersChosenFont()), 0.01);

    panel->outlet<QPushButton>("_fontColorWellOutlet")->click();
    ASSERT_TRUE(title->_innerColor());
    EXPECT_EQ(*title->_innerColor(), (QBObjCMediaPlayerColor{1, 0, 0, 1}));

    panel->outlet<QPushButton>("_kerningPixelsButton")->click();
    EXPECT_FLOAT_EQ(title->_kerningInPixels(), 1.0f);
    panel->setContent(nullptr);
}

}  // namespace
}  // namespace qb::panels
