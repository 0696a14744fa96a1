/*
 * Drives a whole ZQSController in each test and reads the outcome back through its window's
 * widgets, its ui() form or the parts under projectWindow(). Where a test depends on loading the
 * window, it first puts the state in place (saved frame, queued jobs, stored presets, template
 * reference) and then calls windowControllerDidLoadNib(), which turns that state into what the
 * widgets show. Documents sit in inner scopes where their destruction is part of the check. The
 * player statics are set through a static call and so outlast a document, which is why the fixture
 * resets them after each test.
 */
#include "app/document/tests/support/DocumentFixture.h"

#include "app/corrections/dialogs/PresetListModel.h"
#include "app/corrections/dialogs/PresetStore.h"
#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/document/ZQSController.h"
#include "app/import/ZQSConvertItem.h"
#include "app/uikit/TemplatePaths.h"
#include "libs/transcode/QBPluginLoader.h"
#include "platform/notify/NotificationCenter.h"
#include "ui_ZQSProjectDocument.h"

#include <QDir>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QLabel>
#include <QStackedWidget>
#include <QTextDocument>

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

class ControllerTest : public DocumentFixture {
protected:
    // The functions from countStatics() capture this fixture, so they are replaced by empty ones
    // before it goes. Left in place, they would let a document in a later test count into a
    // destroyed object.
    void TearDown() override
    {
        qb::document::PlayerStatics::setFunctions({}, {});
        DocumentFixture::TearDown();
    }

    // Counts the player statics instead of touching the engine's.
    void countStatics()
    {
        // The comma operator counts the call and then yields 0, so the caller gets its integer
        // result while the test sees how often it was called.
        qb::document::PlayerStatics::setFunctions([this] { return ++acquired, 0; }, [this] { return ++released, 0; });
    }

    int acquired = 0;
    int released = 0;
};

// Keeps the order of the array, so one ElementsAre checks both which panels there are and where
// they stand. The entries must not be null.
std::vector<std::string> nibNames(const std::vector<std::shared_ptr<qb::panels::expandablePanel>>& panels)
{
    std::vector<std::string> names;
    for (const auto& p : panels) names.push_back(p->nibName().toStdString());
    return names;
}

}  // namespace

TEST_F(ControllerTest, WindowIsBuiltFromTheFormWithThreePages)
{
    ZQSController document;
    ASSERT_NE(document.window(), nullptr);
    EXPECT_EQ(document.window()->objectName(), "_mainWindow");
    EXPECT_EQ(document.ui()->_pages->count(), 3);
    // Found by object name below the window rather than through ui(), which shows that the form's
    // widgets really hang under this window.
    EXPECT_NE(document.window()->findChild<QWidget*>("_conversionTable"), nullptr);
}

// Offscreen there are no native windows to draw into: the edit room gets its player, without a
// picture or a timeline, and nothing draws into memory it does not own.
TEST_F(ControllerTest, EditRoomOffscreenHasAPlayerButDrawsNothing)
{
    ZQSController document;
    // Called directly because this test never loads or shows the window, and the checks below are
    // about what this step makes and what it leaves out.
    document.projectWindow().player().initializeTimeline();
    ASSERT_TRUE(document.projectWindow().player().mediaPlayer());
    EXPECT_FALSE(document.projectWindow().player().visualizer());
    EXPECT_FALSE(document.projectWindow().player().timeline());
}

TEST_F(ControllerTest, NewDocumentStartsWithItsDefaults)
{
    ZQSController document;
    ASSERT_NE(document.undoStack(), nullptr);
    EXPECT_EQ(document.undoStack()->maxDepth(), 50u);
    EXPECT_FALSE(document.isDocumentEdited());
    ASSERT_NE(document.transcodePlugin(), nullptr);
    ASSERT_NE(document.jpgTranscodePlugin(), nullptr);

    EXPECT_EQ(document.displayName(), "Untitled");
    // A document that was never saved already has a file URL, built from the fixture's home()
    // folder, so the expected path does not depend on who runs the test.
    EXPECT_EQ(document.fileURL(), QUrl::fromLocalFile(home() + "/Documents/Zorvi Projects/Untitled.zqs"));
}

TEST_F(ControllerTest, EditedFlagCarriesTheWindowMark)
{
    ZQSController document;
    document.setDocumentModified(true);
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_TRUE(document.window()->isWindowModified());
    // Cleared again to show that the window's mark follows the flag both ways and does not stick
    // once set.
    document.setDocumentModified(false);
    EXPECT_FALSE(document.window()->isWindowModified());
}

