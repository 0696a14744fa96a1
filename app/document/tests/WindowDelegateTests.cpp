// The project window's delegate: the user's resizes held while the tutorial shows, the layout
// after a resize, the close refused while conversions run, what a close takes down (and leaves to
// the other documents), and what becoming main reads.
#include "app/document/tests/support/WindowFixture.h"
#include "app/document/tests/support/EditRoomChoices.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/ProjectWindowLayout.h"
#include "app/document/ItemKind.h"
#include "app/document/ZQSController.h"
#include "app/import/ZQSConvertItem.h"
#include "app/uikit/ZVQSWindow.h"
#include "app/utilities/MainBundle.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "libs/metadata/MetadataDictionary.h"
#include "platform/notify/NotificationCenter.h"
#include "ui_ZQSProjectDocument.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

// The queue's running conversions and the bins' last clip, as the tests set and read them.
struct Access {
    static void startConversion(ZQSController& d)
    {
        d.projectWindow().conversion().converting().push_back(std::make_unique<qb::ConverterStatus>(nullptr, nullptr, 10, 0, true));
    }
    static void endConversions(ZQSController& d) { d.projectWindow().conversion().converting().clear(); }
    static qb::myGUID lastGuid(const ZQSController& d) { return qb::myGUID::fromBytes(d.bins().lastGuid()); }
    static std::int32_t lastFrame(const ZQSController& d) { return d.bins().lastFrame(); }
    // The edit room shows the panels of a codec clip without sound: a clip of that kind is put in
    // the edit bin and its row clicked on the edit room's page.
    static void showVideoPanels(ZQSController& d) { bintest::editMadeUpClip(d, std::make_shared<CodecKindOnly>()); }

private:
    // An empty editing playlist of a codec clip's kind, which is all that chooses the panels.
    class CodecKindOnly : public QBObjCMediaPlayerPlayListAssetEditingStoryboard {
    public:
        unsigned getType() override { return qb::document::kCodecClipItem; }
    };
};

namespace {

constexpr const char* kSuspendUndo = "com.zorvi.quorbeamStudio.ZV_SuspendAutoPushingUndoState";
constexpr const char* kResumeUndo = "com.zorvi.quorbeamStudio.ZV_ResumeAutoPushingUndoState";
constexpr const char* kClosingRefused =
    "Stop all conversions before closing project\nAll conversions must be stopped before the window can be closed";

void activate(QWidget* window)
{
    QEvent event(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window, &event);
}

class WindowDelegateTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        qb::document::PlayerStatics::setFunctions([this] { return ++acquired, 0; }, [this] { return ++released, 0; });
        asReturningUser();
    }

    // The codec's record of the clip and frame it showed last.
    static void writeLast(const qb::myGUID& guid, std::int64_t ufrm)
    {
        qb::Dictionary tags;
        tags["UFRM"] = qb::Value(ufrm);
        std::error_code ec;
        const auto stream = qb::MetadataDictionary::parseMetadata(tags, ec);
        ASSERT_TRUE(stream) << ec.message();
        const auto id = guid.bytes();
        fs::create_directories(qb::MetadataDictionary::lastPath().parent_path());
        std::ofstream out(qb::MetadataDictionary::lastPath(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(id.data()), 16);
        out.write(reinterpret_cast<const char*>(stream->data()), std::streamsize(stream->size()));
    }

    // Ends the import tutorial as the user does: "Next", then "Done".
    static void finishTutorial(ZQSController& d)
    {
        QTest::mouseClick(d.ui()->_tutorialNext, Qt::LeftButton);
        QTest::mouseClick(d.ui()->_tutorialNext, Qt::LeftButton);
    }

    int acquired = 0;
    int released = 0;
};

}  // namespace

