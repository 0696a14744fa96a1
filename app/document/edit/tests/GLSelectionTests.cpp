// Choosing the storyboard entry to edit through the real timeline control of the edit room (real
// player, trim bar and OpenGL on an X screen): the editing class per item, the monitor state
// kept or re-applied, the panels, the in and out boxes, and letting the entry go.
#include "app/document/tests/support/EditRoomChoices.h"
#include "app/document/tests/support/DocumentGLFixture.h"

#include "app/corrections/dialogs/PresetListModel.h"
#include "app/document/bins/ProjectBins.h"
#include "app/document/ZQSController.h"
#include "app/timeline/QBMediaPlayerUILayerEnabledImageAccessFulfillment.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/utilities/MainBundle.h"
#include "platform/fonts/QBMediaPlayerFontFiles.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "platform/gl/qt/QtGLBackend.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "ui_ZQSProjectDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QKeyEvent>
#include <QTest>

#include <cstdlib>

namespace {

using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

// Items of the storyboard, in order on its track, as the timeline selects them.
enum Index : unsigned { kCodec = 0, kTitle = 1, kColour = 2 };

// A codec clip of 100 frames (with a transition into the title), a title and a solid colour,
// each of the last two with its silence.
std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> mixedStoryboard()
{
    std::unique_ptr<storyboard_test::Storyboard> s(storyboard_test::Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    EXPECT_TRUE(s);
    storyboard_test::appendPair(*s, 100, "/clips/Codec.mov");
    // Each placed with a silence of its own length, as the timeline lays storyboard items out.
    const auto place = [&](QBObjCMediaPlayerPlayListEntryVisual& visual, unsigned index) {
        QBMediaPlayerPlayListEntryAudible* made = QBMediaPlayerPlayListEntryAudibleSilence::Create(1, 48000);
        QBObjCMediaPlayerPlayListEntryAudible silence(&made);
        EXPECT_EQ(visual.initAnalogousSilence(&silence), 0);
        QBMediaPlayerPlayListEntryVisual* v = nullptr;
        QBMediaPlayerPlayListEntryAudible* a = nullptr;
        EXPECT_EQ(visual.getCPPObject(&v), 0);
        EXPECT_EQ(silence.getCPPObject(&a), 0);
        EXPECT_EQ(s->SetPlayListEntryVisualAndAudible(v, a, 0, index, 0, nullptr, nullptr), 0u);
    };
    QBMediaPlayerStringAttribute style(QBMediaPlayerFontFiles::Resolve("DejaVuSans.ttf"),
                                       QBMediaPlayerStringColor(1, 1, 1, 1), 40);
    QBMediaPlayerPlayListEntryVisual* made = QBMediaPlayerPlayListEntryVisualTitle::Create("Title", &style);
    QBObjCMediaPlayerPlayListEntryVisual title(&made);
    place(title, kTitle);
    auto solid = QBObjCMediaPlayerPlayListEntryVisualSolidColor::CreateWithNumFrames(50, 1, 25, 0.2, 0.5, 0.5, 1);
    place(*solid, kColour);
    EXPECT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, kCodec), 0u);
    return QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
}

class SelectionGLTest : public ShownDocumentGLFixture {
protected:
    void SetUp() override
    {
        ShownDocumentGLFixture::SetUp();
        if (HasFatalFailure()) return;
        document->loadSettingPanelArrays();
        document->ui()->_pages->setCurrentWidget(document->ui()->_editPage);
        document->projectWindow().player().initializeTimeline();
        ASSERT_EQ(document->adoptPlayList(mixedStoryboard()), 0);
        pump();
    }

    // What the timeline asks for when the user clicks the item.
    void select(int type, unsigned index)
    {
        ASSERT_EQ(document->projectWindow().player().timeline()->selectEntryOfType(type, 0, index, true), 0);
        pump();
    }
    unsigned editedType() { return item() ? item()->getType() : 0; }
    QBObjCMediaPlayerPlayListAssetEditingStoryboard* item() { return document->projectWindow().editRoom().editedItem().get(); }
    int speed()
    {
        int s = -1;
        document->projectWindow().player().mediaPlayer()->getPlaySpeed(&s);
        return s;
    }
};

}  // namespace

