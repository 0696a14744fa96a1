// The keyboard road: a movie made with the keyboard alone, as a person without a pointer makes it.
// From a new project (Ctrl+N) Tab reaches Import and a typed path imports the card; the clips'
// list shows that it has the keys, its arrows walk the clips and Tab leaves it; Tab then walks the
// page as it reads to Add to Convert and Convert, which Space presses; the menus open with Alt and
// move with the arrows; the edit page's template chooser takes Blank and Create from the keys.
// Each step types on the real keyboard (xdotool) into whatever window has the keys.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/document/ZQSController.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include "ui_ZQSProjectDocument.h"

#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

#include <cmath>

namespace {

class KeyboardRoad : public road::StudioRoad {
protected:
    static void SetUpTestSuite() { road::makeCard(card(), road::threeClips()); }
    static QString card() { return root() + "/typed card/ZORVI CARD"; }

    // Keys typed on the real keyboard, to the window that has them.
    static void press(const QString& keys) { ASSERT_TRUE(road::run("xdotool", {"key", "--delay", "40", keys})); }
    static QString name(const QWidget* w)
    {
        if (!w) return QStringLiteral("nothing");
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    }

    // Tab, and Tab again, until `target` has the keys; each stop on the way is recorded in `walk`
    // and must be a control a person sees.
    void tabTo(QWidget* target, QList<QWidget*>* walk = nullptr, int bound = 60)
    {
        QStringList names;
        for (int i = 0; i < bound && !target->hasFocus(); ++i) {
            QWidget* before = QApplication::focusWidget();
            ASSERT_NO_FATAL_FAILURE(press("Tab"));
            road::waitFor([&] { return QApplication::focusWidget() != before; }, 10000);
            QWidget* now = QApplication::focusWidget();
            names << name(now);
            if (walk) *walk << now;
            ASSERT_TRUE(now && now->isVisible()) << "Tab went to " << qPrintable(name(now)) << ", which is not shown: "
                                                 << qPrintable(names.join(" > "));
        }
        ASSERT_TRUE(target->hasFocus()) << "Tab never reaches " << qPrintable(name(target)) << ": "
                                        << qPrintable(names.join(" > "));
        std::fprintf(stderr, "[road] Tab to %s: %s\n", qPrintable(name(target)), qPrintable(names.join(" > ")));
    }

    // A tutorial on screen skipped from the keyboard: Tab to its Skip, Space.
    void skipTutorialWithKeys()
    {
        QAbstractButton* skip = ui()._tutorialSkip;
        ASSERT_TRUE(road::waitFor([&] { return skip->isVisible(); })) << "the tutorial does not come";
        // The screen has no window manager: the sheet is given the keys as one gives a new window
        // the focus, and the project window gets them back as the sheet goes.
        if (!skip->window()->isActiveWindow()) skip->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(skip->window(), road::kWaitMs));
        ASSERT_NO_FATAL_FAILURE(tabTo(skip, nullptr, 10));
        ASSERT_NO_FATAL_FAILURE(press("space"));
        ASSERT_TRUE(road::waitFor([&] { return !skip->isVisible(); })) << "Space on Skip leaves the tutorial";
        ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    }