TEST_F(ControllerTest, DataOfTypeAndReadFromDataAreRefused)
{
    ZQSController document;
    ZQSController::DocumentError error;
    EXPECT_FALSE(document.dataOfType("ZQS Project", &error).has_value());
    EXPECT_EQ(error.code, -4);
    // Emptied between the two calls, so that the second -4 cannot be one left over from the first.
    error = {};
    EXPECT_FALSE(document.readFromData(QByteArray("{}"), "ZQS Project", &error));
    EXPECT_EQ(error.code, -4);
    EXPECT_EQ(ZQSController::extractVideoStateParserFromAEPLVideoClip(nullptr), nullptr);
}

// The handlers go with the document: a post after it has gone must reach nothing.
TEST_F(ControllerTest, UndoPushingFollowsTheSuspendAndResumeNotifications)
{
    auto& centre = qb::platform::NotificationCenter::defaultCenter();
    {
        ZQSController document;
        EXPECT_TRUE(document.autoPushingUndoState());
        centre.post("com.zorvi.quorbeamStudio.ZV_SuspendAutoPushingUndoState");
        EXPECT_FALSE(document.autoPushingUndoState());
        centre.post("com.zorvi.quorbeamStudio.ZV_ResumeAutoPushingUndoState");
        EXPECT_TRUE(document.autoPushingUndoState());
        // Pressing and releasing a slider has the same effect as suspend and resume, so a drag
        // does not push an undo state for each step on the way.
        centre.post("com.zorvi.quorbeamStudio.ZV_NSSliderNotifications_MouseDown");
        EXPECT_FALSE(document.autoPushingUndoState());
        centre.post("com.zorvi.quorbeamStudio.ZV_NSSliderNotifications_MouseUp");
        EXPECT_TRUE(document.autoPushingUndoState());
    }
    // There is no expectation here: a handler still registered would run on the destroyed
    // document, and getting past this post is the check.
    centre.post("com.zorvi.quorbeamStudio.ZV_SuspendAutoPushingUndoState");
}