// The timeline hands an item taken out for editing back only on a later pass of the main thread:
// the document's own delete, split and cut hand it back first, or the storyboard refuses them.
TEST_F(SelectionGLTest, AnItemTakenOutForEditingIsDeletedAndSplitByTheDocumentsCommandsAndUndone)
{
    const auto items = [&] {
        QBMediaPlayerPlayList* p = nullptr;
        unsigned n = 0;
        EXPECT_EQ(document->playList()->getCPPObject(&p), 0);
        EXPECT_EQ(p->GetNumVisualTrackEntries(0, &n), 0u);
        return n;
    };
    ASSERT_EQ(items(), 3u);
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    document->pushUndoStateForcingPush(true);
    select(13, kColour);
    ASSERT_EQ(editedType(), 13u);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    document->projectWindow().player().keyDownEvent(&del, nullptr);
    pump();
    EXPECT_EQ(items(), 2u) << "the Delete key";
    document->undo(nullptr);
    pump();
    EXPECT_EQ(items(), 3u);

    // Split at the play head, inside the codec clip that is being edited.
    select(10, kCodec);
    ASSERT_TRUE(item());
    ASSERT_EQ(document->playList()->setFrameIndexPlayHeadLocation(40, true), 0);
    document->projectWindow().player().splitEntry();
    pump();
    EXPECT_EQ(items(), 4u) << "the Split button";
    document->undo(nullptr);
    pump();
    EXPECT_EQ(items(), 3u);
    document->redo(nullptr);
    pump();
    EXPECT_EQ(items(), 4u);
}

TEST_F(SelectionGLTest, EachItemGetsItsEditorAndTheStoryboardViewSurvivesLettingItGo)
{
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    select(12, kTitle);
    ASSERT_EQ(editedType(), 12u);
    EXPECT_TRUE(document->ui()->_titleSettingsTable->isVisibleTo(document->window())) << "the title's panels";
    EXPECT_TRUE(document->projectWindow().player().sourceTemporalControl()->isEditingPlayListAssetEditing(item()));
    select(13, kColour);
    ASSERT_EQ(editedType(), 13u);
    select(12, kTitle);
    ASSERT_EQ(editedType(), 12u) << "the colour went back to the storyboard first";

    // Letting it go in the storyboard view keeps that view, with nothing bound.
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    const auto* title = item();
    document->releaseAssetEditingPlayListFulfillment();
    EXPECT_FALSE(item());
    EXPECT_EQ(document->currentMonitorState(), MonitorState::Storyboard);
    EXPECT_FALSE(document->projectWindow().player().sourceTemporalControl()->isEditingPlayListAssetEditing(title));
    EXPECT_FALSE(document->ui()->_titleSettingsTable->isVisibleTo(document->window()));
}

TEST_F(SelectionGLTest, CodecClipIsEditedWithItsCorrectionsAndThePresetsShowIt)
{
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    select(10, kCodec);
    ASSERT_EQ(editedType(), CodecClip::kType);
    auto* codec = dynamic_cast<CodecClip*>(item());
    ASSERT_TRUE(codec);
    EXPECT_TRUE(codec->metadataStateParser());
    EXPECT_TRUE(document->projectWindow().player().sourceTemporalControl()->isEditingPlayListAssetEditing(item()));
    EXPECT_TRUE(document->ui()->_inButton->isVisibleTo(document->window()));
    if (auto* presets = document->projectWindow().databases().presets(); presets && !presets->items().empty()) {
        EXPECT_EQ(presets->items().front().filePath(), codec->_fileName());
    }

    // A solid colour next: the codec clip goes back, the presets show no movie.
    select(13, kColour);
    EXPECT_EQ(editedType(), 13u);
    if (auto* presets = document->projectWindow().databases().presets(); presets && !presets->items().empty()) {
        EXPECT_TRUE(presets->items().front().filePath().empty());
    }
}

