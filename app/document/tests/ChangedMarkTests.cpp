// The changed mark ("*") and the question at close follow what the project stores: choosing a
// clip, switching pages and another project coming and going leave a saved project unmarked; a
// relink at opening and a queued conversion stay marked across the pages and are asked about at
// close; a value typed or dragged when the window closes is the value asked about and saved.
#include "app/document/tests/support/ClipsProject.h"
#include "app/document/tests/support/EditRoomChoices.h"
#include "app/document/tests/support/RelinkAnswers.h"
#include "app/document/tests/support/WindowFixture.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/ZQSController.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/utilities/ZV_NSSlider.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "platform/notify/NotificationCenter.h"
#include "ui_ZQSProjectDocument.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSettings>
#include <QTableWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

// Replaces the question at close with one that counts itself in `asked`, runs `onQuestion` while
// the document is still waiting, and then returns `answer`. A test sets the answer and the hook
// before it closes a window, and afterwards compares `asked` with the number of questions it
// expects.
class ChangedMarkTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        asReturningUser();
        // The handler is set on the class, not on one document, so it also counts questions from a
        // second project opened during a test.
        ZQSController::setUnsavedChangesQuestion([this](ZQSController& d) {
            ++asked;
            if (onQuestion) onQuestion(d);
            return answer;
        });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is taken away before the fixture goes; left in
        // place, a later close would call into a destroyed object. The save panel that a derived
        // test may have set is cleared along with it.
        ZQSController::setUnsavedChangesQuestion({});
        ZQSController::setSavePanel({});
        WindowFixture::TearDown();
    }

    fs::path dir() const { return fs::path(root.path().toStdString()); }
    static QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

    // A project of three converted clips, in the edit bin and on the storyboard, saved at `target`.
    void saveProject(const fs::path& clips, const fs::path& target)
    {
        // A fatal assertion inside a helper returns from that helper alone. The macro makes the
        // failure stop this function too, and callers wrap their call in the same way.
        ASSERT_NO_FATAL_FAILURE(saveClipsProject(mainThread, clips, {"One.mov", "Two.mov", "Three.mov"}, target));
    }

    // A project opened as File > Open opens it: read, its window set up and shown.
    std::unique_ptr<ZQSController> open(const fs::path& package)
    {
        auto d = std::make_unique<ZQSController>();
        d->setPackageMainThread(&mainThread);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a
        // function that returns a value. The package is read before the window is set up, so the
        // window starts from the loaded project.
        EXPECT_TRUE(d->readFromURL(urlOf(package), ZQSController::kProjectType));
        d->windowControllerDidLoadNib();
        d->window()->show();
        pump();
        return d;
    }
    // A new project's window, shown; its edit room opens on no template.
    std::unique_ptr<ZQSController> blank()
    {
        auto d = std::make_unique<ZQSController>();
        d->projectWindow().templates().setOffersTemplateBrowser(false);
        d->windowControllerDidLoadNib();
        d->window()->show();
        pump();
        return d;
    }

    // True when either the document or its window title shows a change. A false result therefore
    // proves both clear, while a true one does not prove both set; tests that need this check the
    // two separately.
    static bool marked(ZQSController& d) { return d.isDocumentEdited() || d.window()->isWindowModified(); }

    // Counts over the whole test, so tests that loop over cases set it back to 0 for each one.
    int asked = 0;
    int answer = -1;  // Cancel
    std::function<void(ZQSController&)> onQuestion;
    RelinkAnswers relink;
};