    // The menu open now, by its title without the mnemonic's mark.
    static QString openMenu()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu ? menu->title().remove('&') : QString();
    }

    static std::vector<int> chosenRows(QTableWidget* list)
    {
        std::vector<int> rows;
        for (const QModelIndex& index : list->selectionModel()->selectedRows()) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Pixels of `after` at least 3:1 against the same pixel of `before`.
    static int standingOut(const QImage& before, const QImage& after)
    {
        const auto lum = [](QRgb c) {
            const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * lin(qRed(c) / 255.0) + 0.7152 * lin(qGreen(c) / 255.0) + 0.0722 * lin(qBlue(c) / 255.0);
        };
        int n = 0;
        for (int y = 0; y < std::min(before.height(), after.height()); ++y)
            for (int x = 0; x < std::min(before.width(), after.width()); ++x) {
                const double a = lum(before.pixel(x, y)), b = lum(after.pixel(x, y));
                n += (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= 3.0;
            }
        return n;
    }
    static QImage picture(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // From a new project window, the card imported through Import and a path typed into its
    // dialog; the clips' list has the keys then. The dialog runs a loop of its own: it is answered
    // from a timer armed before the key that opens it.
    void importTypedCard()
    {
        ASSERT_NO_FATAL_FAILURE(tabTo(ui()._importFile));
        bool answered = false;
        QString typed;
        QTimer poll;
        QElapsedTimer since;
        since.start();
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = road::shownDialog<QFileDialog>();
            if (since.elapsed() > road::kWaitMs) poll.stop();
            if (!dialog) return;
            // Given the keys as a window manager gives them to a new window.
            if (!dialog->isActiveWindow()) {
                dialog->activateWindow();
                return;
            }
            poll.stop();
            answered = true;
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!field || !field->hasFocus() || !road::run("xdotool", {"type", "--delay", "20", card()})) {
                dialog->reject();
                return;
            }
            road::waitFor([&] { return field->text() == card(); }, 20000);
            typed = field->text();
            // The field's completer lists the folder's entries as the path is typed: closed as a
            // person closes it, before Return.
            if (QCompleter* completer = field->completer(); completer && completer->popup()->isVisible()) {
                road::run("xdotool", {"key", "Escape"});
                road::waitFor([&] { return !completer->popup()->isVisible(); }, 10000);
            }
            road::run("xdotool", {"key", "Return"});
        });
        poll.start();
        ASSERT_NO_FATAL_FAILURE(press("space"));
        ASSERT_TRUE(road::waitFor([&] { return answered && !road::shownDialog<QFileDialog>(); }))
            << (answered ? "the file dialog stays" : "Space on Import opens no file dialog with the keys");
        EXPECT_EQ(typed, card()) << "the dialog's name field took the keys as " << qPrintable(typed);
        // The keys back in the project window as the dialog goes, as a window manager gives them.
        ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
        ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 3; }))
            << ui()._sourceClipTable->rowCount() << " clips listed from the typed card";
    }
};