// A clip dragged from the edit bin stays selected there through the drop; once a storyboard
// item is taken for editing it is the one thing in hand: the edit bin hands over no chosen clip,
// so Share, which writes that clip when there is one, writes the storyboard with what the panels
// changed.
TEST_F(SelectionGLTest, TakingAStoryboardItemForEditingLetsTheEditBinsSelectionGo)
{
    document->projectWindow().openPage(Page::EditRoom);
    document->bins().addClip(bintest::plainClip("/clips/Bin.mov"));
    QTableWidget* bin = document->ui()->_qbMovClipTable;
    bin->selectRow(0);
    pump();
    ASSERT_EQ(bin->selectionModel()->selectedRows().size(), 1);
    ASSERT_TRUE(document->bins().singleSelectedEditBinClip()) << "the selected bin clip is not handed over";

    select(10, kCodec);
    ASSERT_EQ(editedType(), CodecClip::kType);
    EXPECT_TRUE(bin->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(document->bins().singleSelectedEditBinClip()) << "Share would write the bin's clip";
    EXPECT_EQ(document->currentMonitorState(), MonitorState::Storyboard) << "the player shows the storyboard, not the bin's clip";
}

// Undo and Redo of edits made with nothing taken out of the storyboard (a drop), from the
// storyboard and from an edit-bin clip shown alone: the restored storyboard is shown with the
// item under the play head in hand, so that Next, Previous and Split have one to start from and
// the picture and the transport stay alive.
TEST_F(SelectionGLTest, UndoAndRedoLeaveTheStoryboardShownWithAnItemInHand)
{
    document->projectWindow().openPage(Page::EditRoom);
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    document->pushUndoStateForcingPush(true);
    document->pushUndoStateForcingPush(true);
    ASSERT_FALSE(item()) << "the states name no item";
    QTableWidget* bin = document->ui()->_qbMovClipTable;
    QPushButton* next = document->ui()->_nleNextButton;
    const auto shownWhole = [&](const char* after) {
        pump();
        EXPECT_EQ(document->currentMonitorState(), MonitorState::Storyboard) << after;
        EXPECT_EQ(editedType(), CodecClip::kType) << after << ": the item under the play head is not in hand";
        EXPECT_TRUE(bin->selectionModel()->selectedRows().isEmpty()) << after;
        EXPECT_TRUE(next->isEnabled()) << after << ": Next is greyed";
    };

    document->undo(nullptr);
    shownWhole("Undo from the storyboard");
    document->redo(nullptr);
    shownWhole("Redo from the storyboard");

    for (const bool redo : {false, true}) {
        bintest::chooseInEditBin(*document, bintest::plainClip("/clips/Bin.mov"));
        pump();
        ASSERT_EQ(document->currentMonitorState(), MonitorState::EditBinClip);
        if (redo)
            document->redo(nullptr);
        else
            document->undo(nullptr);
        shownWhole(redo ? "Redo with a bin clip shown" : "Undo with a bin clip shown");
    }
    // The bin's clip went back to the bin, not into the storyboard.
    EXPECT_EQ(document->bins().editBinItems().size(), 2u);
}

// Choosing what to edit (a storyboard item of each kind, music, an edit-bin row) and letting it go
// changes nothing of the project: the panels filling for it mark nothing, and a quit afterwards
// asks nothing. A change typed into the chosen item's panel does.
TEST_F(SelectionGLTest, ChoosingWhatToEditLeavesTheProjectUnchanged)
{
    QBMediaPlayerPlayList* p = nullptr;
    ASSERT_EQ(document->playList()->getCPPObject(&p), 0);
    {
        std::unique_ptr<QBMediaPlayerPlayListEntryAudibleStandaloneAudio> song(
            QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(
                storyboard_test::onDisk("/music/Song.mov"), {{48000, 100 * 48000 / 25, 1}}, 0));
        song->SetVideoFrameRateAndScale(1, 25);
        ASSERT_EQ(static_cast<QBMediaPlayerPlayListStoryboard*>(p)->SetPlayListEntryAudible(song.get(), 1, 0, true, nullptr),
                  0u);
    }
    document->bins().addClip(bintest::codecClip((root.path() + "/Bin.mov").toStdString(), 7, mainThread));
    document->projectWindow().openPage(Page::EditRoom);
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    pump();
    document->setDocumentModified(false);

    const struct {
        int type;
        unsigned track, index, edited;
    } choices[] = {{10, 0, kCodec, CodecClip::kType}, {12, 0, kTitle, 12}, {13, 0, kColour, 13},
                   {17, 0, kCodec, 17},               {15, 1, 0, 15},      {12, 0, kTitle, 12}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(document->projectWindow().player().timeline()->selectEntryOfType(c.type, c.track, c.index, true), 0);
        pump();
        ASSERT_EQ(editedType(), c.edited);
        EXPECT_FALSE(document->isDocumentEdited());
    }
    QTableWidget* bin = document->ui()->_qbMovClipTable;
    bin->selectRow(0);
    pump();
    ASSERT_EQ(editedType(), CodecClip::kType) << "the bin's clip is edited";
    EXPECT_FALSE(document->isDocumentEdited()) << "an edit-bin row chosen";
    bin->clearSelection();
    pump();
    EXPECT_FALSE(document->isDocumentEdited()) << "the bin's clip let go";

    select(12, kTitle);
    ASSERT_EQ(editedType(), 12u);
    EXPECT_FALSE(document->isDocumentEdited());
    auto* text = document->ui()->_titleSettingsTable->findChild<QPlainTextEdit*>("_nleFontEditedTextView");
    ASSERT_TRUE(text);
    text->setPlainText("Changed");
    pump();
    EXPECT_TRUE(document->isDocumentEdited()) << "the title's new text";
}

TEST_F(SelectionGLTest, TypeWithoutAnEditorLeavesNothingEditedAndThePanelsEmpty)
{
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    select(13, kColour);
    ASSERT_EQ(editedType(), 13u);
    const auto* colour = item();
    QBMediaPlayerPlayListEntry* entry = nullptr;
    {
        QBMediaPlayerPlayList* p = nullptr;
        ASSERT_EQ(document->playList()->getCPPObject(&p), 0);
        entry = storyboard_test::visualAt(*p, 0, kTitle);
    }
    document->extractAssetEditingFulfillment(entry, 14);
    EXPECT_FALSE(item());
    for (QTableWidget* table : {document->ui()->_videoSettingsTable, document->ui()->_titleSettingsTable})
        EXPECT_FALSE(table->isVisibleTo(document->window()));
    EXPECT_FALSE(document->projectWindow().player().sourceTemporalControl()->isEditingPlayListAssetEditing(colour));

    // The storyboard took the colour back: it can be edited again.
    select(13, kColour);
    EXPECT_EQ(editedType(), 13u);
}

TEST_F(SelectionGLTest, TransitionIsEditedByItsOutEndOnly)
{
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    document->ui()->_inTextBox->setText("kept");
    select(17, kCodec);
    ASSERT_EQ(editedType(), 17u);
    pump();
    EXPECT_EQ(document->ui()->_inTextBox->text(), "kept");
    for (QWidget* in : {static_cast<QWidget*>(document->ui()->_inButton),
                        static_cast<QWidget*>(document->ui()->_inTextBox)})
        EXPECT_FALSE(in->isVisibleTo(document->window())) << in->objectName().toStdString();
    EXPECT_TRUE(document->ui()->_outTextBox->isVisibleTo(document->window()));
    // The out box shows the transition's length.
    auto* transition = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual*>(item());
    ASSERT_TRUE(transition);
    std::string duration;
    ASSERT_EQ(transition->getDuration(&duration, 1), 0);
    // A box too narrow for the text shows it shortened, and whole in its tool tip.
    const QLabel* out = document->ui()->_outTextBox;
    EXPECT_EQ(out->toolTip().isEmpty() ? out->text() : out->toolTip(),
              QString::fromStdString(duration).replace(":", " : "));
}

// Choosing another entry keeps what the player shows: an entry shown alone (state 1) gives way to
// the new one alone; in the storyboard view (state 3) the view stays and playback stops.
TEST_F(SelectionGLTest, ExtractingKeepsTheMonitorStateAndStopsTheStoryboardPlaying)
{
    QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL* timeline = document->projectWindow().player().timeline();
    const auto timelineState = [&] {
        int state = 0;
        EXPECT_EQ(timeline->getMonitorState(&state), 0);
        return state;
    };
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    select(12, kTitle);
    document->projectWindow().editRoom().updateMonitorState(MonitorState::EditedItem);
    ASSERT_EQ(document->currentMonitorState(), MonitorState::EditedItem);
    select(13, kColour);
    EXPECT_EQ(editedType(), 13u);
    EXPECT_EQ(document->currentMonitorState(), MonitorState::EditedItem);
    EXPECT_EQ(timelineState(), 1);
    EXPECT_TRUE(document->projectWindow().player().sourceTemporalControl()->isEditingPlayListAssetEditing(item()));

    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    document->ui()->_nlePlayPauseButton->setCheckable(true);
    document->ui()->_nlePlayPauseButton->setChecked(true);
    ASSERT_EQ(document->projectWindow().player().mediaPlayer()->setPlaySpeed(1), 0);
    ASSERT_EQ(speed(), 1);
    select(12, kTitle);
    EXPECT_EQ(editedType(), 12u);
    EXPECT_EQ(document->currentMonitorState(), MonitorState::Storyboard);
    EXPECT_EQ(timelineState(), 3);
    EXPECT_EQ(speed(), 0);
    EXPECT_FALSE(document->ui()->_nlePlayPauseButton->isChecked()) << "the button shows play";
}

// The 2x button of the video panel: the clip plays in half the frames, and the timeline lays its
// cell out at that length, so what lies over and after it keeps its place against what plays.
TEST_F(SelectionGLTest, ClipDoubledInSpeedIsLaidOutAtItsNewLength)
{
    document->projectWindow().openPage(Page::EditRoom);
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    auto* control = document->projectWindow().player().timeline()->control();
    const auto cell = [&] {
        control->CalculatePlayListBoundingBox(true);
        const auto layout = control->LayoutSnapshot();
        const auto& video = layout.tracks.at(PlayListTrackVisualizationLayout::kVideoTrack);
        return video.begin()->second.front().durationFrames;
    };
    const unsigned before = cell();
    select(10, kCodec);
    // The layout the timeline last drew, without laying it out here.
    const auto drawn = [&] {
        const auto layout = control->LayoutSnapshot();
        const auto it = layout.tracks.find(PlayListTrackVisualizationLayout::kVideoTrack);
        return it == layout.tracks.end() ? 0u : it->second.begin()->second.front().durationFrames;
    };
    auto* twice = document->ui()->_avSettingsTable->findChild<QPushButton*>("_doubleClipSpeed");
    ASSERT_TRUE(twice);
    twice->click();
    unsigned frames = 0, start = 0;
    QBMediaPlayerPlayList* p = nullptr;
    ASSERT_EQ(document->playList()->getCPPObject(&p), 0);
    ASSERT_EQ(p->GetEntryStartAndDurationVisual(0, 0, &start, &frames, true), 0u);
    ASSERT_LT(frames, before) << "the storyboard's clip is shorter at 2x";
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn() == frames; }, 5000))
        << "the timeline still lays the clip out at " << drawn() << " frames, not " << frames;
}