TEST_F(ChangedMarkTest, ASavedProjectLeftAloneStaysUnmarkedWhateverIsChosenOrShown)
{
    const fs::path project = dir() / "Trip.zqs";
    // Saved once and reopened for each case. This works because no case saves, so each one starts
    // from the same file.
    ASSERT_NO_FATAL_FAILURE(saveProject(dir() / "Converted", project));

    struct Case {
        const char* what;
        std::function<void(ZQSController&)> act;
    };
    const Case cases[] = {
        {"opened and left alone", [](ZQSController&) {}},
        {"an edit-bin clip chosen",
         [](ZQSController& d) {
             d.step2Click(nullptr);
             bintest::selectRows(d.ui()->_qbMovClipTable, {1});
         }},
        {"the pages switched", [](ZQSController& d) {
             d.step2Click(nullptr);
             d.step1Click(nullptr);
             d.step2Click(nullptr);
         }},
        {"another project opened, a clip chosen in it, and closed",
         [this, &project](ZQSController&) {
             // The second window reads the same package while the first is still open. Its closing
             // goes through the same counted handler, so a question from either project would make
             // the case fail.
             auto other = open(project);
             other->step2Click(nullptr);
             bintest::selectRows(other->ui()->_qbMovClipTable, {0});
             pump();
             other->window()->close();
         }},
        {"a picture refresh asked for by another project's clip",
         [this](ZQSController&) {
             // The clip belongs to no open document. A document that took the notification for its
             // own without looking at the clip sent with it would be marked here.
             const auto clip = bintest::codecClip((dir() / "Other.mov").string(), 7, mainThread);
             qb::platform::NotificationCenter::defaultCenter().post(ZQSController::kRefreshNeededNotification, clip.get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked = 0;
        auto d = open(project);
        ASSERT_FALSE(marked(*d)) << "opened as changed";
        c.act(*d);
        // Lets queued events run before the checks, so a mark that is set late is noticed as well.
        pump();
        EXPECT_FALSE(d->isDocumentEdited());
        EXPECT_FALSE(d->window()->isWindowModified());
        // The answer is still Cancel, so a question here would show twice: the window would stay
        // open and `asked` would be 1.
        EXPECT_TRUE(d->window()->close());
        EXPECT_EQ(asked, 0) << "closing asked about a change nobody made";
    }
}

TEST_F(ChangedMarkTest, ARelinkAtOpeningAndAQueuedConversionStayMarkedAcrossThePagesAndAreAskedAbout)
{
    // The project's movies moved: the one question at opening relinks them all.
    const fs::path project = dir() / "Trip.zqs";
    ASSERT_NO_FATAL_FAILURE(saveProject(dir() / "Converted", project));
    // Done after saving, so the paths stored in the project lead nowhere at the next opening. The
    // project package itself stays where it is.
    fs::rename(dir() / "Converted", dir() / "Moved");
    const auto openMoved = [&] {
        // Set again for each opening, since each one asks anew for as long as the saved file holds
        // the old paths. One movie's new place is the answer for all three.
        relink.answers = {(dir() / "Moved" / "One.mov").string()};
        return open(project);
    };

    // The project opened again as it was saved, and a conversion queued in it.
    const auto queued = [&] {
        auto d = openMoved();
        QString error;
        // The relink has already marked the document. Saving clears that mark, so the change seen
        // later can come only from the queued conversion.
        EXPECT_TRUE(d->saveDocument(&error)) << error.toStdString();
        EXPECT_FALSE(d->isDocumentEdited());
        const std::string source = (dir() / "ZORV0001.MP4").string();
        // The file merely has to exist; its content is no movie, and the clip's properties are
        // given by hand below. The temporary stream is closed at the end of the statement, before
        // the path is used.
        std::ofstream(source) << "clip";
        auto clip = std::make_unique<qb::ZQSImportItem>();
        clip->setGroup(qb::group::kMono, qb::kSourceMovieFile, {source});
        clip->setMovies({}, {}, std::nullopt, {qb::Value(qb::Dictionary{})}, 300, 1920, 1080, 30, false, 1001, 2);
        clip->setInPoint(0);
        clip->setOutPoint(300);
        // Ownership passes to the bin here, and `clip` is null afterwards. The row is then
        // selected before the click, because the convert button works from a selected source clip.
        d->bins().addSourceClip(std::move(clip));
        bintest::selectRows(d->ui()->_sourceClipTable, {0});
        d->projectWindow().conversion().addToConvertClick();
        EXPECT_EQ(d->projectWindow().conversion().conversionList().size(), 1u) << "nothing queued";
        return d;
    };

    struct Case {
        const char* what;
        std::function<std::unique_ptr<ZQSController>()> make;
    };
    // The order matters. The first case ends with Cancel and leaves the old paths in the file; the
    // second saves the relinked ones. The other way round, the first case would find nothing to
    // relink and open unmarked.
    const Case cases[] = {{"relinked at opening", openMoved}, {"a conversion queued", queued}};
    // Opened on the import page, where it was saved: the edit room first shows its storyboard later.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked = 0;
        auto d = c.make();
        ASSERT_TRUE(d->isDocumentEdited());
        EXPECT_TRUE(d->window()->isWindowModified());
        d->step2Click(nullptr);
        pump();
        EXPECT_TRUE(d->isDocumentEdited()) << "the edit room cleared the change";
        EXPECT_TRUE(d->window()->isWindowModified());
        d->step1Click(nullptr);
        pump();
        EXPECT_TRUE(marked(*d));
        // Cancel keeps the window and its change.
        EXPECT_FALSE(d->window()->close());
        // Exactly one question: switching pages asked nothing, and the refused close asked once.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(d->isDocumentEdited());
    }
}

// The white-balance panel of a codec clip chosen in the edit bin, in the project window.
class ValuesInFlightTest : public ChangedMarkTest {
protected:
    // Finds the panel by its nib name and skips empty entries. The pointer is borrowed from the
    // edit room, and null means that the chosen clip has no such panel.
    qb::panels::expandablePanel* whiteBalance(ZQSController& d)
    {
        for (const auto& p : d.projectWindow().editRoom().videoPanels())
            if (p && p->nibName() == QLatin1String("StudioWBExpandable")) return p.get();
        return nullptr;
    }
    // A saved project whose edit bin holds one codec clip, chosen, its white balance open.
    void openClip()
    {
        const fs::path project = dir() / "Kelvin.zqs";
        doc = blank();
        clip = bintest::codecClip((dir() / "Grey.mov").string(), 9, mainThread);
        ASSERT_TRUE(clip);
        doc->step2Click(nullptr);
        bintest::chooseInEditBin(*doc, clip);
        pump();
        // The document is new and has no file yet, so saving asks the panel for a path. The path
        // is captured by value because the handler outlives this function.
        ZQSController::setSavePanel([project](const QString&) { return QString::fromStdString(project.string()); });
        QString error;
        // Saved after the clip is added and chosen, so whatever is marked later comes from the
        // typed or dragged value alone.
        ASSERT_TRUE(doc->saveDocument(&error)) << error.toStdString();
        ASSERT_FALSE(marked(*doc));
        panel = whiteBalance(*doc);
        ASSERT_TRUE(panel);
        panel->setExpanded(true);
        pump();
        field = panel->outlet<QLineEdit>("_kelvinText");
        slider = panel->outlet<qb::ZV_NSSlider>("_kelvinSlider");
        ASSERT_TRUE(field && slider);
        ASSERT_TRUE(field->isVisible() && slider->isVisible()) << "the white balance is not shown";
        // Typing needs an active window: without it the field may not hold the focus, and the
        // uncommitted edit the test depends on would not exist.
        doc->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(doc->window()));
    }
    // Reads the value the clip holds, not what the field or slider shows, so it tells whether an
    // edit was really taken over. A missing or non-numeric value gives -1, which no test expects.
    double kelvin() const
    {
        const auto v = clip->valueForKey("kelvin");
        return v && v->toDouble() ? *v->toDouble() : -1;
    }

    std::unique_ptr<ZQSController> doc;
    std::shared_ptr<CodecClip> clip;
    qb::panels::expandablePanel* panel = nullptr;
    QLineEdit* field = nullptr;
    qb::ZV_NSSlider* slider = nullptr;
};

TEST_F(ValuesInFlightTest, AKelvinTypedWithoutEnterIsTakenBeforeTheCloseAsksAndSaved)
{
    ASSERT_NO_FATAL_FAILURE(openClip());
    field->setFocus();
    // Selecting the old text makes the typed digits replace it. No Enter follows and the focus
    // stays, so at the close the value is still in the field alone.
    field->selectAll();
    QTest::keyClicks(field, "3200");
    ASSERT_EQ(field->text(), "3200");
    double atQuestion = -1;
    onQuestion = [&](ZQSController&) { atQuestion = kelvin(); };
    answer = 1;  // Save
    EXPECT_TRUE(doc->window()->close());
    EXPECT_EQ(asked, 1) << "the typed value was no change to ask about";
    // The value is read inside the question, which proves the order: the field is committed first,
    // then the user is asked. The tolerance of 1 leaves room for rounding between field and clip.
    EXPECT_NEAR(atQuestion, 3200, 1) << "the question came before the typed value was taken";
    EXPECT_NEAR(kelvin(), 3200, 1);
    EXPECT_FALSE(doc->isDocumentEdited()) << "Save left the change unsaved";
}

TEST_F(ValuesInFlightTest, ASliderDragEndsWhenTheCloseAsksAndTheValueShownIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(openClip());
    const double before = kelvin();
    // The knob, where it is drawn.
    slider->grab();
    const QPoint from = slider->knobRect().center().toPoint();
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // A drag move names no button as its cause but reports the left one as held. It goes an eighth
    // of the slider's width to the right and is sent directly, so it has been handled when the
    // next line runs.
    QMouseEvent move(QEvent::MouseMove, QPointF(from.x() + slider->width() / 8, from.y()),
                     slider->mapToGlobal(QPointF(from.x() + slider->width() / 8, from.y())), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    // No release is ever sent, so the drag is still going on when the window is closed.
    ASSERT_TRUE(slider->isSliderDown()) << "no drag under way";
    const int dragged = slider->value();
    int atQuestion = -1;
    double kelvinAtQuestion = -1;
    // Starts as true, so the check below also fails if the question never comes.
    bool downAtQuestion = true;
    onQuestion = [&](ZQSController&) {
        atQuestion = slider->value();
        kelvinAtQuestion = kelvin();
        downAtQuestion = slider->isSliderDown();
        // The pointer goes on moving while the question is up.
        QMouseEvent further(QEvent::MouseMove, QPointF(slider->width() - 2, from.y()),
                            slider->mapToGlobal(QPointF(slider->width() - 2, from.y())), Qt::NoButton, Qt::LeftButton,
                            Qt::NoModifier);
        // Sent after the values were noted, and aimed near the right edge. A slider still
        // following the pointer would end far from `dragged`, and the clip would be saved with a
        // value the user was not asked about.
        QApplication::sendEvent(slider, &further);
    };
    answer = 1;  // Save
    EXPECT_TRUE(doc->window()->close());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(downAtQuestion) << "the drag went on under the question";
    EXPECT_EQ(atQuestion, dragged);
    EXPECT_EQ(slider->value(), dragged) << "the knob followed the pointer under the question";
    EXPECT_NE(kelvinAtQuestion, before) << "the drag changed nothing";
    // Compared exactly, without a tolerance: the same stored value is read twice, and nothing may
    // change it between the question and the end of the save.
    EXPECT_EQ(kelvin(), kelvinAtQuestion) << "what was saved is not what the question was about";
    EXPECT_FALSE(doc->isDocumentEdited());
}

}  // namespace