TEST_F(KeyboardRoad, FromANewProjectTheKeyboardAloneConvertsAndOpensTheEditPage)
{
    ASSERT_NO_FATAL_FAILURE(road::startStudio(studio_, doc_));
    step("the import tutorial skipped with the keys");
    ASSERT_NO_FATAL_FAILURE(skipTutorialWithKeys());

    step("Ctrl+N: a new project window");
    ZQSController* first = doc_;
    ASSERT_NO_FATAL_FAILURE(press("ctrl+n"));
    ASSERT_TRUE(road::waitFor([&] { return studio_->delegate().documents().currentDocument() != first; }))
        << "Ctrl+N opens no project window";
    doc_ = studio_->delegate().documents().currentDocument();
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));

    step("Tab to Import, Space, the card's path typed and Return");
    ASSERT_NO_FATAL_FAILURE(importTypedCard());

    step("the clips' list has the keys and shows it; the arrows walk it and Tab leaves it");
    QTableWidget* bin = ui()._sourceClipTable;
    // From Import, the list is the control before.
    if (!bin->hasFocus()) ASSERT_NO_FATAL_FAILURE(press("shift+Tab"));
    ASSERT_TRUE(road::waitFor([&] { return bin->hasFocus(); }, 10000)) << qPrintable(name(QApplication::focusWidget())) << " has the keys";
    ASSERT_NO_FATAL_FAILURE(press("Down"));
    ASSERT_TRUE(road::waitFor([&] { return chosenRows(bin) == std::vector<int>{0}; }, 10000)) << "Down chooses no clip";
    ASSERT_NO_FATAL_FAILURE(press("Down"));
    ASSERT_TRUE(road::waitFor([&] { return chosenRows(bin) == std::vector<int>{1}; }, 10000)) << "Down does not go on";
    const QImage withKeys = picture(bin);
    ASSERT_NO_FATAL_FAILURE(press("Tab"));
    ASSERT_TRUE(road::waitFor([&] { return !bin->hasFocus(); }, 10000)) << "Tab stays in the list";
    EXPECT_TRUE(ui()._importFile->hasFocus()) << "Tab left the list for " << qPrintable(name(QApplication::focusWidget()));
    EXPECT_EQ(chosenRows(bin), std::vector<int>{1}) << "Tab changed the clip chosen";
    EXPECT_GE(standingOut(picture(bin), withKeys), bin->height()) << "the list with the keys looks as it does without";

    step("every clip chosen, and Tab through the page to Add to Convert");
    ASSERT_NO_FATAL_FAILURE(press("shift+Tab"));
    ASSERT_TRUE(road::waitFor([&] { return bin->hasFocus(); }, 10000)) << "Shift+Tab does not go back to the list";
    ASSERT_NO_FATAL_FAILURE(press("ctrl+a"));
    ASSERT_TRUE(road::waitFor([&] { return chosenRows(bin).size() == 3; }, 10000)) << "Ctrl+A does not choose every clip";
    QList<QWidget*> walk;
    ASSERT_NO_FATAL_FAILURE(tabTo(ui()._addToConvert, &walk));
    // Down the clips' column, then the picture's: the controls in the order the page reads.
    qsizetype at = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{ui()._importFile, ui()._movieView, ui()._playPause, ui()._fileName,
                                                      ui()._addToConvert}) {
        const qsizetype found = walk.indexOf(w, at);
        EXPECT_GE(found, 0) << qPrintable(name(w)) << " is passed by or out of order";
        if (found >= 0) at = found;
    }
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_TRUE(road::waitFor([&] { return ui()._conversionTable->rowCount() == 3; }, 10000))
        << "Space on Add to Convert queued " << ui()._conversionTable->rowCount() << " clips";

    step("Tab on to Convert, Space: the clips are converted");
    ASSERT_NO_FATAL_FAILURE(tabTo(ui()._doConversions, nullptr, 10));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    // Convert greys itself while the list runs: the keys wait on the list, not on Clear, where
    // a second Space would empty it.
    EXPECT_TRUE(road::waitFor([&] { return QApplication::focusWidget() == ui()._conversionTable; }, 10000))
        << "the keys are on " << qPrintable(name(QApplication::focusWidget()));
    ASSERT_TRUE(road::waitFor([&] { return doc_->bins().editBinItems().size() == 3; }, road::kWaitMs * 3))
        << doc_->bins().editBinItems().size() << " clips converted into the edit bin";

    step("Alt+F opens File; Right and Left move along the menu bar");
    ASSERT_NO_FATAL_FAILURE(press("alt+f"));
    ASSERT_TRUE(road::waitFor([&] { return openMenu() == "File"; }, 10000)) << "Alt+F opens no File menu";
    ASSERT_NO_FATAL_FAILURE(press("Right"));
    EXPECT_TRUE(road::waitFor([&] { return openMenu() == "Edit"; }, 10000)) << "Right opens " << qPrintable(openMenu());
    ASSERT_NO_FATAL_FAILURE(press("Left"));
    EXPECT_TRUE(road::waitFor([&] { return openMenu() == "File"; }, 10000)) << "Left opens " << qPrintable(openMenu());
    for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i) ASSERT_NO_FATAL_FAILURE(press("Escape"));
    ASSERT_TRUE(road::waitFor([&] { return !QApplication::activePopupWidget(); }, 10000)) << "Escape leaves a menu open";
    // Escape leaves the menu bar too, so that Tab goes on in the page.
    if (window()->menuBar()->hasFocus()) ASSERT_NO_FATAL_FAILURE(press("Escape"));

    step("Tab to the edit page's button, Space: Blank chosen and created in the template chooser");
    ASSERT_NO_FATAL_FAILURE(tabTo(ui()._step2));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    qb::TemplateBrowserWindowController* browser = nullptr;
    ASSERT_TRUE(road::waitFor([&] {
        browser = road::shownDialog<qb::TemplateBrowserWindowController>();
        return browser && browser->isActiveWindow();
    })) << "the template chooser does not come";
    EXPECT_TRUE(qb::styledText(browser->headerText()).text.startsWith("STEP 1. "));
    ASSERT_NO_FATAL_FAILURE(tabTo(browser->blankTemplateView(), nullptr, 10));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_TRUE(road::waitFor([&] { return browser->blankSelected() && browser->createButton()->isEnabled(); }, 10000))
        << "Space does not choose Blank";
    ASSERT_NO_FATAL_FAILURE(tabTo(browser->createButton(), nullptr, 10));
    ASSERT_NO_FATAL_FAILURE(press("Return"));
    ASSERT_NO_FATAL_FAILURE(skipTutorialWithKeys());
    ASSERT_TRUE(road::waitFor([&] { return !road::shownDialog<qb::TemplateBrowserWindowController>(); }))
        << "the template chooser stays";
    EXPECT_TRUE(ui()._editPage->isVisible());

    step("the edit bin by keys: two clips put on the storyboard with Return");
    QTableWidget* editBin = ui()._qbMovClipTable;
    ASSERT_NO_FATAL_FAILURE(tabTo(editBin));
    for (int clip = 0; clip < 2; ++clip) {
        // Return hands the clip on and lets it go: the first Down chooses the row the bin stands on.
        // Each press waited for until the bin took it, as a loaded machine may be slow to; the
        // keys brought back to the bin should anything have taken them meanwhile.
        for (int i = 0; i < 6 && chosenRows(editBin) != std::vector<int>{clip}; ++i) {
            if (!editBin->hasFocus()) ASSERT_NO_FATAL_FAILURE(tabTo(editBin));
            const std::vector<int> before = chosenRows(editBin);
            ASSERT_NO_FATAL_FAILURE(press(!before.empty() && before.front() > clip ? "Up" : "Down"));
            road::waitFor([&] { return chosenRows(editBin) != before; }, 10000);
        }
        ASSERT_EQ(chosenRows(editBin), std::vector<int>{clip}) << "Down in the edit bin does not choose clip " << clip;
        ASSERT_NO_FATAL_FAILURE(press("Return"));
        ASSERT_TRUE(road::waitFor([&] { return storyboardFiles().size() == std::size_t(clip + 1); }, 10000))
            << "Return puts nothing on the storyboard";
    }

    step("Tab to the storyboard; Up and Down choose its cells");
    ASSERT_NO_FATAL_FAILURE(tabTo(timelineView()->viewport()));
    const auto chosen = [&]() -> std::optional<Pickable> {
        const auto picked = control()->PickedObjects();
        if (picked.size() != 1) return std::nullopt;
        return picked.front();
    };
    const auto chosenCell = [&](std::size_t index) {
        const auto c = chosen();
        const auto at = starts(0);
        return c && c->objectType == Pickable::Entry && c->trackIndex == 0 && index < at.size() && c->x == at[index];
    };
    // Down goes on to the next cell and Up back, whatever was chosen before.
    for (int i = 0; i < 4 && !chosenCell(1); ++i) {
        ASSERT_NO_FATAL_FAILURE(press("Down"));
        road::waitFor([&] { return chosenCell(1); }, 3000);
    }
    ASSERT_TRUE(chosenCell(1)) << "Down never chooses the second cell";
    for (int i = 0; i < 4 && !chosenCell(0); ++i) {
        ASSERT_NO_FATAL_FAILURE(press("Up"));
        road::waitFor([&] { return chosenCell(0); }, 3000);
    }
    ASSERT_TRUE(chosenCell(0)) << "Up never chooses the first cell";
    EXPECT_TRUE(timelineView()->holdsKeys()) << "the storyboard lost the keys";

    step("d adds a dissolve into the next cell; the arrows and o give it its length");
    const auto frames = [&] {
        unsigned n = 0;
        doc_->playList()->getTotalNumPlayableFrames(&n);
        return n;
    };
    const unsigned cut = frames();
    ASSERT_NO_FATAL_FAILURE(press("d"));
    ASSERT_TRUE(road::waitFor([&] { return frames() < cut; }, 10000)) << "d adds no dissolve";
    ASSERT_TRUE(road::waitFor([&] {
        const auto c = chosen();
        return c && c->objectType == Pickable::Transition;
    }, 10000)) << "the dissolve added is not chosen";
    shot("keyboard-dissolve");
    const unsigned dissolved = frames();
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(press("Right"));
    ASSERT_NO_FATAL_FAILURE(press("o"));
    EXPECT_TRUE(road::waitFor([&] { return frames() != dissolved; }, 10000)) << "o leaves the dissolve's length";
    const QAction* addDissolve = nullptr;
    for (QAction* item : doc_->transportMenuItems())
        if (item->text() == "Add Dissolve") addDissolve = item;
    ASSERT_TRUE(addDissolve) << "no Add Dissolve menu item";
    EXPECT_EQ(addDissolve->shortcut(), QKeySequence(Qt::Key_D));
}

}  // namespace
