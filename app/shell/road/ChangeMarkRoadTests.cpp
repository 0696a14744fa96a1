// The change-mark road: a saved project opened again at the start, its first clip put on the
// storyboard from the edit bin with a click and Return, marks the window changed and Ctrl+W asks.
// On that clip a Kelvin typed and entered is taken back by Ctrl+Z with the Kelvin box still holding
// the keys, as Edit > Undo takes it back, and Ctrl+Shift+Z brings it again.
#include "ProjectRoadFixture.h"

namespace {

using namespace project_road;

// A failed ASSERT leaves only the helper it stands in, so the test calls the void helpers inside
// ASSERT_NO_FATAL_FAILURE to stop as well.
class ChangeMarkRoad : public ProjectRoad {
protected:
    // Looks through both panel lists and takes the first visible match; a hidden panel of the same
    // nib is passed over, and null means that none is on screen.
    qb::panels::expandablePanel* panelNamed(const char* nib)
    {
        for (const auto* list : {&doc_->projectWindow().editRoom().audioVideoPanels(), &doc_->projectWindow().editRoom().videoPanels()})
            for (const auto& p : *list)
                if (p && p->nibName() == QLatin1String(nib) && p->isVisible()) return p.get();
        return nullptr;
    }
    // The section `nib` of the clip being edited, opened.
    qb::panels::expandablePanel* openSection(const char* nib)
    {
        // Null only when no such panel shows within 10 s. The wait for its content is not checked
        // here, so the caller has to test the field it wants from the panel.
        qb::panels::expandablePanel* panel = nullptr;
        if (!road::waitFor([&] { return (panel = panelNamed(nib)) != nullptr; }, 10000)) return nullptr;
        if (!panel->expanded()) QTest::mouseClick(panel->showDetailButton(), Qt::LeftButton);
        road::waitFor([&] { return panel->content() != nullptr; }, 10000);
        return panel;
    }
    // Looked up anew on each call and null while the section is not visible, so a wait can call it
    // again and again across an undo.
    QLineEdit* kelvinField()
    {
        auto* panel = panelNamed("StudioWBExpandable");
        return panel ? panel->outlet<QLineEdit>("_kelvinText") : nullptr;
    }
    // The clip of cell `index` clicked on the storyboard, and taken up for editing.
    void clickCell(unsigned index)
    {
        // The wait's condition fills this in, asking for the cell's place on each pass until the
        // storyboard has one to give.
        std::optional<QPoint> at;
        ASSERT_TRUE(road::waitFor([&] { return (at = itemAt(0, index)).has_value(); }, 10000)) << "no cell " << index;
        QTest::mouseClick(timelineWindow(), Qt::LeftButton, {}, *at);
        ASSERT_TRUE(road::waitFor([&] { return doc_->editsStoryboardItem(); }, 10000)) << "cell " << index << " is not taken up";
    }
    // The edit bin's row clicked, and Return pressed, as a person puts a clip on the storyboard.
    void putBinRowOnStoryboard(int row)
    {
        QTableWidget* bin = ui()._qbMovClipTable;
        // The row must exist before its rectangle is asked for: row 0 needs a row count of at
        // least 1.
        ASSERT_TRUE(road::waitFor([&] { return bin->isVisible() && bin->rowCount() > row; })) << "no clip in the edit bin";
        QTest::mouseClick(bin->viewport(), Qt::LeftButton, {}, bin->visualRect(bin->model()->index(row, 0)).center());
        // Return is sent to the window, not to the table, and goes to whichever widget has the
        // keys; without this wait it could land elsewhere.
        ASSERT_TRUE(road::waitFor([&] { return bin->hasFocus(); })) << "the click left the edit bin without the keys";
        // Counted before the key, so that exactly one more is demanded: 0 becomes 1 on the empty
        // storyboard of this test.
        const qsizetype before = storyboardFiles().size();
        QTest::keyClick(window()->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(road::waitFor([&] { return storyboardFiles().size() == before + 1; }, 10000))
            << "Return put no clip on the storyboard";
    }
    std::string undoName() const
    {
        // With no current state there is nothing to undo, and the empty name simply fails the
        // comparisons.
        const auto state = doc_->undoStack()->currentState();
        return state ? state->name() : std::string();
    }
};

// Each step builds on the one before: the first run leaves the saved project, the second adds the
// clip, and the cancelled close keeps that clip for the Kelvin edit. That is why most checks end
// the test on failure.
TEST_F(ChangeMarkRoad, AClipAddedToAnOpenedProjectIsAChangeAndCtrlZInANumberBoxUndoes)
{
    const QString project = root() + "/Documents/Marks.zqs";
    ASSERT_TRUE(QDir().mkpath(root() + "/Documents"));

    step("a project of the card's two clips, saved with an empty storyboard, and the program quit");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importCard());
    ASSERT_NO_FATAL_FAILURE(convertAll(2));
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    {
        // Set up before the menu item is triggered, because trigger() runs the save at once and
        // the file dialog opens inside that call.
        road::FileDialogAnswer answer(project);
        menuItem("saveDocument")->trigger();
        ASSERT_TRUE(answer.answered()) << "Save asked for no name";
    }
    // The mark must be gone before the quit, or the quit would ask about unsaved changes.
    ASSERT_TRUE(road::waitFor([&] { return !window()->isWindowModified(); })) << "the save left the unsaved mark";
    menuItem("terminate")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return ended(); })) << "a saved project did not quit";
    alerts_.take();

    step("started again on the saved project: a clip of the edit bin clicked, Return");
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_TRUE(window()->windowTitle().startsWith("Marks")) << "the last project does not reopen";
    // The reopened project may already show the edit page; it is opened only when it does not.
    if (!ui()._editPage->isVisible()) {
        ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    }
    ASSERT_TRUE(timelineShown()) << "no timeline";
    // The starting point for the check of the mark below: a star found there can then only come
    // from the added clip.
    ASSERT_FALSE(window()->isWindowModified()) << "the project opened as changed";
    ASSERT_NO_FATAL_FAILURE(focus(doc_));
    ASSERT_NO_FATAL_FAILURE(putBinRowOnStoryboard(0));
    EXPECT_EQ(undoName(), "Add Clip");
    // The native window's title is read because Qt puts the star there; the widget's own
    // windowTitle() keeps the placeholder unchanged.
    EXPECT_TRUE(road::waitFor([&] { return window()->windowHandle()->title().contains(QLatin1Char('*')); }, 5000))
        << "the title shows no unsaved mark: " << window()->windowHandle()->title().toStdString();

    step("Ctrl+W asks; Cancel keeps the window and its clip");
    // The answer is lined up before the key, since the question may open and wait while the key is
    // still being handled.
    alerts_.answerNext(kUnsavedQuestion, "Cancel");
    QTest::keyClick(window()->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); }, 10000)) << "Ctrl+W closed without asking";
    // A window that stays open gives no event to wait for, so a wrong close gets 200 ms to show
    // itself.
    QTest::qWait(200);
    ASSERT_TRUE(window()->isVisible());
    EXPECT_EQ(storyboardFiles().size(), 1);

    step("on the clip, 3200 K typed and entered; Ctrl+Z with the Kelvin box holding the keys");
    ASSERT_NO_FATAL_FAILURE(clickCell(0));
    ASSERT_TRUE(openSection("StudioWBExpandable")) << "no white balance for the clip";
    QLineEdit* kelvin = kelvinField();
    ASSERT_TRUE(kelvin && kelvin->isVisible() && kelvin->isEnabled()) << "the Kelvin box cannot be typed into";
    const QString kelvinBefore = kelvin->text();
    // Were the box at 3200 already, entering it would change nothing and the later return to the
    // old value would prove nothing.
    ASSERT_NE(kelvinBefore, "3200");
    ASSERT_NO_FATAL_FAILURE(focus(doc_));
    QTest::mouseClick(kelvin, Qt::LeftButton);
    // The click gives the box the keyboard, as typing needs.
    kelvin->setFocus();
    ASSERT_TRUE(road::waitFor([&] { return kelvin->hasFocus(); }, 10000)) << "the Kelvin box has not the keys";
    // The typed digits replace the old value; a box holding 5000 with the cursor at its end would
    // otherwise read 50003200.
    kelvin->selectAll();
    QTest::keyClicks(kelvin, "3200");
    QTest::keyClick(kelvin, Qt::Key_Return);
    ASSERT_TRUE(road::waitFor([&] { return undoName() == "White Balance"; }, 10000))
        << "the Kelvin entered is no undo step: " << undoName();
    // The box must still have the keys after Return, because a line edit has an undo of its own
    // for Ctrl+Z, and the document's undo has to win over it.
    ASSERT_TRUE(road::waitFor([&] { return kelvin->hasFocus(); }, 2000)) << "the keys went to "
                                    << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                                    : std::string("nothing"))
                                    << (window()->isActiveWindow() ? "" : " in another window");
    // One step back: the current state goes from "White Balance" to "Add Clip", so the clip itself
    // stays.
    QTest::keyClick(window()->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(road::waitFor([&] { return undoName() == "Add Clip"; }, 10000))
        << "Ctrl+Z in the Kelvin box undid nothing: the last step is still " << undoName();
    // The step's name shows only that the stack moved; the text shows that the panel followed it.
    EXPECT_TRUE(road::waitFor([&] { return kelvinField() && kelvinField()->text() == kelvinBefore; }, 10000))
        << "the Kelvin box shows " << (kelvinField() ? kelvinField()->text().toStdString() : "nothing") << ", not "
        << kelvinBefore.toStdString();
    ASSERT_TRUE(kelvinField() && kelvinField()->isVisible()) << "the Kelvin box went with the undo";
    // The focus is given again to the box found now, so that the redo too is tried from inside a
    // number box.
    kelvinField()->setFocus();
    ASSERT_TRUE(road::waitFor([&] { return kelvinField()->hasFocus(); }, 10000)) << "the Kelvin box has not the keys";
    QTest::keyClick(window()->windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(road::waitFor([&] { return undoName() == "White Balance"; }, 10000))
        << "Ctrl+Shift+Z in the Kelvin box redid nothing";

    step("Ctrl+W, Don't Save");
    // The clip and the redone Kelvin are both unsaved, so the question comes again, and this time
    // the document has to go.
    alerts_.answerNext(kUnsavedQuestion, "Don't Save");
    QTest::keyClick(window()->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); }, 10000)) << "Ctrl+W closed without asking";
    EXPECT_TRUE(road::waitFor([&] { return documents().empty(); })) << "Don't Save kept the window";
}

}  // namespace