TEST(ProjectWindowLayout, ArrowsSitUnderTheFirstAndThirdStep)
{
    const struct {
        int panel, first, third;
        int wantFirst, wantThird;
    } cases[] = {
        {600, 20, 20, 90, 490},
        {1200, 20, 30, 190, 985},
        {0, 20, 20, -10, -10},
    };
    for (const auto& c : cases) {
        const auto places = qb::document::stepArrowPlaces(c.panel, c.first, c.third);
        EXPECT_EQ(places.first, c.wantFirst) << c.panel;
        EXPECT_EQ(places.third, c.wantThird) << c.panel;
    }
}

TEST(ProjectWindowLayout, SavedFramesOpenWholeOnTheScreen)
{
    const QRect screen(0, 0, 1366, 740);
    const struct {
        QRect saved, want;
    } cases[] = {
        {{100, 50, 1000, 600}, {100, 50, 1000, 600}},   // fits: kept
        {{0, 0, 2116, 800}, {0, 0, 1366, 740}},         // larger than the screen
        {{900, 500, 1000, 600}, {366, 140, 1000, 600}}, // partly off the right and bottom
        {{-300, -40, 800, 600}, {0, 0, 800, 600}},      // partly off the left and top
    };
    for (const auto& c : cases) EXPECT_EQ(qb::document::frameOnScreen(c.saved, screen), c.want) << c.saved.x();
    // A second screen's area counts from its own origin.
    EXPECT_EQ(qb::document::frameOnScreen({1366, 0, 2116, 900}, {1366, 0, 1920, 1050}), QRect(1366, 0, 1920, 900));
}

TEST_F(WindowDelegateTest, AResizeLaysOutTheArrowsAndTheEditSplit)
{
    auto d = openWindow();
    auto& ui = *d->ui();
    ui._arrowPanel->resize(600, ui._arrowPanel->height());
    d->projectWindow().windowDidResize(d->window());
    EXPECT_EQ(ui._step1Arrow->x(), 90);
    EXPECT_EQ(ui._step3Arrow->x(), 490);

    // The same through the window's own resize, at whatever width its layout gives the bar; the
    // edit room shown, whose split the resize sets.
    d->window()->show();
    d->step2Click();
    d->window()->resize(1500, 900);
    pump();
    const int sixth = ui._arrowPanel->width() / 6;
    EXPECT_NEAR(ui._step1Arrow->geometry().center().x(), sixth, 1);
    EXPECT_NEAR(ui._step3Arrow->geometry().center().x(), 5 * sixth, 1);
    // The first pane at 118, or as near as its contents allow, however wide the window grows.
    QSplitter* split = ui._editSplitPanels;
    const int first = std::max(118, split->widget(0)->minimumSizeHint().width());
    EXPECT_EQ(split->sizes().value(0), first);
    d->window()->resize(1800, 900);
    pump();
    EXPECT_EQ(split->sizes().value(0), first);
}

TEST_F(WindowDelegateTest, TheArrowsFollowTheBarWhenAWindowOpensAtItsSavedSize)
{
    // A reopened project's window is given its saved frame before it is shown: the window's own
    // resize comes before its layout has widened the arrow bar.
    auto d = openWindow();
    auto& ui = *d->ui();
    d->window()->resize(1500, 900);
    d->window()->show();
    pump();
    const int sixth = ui._arrowPanel->width() / 6;
    ASSERT_GT(sixth, 100);
    EXPECT_NEAR(ui._step1Arrow->geometry().center().x(), sixth, 1);
    EXPECT_NEAR(ui._step3Arrow->geometry().center().x(), 5 * sixth, 1);
}