// Music on the storyboard's audio row, chosen in the timeline: its Audio panel is listed, and a
// gain typed there reaches the storyboard's entry (what plays and is exported) and the project.
TEST_F(SelectionGLTest, MusicChosenOnTheTimelineIsEditedInItsAudioPanel)
{
    QBMediaPlayerPlayList* p = nullptr;
    ASSERT_EQ(document->playList()->getCPPObject(&p), 0);
    {
        std::unique_ptr<QBMediaPlayerPlayListEntryAudibleStandaloneAudio> song(
            QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(
                storyboard_test::onDisk("/music/Song.mov"), {{48000, 100 * 48000 / 25, 1}}, 0));
        song->SetVideoFrameRateAndScale(1, 25);
        ASSERT_EQ(static_cast<QBMediaPlayerPlayListStoryboard*>(p)->SetPlayListEntryAudible(song.get(), 1, 0, true, nullptr),
                  0u);
    }
    document->projectWindow().openPage(Page::EditRoom);
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    ASSERT_EQ(document->projectWindow().player().timeline()->selectEntryOfType(15, 1, 0, true), 0);
    pump();
    ASSERT_EQ(editedType(), 15u);

    QTableWidget* table = document->ui()->_audioSettingsTable;
    ASSERT_TRUE(table->isVisibleTo(document->window()));
    ASSERT_EQ(table->rowCount(), 1);
    auto* gain = table->findChild<QLineEdit*>("_audioGainText");
    ASSERT_TRUE(gain);
    document->setDocumentModified(false);
    gain->setText("0.5");
    emit gain->editingFinished();
    double stored = 0;
    ASSERT_EQ(storyboard_test::audibleAt(*p, 1, 0)->GetNormalizedMasterGain(&stored), 0u);
    EXPECT_NEAR(stored, 0.5, 1e-6);
    EXPECT_TRUE(document->isDocumentEdited());
}

