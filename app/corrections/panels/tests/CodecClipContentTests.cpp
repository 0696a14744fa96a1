// Panels on a real codec clip of a storyboard: the controls reach the clip state through the
// source's key table, and what the clip stores comes back into the controls.
#include "PanelTestSupport.h"

#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/corrections/panels/StoryboardEntryPanels.h"
#include "app/corrections/tests/CorrectionsTestSupport.h"
#include "engine/storyboard/tests/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "platform/executor/ManualExecutor.h"

#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

namespace qb::panels {
namespace {

using namespace storyboard_test;
using Board = QBObjCMediaPlayerPlayListStoryboard;
using Plain = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using Source = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

// Fixture that takes one clip through the same stages for each test: a storyboard engine, the
// board that takes it over, an item extracted from the board into plain, the source that steals
// its contents, and the panel content wrapped round the source. Each stage needs the one before
// it, and TearDown goes back the other way.
class CodecClipPanels : public ctest::CorrectionsTest {
protected:
    void SetUp() override
    {
        CorrectionsTest::SetUp();
        std::unique_ptr<Storyboard> engine(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        appendPair(*engine, 40, "/clips/A.mov");
        // The raw pointer is kept because release() empties engine, while visualAt still needs the
        // storyboard after it has passed to board.
        Storyboard* s = engine.get();
        board = Board::CreateWithCPPObject(engine.release());
        ASSERT_EQ(board->extractAssetEditingPlayList(&plain, 10, visualAt(*s, 0, 0)), 0);
        source = Source::CreateByStealingContentsOfAEPLVideo(&plain, mainThread);
        ASSERT_TRUE(source);
        content = contentForCodecClip(source.get());
    }
    void TearDown() override
    {
        // The content was made from source, so it goes before the source is handed back to the
        // board.
        content.reset();
        // A fatal assertion in SetUp skips the test body but still runs TearDown, so source can be
        // null here.
        if (source) board->releaseAssetEditingPlayList(source.get());
    }

    // Members are destroyed in reverse order: mainThread, which was given to source, outlives it.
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

    // The slider counts in thousandths, so 1250 becomes 1.25 under the key and "1.250" in the
    // field.
    primaries->outlet<QSlider>("_contrastSlider")->setValue(1250);
    EXPECT_EQ(*source->valueForKey("contrast"), Value(1.25));
    EXPECT_EQ(text->text(), QStringLiteral("1.250"));
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> stored;
    // The live key alone would not prove the edit is kept, so the stored user data is parsed as
    // well.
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
    // setText() does not emit editingFinished, the signal that enters the value, so the test emits
    // it.
    emit fadeIn->editingFinished();
    EXPECT_NEAR(source->_opacityFadeInDurationSeconds(), 0.5, 1e-6);

    test::press(*video, makeTag(11, 0));
    EXPECT_EQ(source->_opacityFadeInDurationSeconds(), 0.0);
    EXPECT_EQ(fadeIn->text(), QStringLiteral("0.00"));
    // Button 0 does not send this flag; it is false because it takes at least two speed nodes to
    // make it true.
    EXPECT_EQ(*content->valueForKey("_keyframesExist"), Value(false));
}

}  // namespace
}  // namespace qb::panels