TEST_F(WindowDelegateTest, TheUserCannotResizeTheWindowWhileTheTutorialShows)
{
    QSettings().setValue(ZQSController::kSeenImportTutorialKey, false);
    auto d = openWindow();
    QMainWindow* window = d->window();
    window->setGeometry(100, 80, 1280, 800);
    window->show();
    // The window system answers moves and resizes later, each its own event, and a loaded
    // machine answers later still: every check waits until the window holds what its platform
    // window was last given, and still does a turn of the loop later.
    const auto settle = [&] {
        QSize last;
        return QTest::qWaitFor(
            [&] {
                pump();
                const QSize now = window->size();
                const bool same = now == last && window->windowHandle()->size() == now;
                last = now;
                return same;
            },
            10000);
    };
    // The window system's resizes, seen before the document's delegate sees them.
    struct Spontaneous : QObject {
        QList<QSize> sizes;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Resize && event->spontaneous())
                sizes << static_cast<QResizeEvent*>(event)->size();
            return false;
        }
    } seen;
    window->installEventFilter(&seen);
    const auto drag = [&](const QSize& to) {
        seen.sizes.clear();
        window->windowHandle()->resize(to);
        return QTest::qWaitFor(
                   [&] {
                       pump();
                       return seen.sizes.contains(to);
                   },
                   10000) &&
               settle();
    };

    ASSERT_TRUE(settle());
    d->step1Click();  // the tutorial, with the window moved to its size
    auto* sheet = window->findChild<QDialog*>("_tutorialSheet");
    ASSERT_TRUE(sheet && sheet->isVisible());
    ASSERT_TRUE(settle());
    const QSize tutorialSize = window->size();

    // A drag of the window's edge is answered with the size the window has.
    ASSERT_TRUE(drag(tutorialSize + QSize(200, 100)));
    EXPECT_EQ(window->size(), tutorialSize);

    finishTutorial(*d);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(sheet->isVisible());
    EXPECT_EQ(window->size(), QSize(1280, 800)) << "the tutorial gave the window back";
    ASSERT_TRUE(drag(QSize(1400, 900)));
    EXPECT_EQ(window->size(), QSize(1400, 900));
    window->removeEventFilter(&seen);

    // Other windows of the document are never held.
    QWidget other;
    EXPECT_EQ(d->projectWindow().windowWillResize(&other, QSize(10, 10), QSize(20, 20)), QSize(20, 20));
}

// The tutorial takes the window's frame when it starts, which may be before the window was placed
// whole (the window manager frames it later): the window still comes back whole, title bar and
// all, and so does it go to the tutorial's place.
TEST_F(WindowDelegateTest, TheTutorialLeavesTheWindowWholeOnTheScreen)
{
    QSettings().setValue(ZQSController::kSeenImportTutorialKey, false);
    auto d = openWindow();
    QMainWindow* window = d->window();
    window->setGeometry(700, 0, 1280, 1080);  // off the right, and the frame off the top and bottom
    window->show();
    const QRect screen = window->screen()->availableGeometry();
    const auto whole = [&] {
        return QTest::qWaitFor(
            [&] {
                pump();
                return screen.contains(window->frameGeometry());
            },
            3000);
    };
    d->step1Click();
    auto* sheet = window->findChild<QDialog*>("_tutorialSheet");
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_TRUE(whole()) << "under the tutorial the window is at " << window->frameGeometry().y();
    finishTutorial(*d);
    ASSERT_FALSE(sheet->isVisible());
    EXPECT_TRUE(whole()) << "after the tutorial the window is at " << window->frameGeometry().y() << " and "
                         << window->frameGeometry().height() << " high";
}

TEST_F(WindowDelegateTest, ClosingIsRefusedWhileConversionsRunAndSaidOnlyForARunningQueue)
{
    auto d = openWindow();
    QMainWindow* window = d->window();
    window->show();
    Access::startConversion(*d);

    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(alerts, std::vector<std::string>{kClosingRefused});
    EXPECT_EQ(released, 0) << "nothing was taken down";

    // Stopped by the user and still winding down: refused without a word.
    d->projectWindow().conversion().stopEveryConversion();
    EXPECT_FALSE(window->close());
    EXPECT_EQ(alerts.size(), 1u);

    Access::endConversions(*d);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(released, 1);
}