// Choosing music after a clip leaves the row under the picture where it was: the split controls
// it hides keep their room, so the view mode popup and the buttons do not move under the mouse.
TEST_F(SelectionGLTest, MusicChosenAfterAClipLeavesTheRowUnderThePictureInPlace)
{
    QBMediaPlayerPlayList* p = nullptr;
    ASSERT_EQ(document->playList()->getCPPObject(&p), 0);
    {
        std::unique_ptr<QBMediaPlayerPlayListEntryAudibleStandaloneAudio> song(
            QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(
                storyboard_test::onDisk("/music/Song.mov"), {{48000, 100 * 48000 / 25, 1}}, 0));
        song->SetVideoFrameRateAndScale(1, 25);
        ASSERT_EQ(static_cast<QBMediaPlayerPlayListStoryboard*>(p)->SetPlayListEntryAudible(song.get(), 1, 0, true, nullptr),
                  0u);
    }
    document->projectWindow().openPage(Page::EditRoom);
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    select(10, kCodec);
    ASSERT_EQ(editedType(), CodecClip::kType);

    auto* ui = document->ui();
    QWidget* window = document->window();
    const QList<QWidget*> row = {ui->_mediaPlayerView, ui->_nleViewSizeButton, ui->_mainStereoMode,
                                 ui->_nlePlayPauseButton, ui->_loopButton, ui->_timelineFullScreenButton};
    const auto places = [&] {
        QApplication::processEvents();  // the layouts settle on a later pass
        QList<QRect> at;
        for (QWidget* w : row) at.append(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
        return at;
    };
    const QList<QRect> withClip = places();

    ASSERT_EQ(document->projectWindow().player().timeline()->selectEntryOfType(15, 1, 0, true), 0);
    pump();
    ASSERT_EQ(editedType(), 15u);
    EXPECT_TRUE(ui->_splitSlider->isHidden()) << "music has no split picture";
    const QList<QRect> withMusic = places();
    for (int i = 0; i < row.size(); ++i)
        EXPECT_EQ(withMusic[i], withClip[i]) << row[i]->objectName().toStdString();
}

// A clip with a single picture chosen while the pictures show two eyes: the popups, the pictures
// and the panels all go to the left eye; a popup that says "Left Eye" over a picture still drawn
// side by side, with the 3D section still listed, would tell the user one thing and show another.
TEST_F(SelectionGLTest, AFlatClipChosenOnStereoViewsShowsTheLeftEyeWithoutThe3DSection)
{
    // The window's set-up fills the view boxes.
    document->windowControllerDidLoadNib();
    pump();
    auto* ui = document->ui();
    const auto choose = [&](QComboBox* popup, const char* title) {
        const int i = popup->findText(title);
        ASSERT_GE(i, 0) << title;
        popup->setCurrentIndex(i);
        emit popup->activated(i);
        pump();
    };
    ASSERT_NO_FATAL_FAILURE(choose(ui->_mainStereoMode, "Side by Side"));
    ASSERT_NO_FATAL_FAILURE(choose(ui->_secondStereoMode, "Anaglyph Red/Cyan"));
    ASSERT_EQ(document->projectWindow().monitorOutputs().primaryViewTag(), 3);
    ASSERT_TRUE(document->projectWindow().player().visualizer());
    ASSERT_EQ(document->projectWindow().player().visualizer()->renderType(), 0x10000u);

    select(10, kCodec);
    ASSERT_EQ(editedType(), CodecClip::kType);
    ASSERT_EQ(static_cast<CodecClip*>(item())->visualNumberOfStreams(), 1u);
    EXPECT_EQ(ui->_mainStereoMode->currentText(), "Left Eye");
    EXPECT_EQ(ui->_secondStereoMode->currentText(), "Left Eye");
    EXPECT_EQ(document->projectWindow().monitorOutputs().primaryViewTag(), 1);
    EXPECT_EQ(document->projectWindow().monitorOutputs().secondaryViewTag(), 1);
    ASSERT_TRUE(document->projectWindow().player().visualizer());
    EXPECT_EQ(document->projectWindow().player().visualizer()->renderType(), 8u) << "the picture is not the left eye's";
    bool found = false;
    for (const auto* panels : {&document->projectWindow().editRoom().videoPanels(), &document->projectWindow().editRoom().audioVideoPanels()})
        for (const auto& panel : *panels)
            if (panel && panel->nibName() == QLatin1String("studio3DExpandable")) {
                found = true;
                EXPECT_FALSE(panel->showsInList()) << "the 3D section stays listed";
                EXPECT_FALSE(panel->isVisible());
                for (QTableWidget* list : {ui->_videoSettingsTable, ui->_avSettingsTable})
                    for (int row = 0; row < list->rowCount(); ++row)
                        if (list->cellWidget(row, 0) == panel->parentWidget())
                            EXPECT_LE(list->rowHeight(row), 1) << "its row leaves an empty band in the list";
            }
    EXPECT_TRUE(found);
}