TEST_F(ControllerTest, SavedWindowFrameIsUsedOnlyWhollyOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect inside(screen.topLeft() + QPoint(20, 30), QSize(screen.width() * 2 / 3, screen.height() * 2 / 3));
    // Example with a screen 900 wide starting at 0: inside is 600 wide from x = 20, the shift is
    // 900 - 300 = 600, and the frame then runs from 620 to 1220, well past the right edge.
    const QRect partlyOutside = inside.translated(screen.width() - inside.width() / 2, 0);
    const struct {
        const char* name;
        QRect saved;
        bool applied;
        bool shown;
    } cases[] = {{"inside", inside, true, true}, {"partly outside", partlyOutside, false, true},
                 {"zero", QRect(), false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZQSController document;
        document.setSavedWindowRect(c.saved);
        document.windowControllerDidLoadNib();
        // Compared as a truth value, so a refused frame only has to differ from the saved one and
        // the test does not fix which frame is used instead. Refusal does not mean hidden: the
        // partly outside case is still shown, the empty rectangle is not.
        EXPECT_EQ(document.window()->geometry() == c.saved, c.applied);
        EXPECT_EQ(document.window()->isVisible(), c.shown);
    }
}

TEST_F(ControllerTest, StartButtonIsEnabledOnlyWithAWaitingJob)
{
    using namespace qb::jobstatus;
    const struct {
        const char* name;
        std::vector<std::int32_t> statuses;
        bool enabled;
    } cases[] = {{"empty", {}, false},
                 {"none waiting", {kConverting, kConverted, kMissingFiles}, false},
                 {"one waiting", {kConverted, kWaiting}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZQSController document;
        for (const std::int32_t status : c.statuses) {
            auto job = std::make_shared<qb::ZQSConvertItem>();
            job->setStatus(status);
            // The jobs go straight into the list before the window is loaded, because the button
            // is judged by what that one call makes of them. In the last case the waiting job
            // comes second, so looking at the first job alone would fail.
            document.projectWindow().conversion().conversionList().push_back(job);
        }
        document.windowControllerDidLoadNib();
        EXPECT_FALSE(document.ui()->_doConversions->isHidden());
        EXPECT_EQ(document.ui()->_doConversions->isEnabled(), c.enabled);
        EXPECT_TRUE(document.ui()->_doStep2->isHidden());
    }
}

TEST_F(ControllerTest, PresetsAreListedWithNoneFirstAndNotAtAllWithoutIt)
{
    qb::corrections::PresetStore store(qb::presetPlistPath().toStdString());
    std::string error;
    ASSERT_TRUE(store.store("warm", qb::Dictionary{}, error)) << error;
    ASSERT_TRUE(store.store("Cool", qb::Dictionary{}, error)) << error;
    {
        ZQSController document;
        document.windowControllerDidLoadNib();
        ASSERT_NE(document.projectWindow().databases().presets(), nullptr);
        // Two presets are stored by now, yet the model stays empty, because the list depends on a
        // preset called "none" being there.
        EXPECT_EQ(document.projectWindow().databases().presets()->rowCount(), 0);
    }
    ASSERT_TRUE(store.store("none", qb::Dictionary{}, error)) << error;
    // A new document is made so that the list is built again from the store after "none" was
    // added.
    ZQSController document;
    document.windowControllerDidLoadNib();
    std::vector<std::string> names;
    for (const auto& item : document.projectWindow().databases().presets()->items()) names.push_back(item.presetName());
    // The presets were stored as warm, Cool, none, so the expected order shows that the list is
    // arranged and does not follow the order of storing.
    EXPECT_THAT(names, ElementsAre("none", "Cool", "warm"));
}

TEST_F(ControllerTest, CorrectionPanelsAreMadeInTheirArrays)
{
    ZQSController document;
    document.windowControllerDidLoadNib();
    EXPECT_THAT(nibNames(document.projectWindow().editRoom().videoPanels()),
                ElementsAre("StudioVideoExpandable", "studio3DExpandable", "StudioWBExpandable",
                            "StudioPrimariesExpandable", "StudioFramingExpandable"));
    // The same panels as the video array, with the audio panel put in second place.
    EXPECT_THAT(nibNames(document.projectWindow().editRoom().audioVideoPanels()),
                ElementsAre("StudioVideoExpandable", "audioExpandable", "studio3DExpandable", "StudioWBExpandable",
                            "StudioPrimariesExpandable", "StudioFramingExpandable"));
    EXPECT_THAT(nibNames(document.projectWindow().editRoom().audioPanels()), ElementsAre("audioExpandable"));
    EXPECT_THAT(nibNames(document.projectWindow().editRoom().titlePanels()), ElementsAre("StudioNleFontExpandableFraming"));
    ASSERT_NE(document.projectWindow().editRoom().lookPanel(), nullptr);
    EXPECT_FALSE(document.projectWindow().editRoom().lookPanel()->expanded());
    // One panel, shared by two arrays, is one object.
    EXPECT_EQ(document.projectWindow().editRoom().videoPanels()[0], document.projectWindow().editRoom().audioVideoPanels()[0]);
}

TEST_F(ControllerTest, PlayerStaticsAreReleasedOnlyWhenThisDocumentAcquiredThem)
{
    // Must come before the first document, or its calls would go uncounted.
    countStatics();
    { ZQSController neverShown; }
    EXPECT_EQ(acquired, 0);
    EXPECT_EQ(released, 0);
    {
        ZQSController shown;
        shown.windowControllerDidLoadNib();
        EXPECT_EQ(acquired, 1);
        EXPECT_EQ(released, 0);
    }
    // The release comes from the destructor and balances the one acquire. The document that was
    // never shown acquired nothing, so it must not release either.
    EXPECT_EQ(released, 1);
}

TEST_F(ControllerTest, TemplateLineNamesTemplateMusicAndGenre)
{
    // The wording depends on which entries are present: a title with an artist gives "MUSIC: Waves
    // BY Tide", an artist without a title gives "MUSIC BY: Tide", and an empty reference gives an
    // empty line.
    const struct {
        QVariantMap reference;
        QString shown;
    } cases[] = {
        {{}, ""},
        {{{"TemplateName", "Surf"}, {"SongTitle", "Waves"}, {"ArtistName", "Tide"}, {"Genre", "Rock"}},
         "TEMPLATE: Surf  MUSIC: Waves BY Tide  GENRE: Rock"},
        {{{"TemplateName", "Surf"}, {"SongTitle", "Waves"}}, "TEMPLATE: Surf  MUSIC: Waves"},
        {{{"TemplateName", "Surf"}, {"ArtistName", "Tide"}}, "TEMPLATE: Surf  MUSIC BY: Tide"},
        // Names are text, never markup.
        {{{"TemplateName", "<b>Surf</b>"}}, "TEMPLATE: <b>Surf</b>"},
    };
    for (const auto& c : cases) {
        ZQSController document;
        document.projectWindow().templates().setTemplateReference(c.reference);
        document.windowControllerDidLoadNib();
        // The label holds rich text, so it is rendered to plain text before comparing. An escaped
        // "<b>Surf</b>" comes back with its tags as letters, while an unescaped one would lose
        // them. Non-breaking spaces become ordinary ones to match the expected strings.
        QTextDocument shown;
        shown.setHtml(document.ui()->_templateDescription->text());
        EXPECT_EQ(shown.toPlainText().replace(QChar::Nbsp, ' '), c.shown);
    }
}