TEST_F(WindowDelegateTest, UnsavedChangesAreAskedAboutBeforeTheWindowCloses)
{
    int asked = 0, answer = -1;
    QString savedTo;
    ZQSController::setUnsavedChangesQuestion([&](ZQSController&) { return ++asked, answer; });
    ZQSController::setSavePanel([&](const QString&) { return savedTo; });
    struct Reset {
        ~Reset()
        {
            ZQSController::setUnsavedChangesQuestion({});
            ZQSController::setSavePanel({});
            ZQSController::setClosingWithoutQuestions(false);
        }
    } reset;

    // Nothing changed: closes without a question.
    {
        auto d = openWindow();
        d->window()->show();
        EXPECT_TRUE(d->window()->close());
        EXPECT_EQ(asked, 0);
    }
    auto changed = [&] {
        auto d = openWindow();
        d->window()->show();
        d->setDocumentModified(true);
        return d;
    };
    auto d = changed();
    // Cancel, and Save whose panel is cancelled: the window and its changes stay.
    EXPECT_FALSE(d->window()->close());
    answer = 1;
    EXPECT_FALSE(d->window()->close());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(d->window()->isVisible());
    EXPECT_TRUE(d->isDocumentEdited());
    // Save that fails (a place no folder can be made): the window and its changes stay, and the
    // user is told why.
    const QString notAFolder = root.path() + "/notes.txt";
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    savedTo = notAFolder + "/Kept.zqs";
    const std::size_t told = alerts.size();
    EXPECT_FALSE(d->window()->close());
    EXPECT_TRUE(d->window()->isVisible());
    EXPECT_TRUE(d->isDocumentEdited());
    EXPECT_FALSE(d->isNamedFile()) << "bound to a file it could not write";
    ASSERT_EQ(alerts.size(), told + 1) << "the failed save was not told";
    EXPECT_NE(alerts.back().find("could not be saved"), std::string::npos) << alerts.back();
    EXPECT_FALSE(QFileInfo::exists(savedTo));
    // Save into a folder: the package is written, then the window closes.
    savedTo = root.path() + "/Kept.zqs";
    EXPECT_TRUE(d->window()->close());
    EXPECT_TRUE(QFileInfo(savedTo).isDir());
    // Don't Save closes as it is.
    answer = 0;
    d = changed();
    EXPECT_TRUE(d->window()->close());
    EXPECT_EQ(asked, 5);
    // Quitting on a signal asks nobody.
    d = changed();
    ZQSController::setClosingWithoutQuestions(true);
    EXPECT_TRUE(d->window()->close());
    EXPECT_EQ(asked, 5);
}

// Quit asks this window first, Save names and writes it, then another window keeps the program
// open: this window stays, titled by the file it now is.
TEST_F(WindowDelegateTest, SavedFromTheQuitQuestionTheWindowIsTitledByItsFile)
{
    const QString path = root.path() + "/Beach Day.zqs";
    ZQSController::setUnsavedChangesQuestion([](ZQSController&) { return 1; });
    ZQSController::setSavePanel([&](const QString&) { return path; });
    struct Reset {
        ~Reset()
        {
            ZQSController::setUnsavedChangesQuestion({});
            ZQSController::setSavePanel({});
        }
    } reset;
    auto d = openWindow();
    d->window()->show();
    EXPECT_EQ(d->window()->windowTitle(), "Untitled[*]");
    d->setDocumentModified(true);
    ASSERT_TRUE(d->agreeToClose());
    d->withdrawCloseAgreement();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(d->window()->windowTitle(), "Beach Day[*]");
    EXPECT_FALSE(d->window()->isWindowModified());
}

TEST_F(WindowDelegateTest, ClosingOneDocumentTakesDownOnlyItsOwn)
{
    auto& centre = qb::platform::NotificationCenter::defaultCenter();
    auto closing = openWindow();
    auto staying = openWindow();
    closing->initializeMediaPlayer();
    staying->initializeMediaPlayer();
    const bool realPlayers = closing->projectWindow().player().mediaPlayer() && staying->projectWindow().player().mediaPlayer();
    ASSERT_EQ(acquired, 2);
    closing->projectWindow().templates().setTemplateReference({{"TemplateName", "Travel"}});

    closing->window()->show();
    ASSERT_TRUE(closing->window()->close());
    pump();

    EXPECT_EQ(released, 1) << "only what the closed window acquired";
    EXPECT_EQ(closing->projectWindow().player().mediaPlayer(), nullptr);
    EXPECT_EQ(closing->projectWindow().player().visualizer(), nullptr);
    EXPECT_EQ(closing->projectWindow().player().timeline(), nullptr);
    EXPECT_TRUE(closing->projectWindow().templates().templateReference().isEmpty());
    EXPECT_TRUE(closing->bins().editBinItems().empty());

    // The closed document observes nothing; the other still does.
    centre.post(kSuspendUndo);
    EXPECT_TRUE(closing->autoPushingUndoState());
    EXPECT_FALSE(staying->autoPushingUndoState());
    centre.post(kResumeUndo);
    EXPECT_TRUE(staying->autoPushingUndoState());

    if (realPlayers) {
        ASSERT_NE(staying->projectWindow().player().mediaPlayer(), nullptr);
        EXPECT_EQ(staying->projectWindow().player().mediaPlayer()->refreshVideo(), 0);
        EXPECT_EQ(staying->projectWindow().player().mediaPlayer()->setPlaySpeed(0), 0);
    }
    staying.reset();
    EXPECT_EQ(released, 2);
    closing.reset();
    EXPECT_EQ(released, 2) << "a closed document gives nothing back twice";
}

TEST_F(WindowDelegateTest, ClosingAFloatingSettingPanelCollapsesItsPanel)
{
    auto d = openWindow();
    ASSERT_FALSE(d->projectWindow().editRoom().videoPanels().empty());
    Access::showVideoPanels(*d);
    const auto& panel = d->projectWindow().editRoom().videoPanels()[1];
    panel->setExpanded(true);

    qb::ZVQSSettingPanel floating;
    floating.setSourcePanel(1);
    d->projectWindow().becomeDelegateOf(&floating);
    floating.show();
    // What the project window's close asks is not the panel's: it closes with changes unsaved
    // and conversions running, and nobody is asked.
    int asked = 0;
    ZQSController::setUnsavedChangesQuestion([&](ZQSController&) { return ++asked, -1; });
    struct Reset {
        ~Reset() { ZQSController::setUnsavedChangesQuestion({}); }
    } reset;
    d->setDocumentModified(true);
    Access::startConversion(*d);
    const bool closed = floating.close();
    Access::endConversions(*d);
    ASSERT_TRUE(closed);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_FALSE(panel->expanded());
    EXPECT_EQ(released, 0) << "the project window stays as it was";
}

TEST_F(WindowDelegateTest, BecomingMainShowsTheTutorialOnceThenReadsTheCodecsLastClip)
{
    QSettings().setValue(ZQSController::kSeenImportTutorialKey, false);
    QSettings().setValue("autoFindLast", true);
    qb::myGUID guid;
    {
        auto bytes = qb::myGUID{}.bytes();
        bytes[15] = 0x42;
        guid = qb::myGUID::fromBytes(bytes);
    }
    writeLast(guid, 1003);

    // Hidden, so that only these activations reach it.
    auto d = openWindow();
    QMainWindow* window = d->window();
    activate(window);
    auto* sheet = window->findChild<QDialog*>("_tutorialSheet");
    ASSERT_TRUE(sheet && sheet->isVisible()) << "the first activation runs the tutorial";
    EXPECT_TRUE(Access::lastGuid(*d).isZero()) << "the first activation reads nothing";
    EXPECT_TRUE(QSettings().value("autoFindLast").toBool());
    finishTutorial(*d);
    pump();
    ASSERT_FALSE(sheet->isVisible());

    activate(window);
    pump();
    EXPECT_FALSE(sheet->isVisible()) << "the tutorial ran once";
    EXPECT_EQ(Access::lastGuid(*d), guid);
    EXPECT_EQ(Access::lastFrame(*d), 1003);
    EXPECT_FALSE(QSettings().value("autoFindLast").toBool());

    fs::remove(qb::MetadataDictionary::lastPath());
    activate(window);
    EXPECT_TRUE(Access::lastGuid(*d).isZero());
    EXPECT_EQ(Access::lastFrame(*d), 0);
}
