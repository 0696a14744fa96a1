// The road of what the screen says and where the keys go in the smaller windows: the source bin's
// camera clips read with the numbers that tell them apart; Preferences walked by Tab as it reads,
// with no invisible stop and nothing warned; the Devices window walked by Tab, each control
// showing it has the keys, its tiles chosen by the arrows. Keys are typed through the X server.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/devices/windows/DeviceListWindowController.h"
#include "app/devices/windows/HelpDrawer.h"
#include "app/document/ZQSController.h"
#include "app/shell/PreferencesWindowController.h"
#include "app/shell/StudioStartup.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "app/uikit/FittingText.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZQSGradientPopupButton.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZVQSDarkCollectionView.h"

#include "ui_ZQSProjectDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QSet>

#include <cstdlib>
#include <map>

namespace {

class ScreenTextRoad : public road::StudioRoad {
protected:
    static void SetUpTestSuite() { road::makeCard(card(), road::threeClips()); }
    static QString card() { return root() + "/names card/ZORVI CARD"; }

    // A key typed as a person types it, to whichever window has the keyboard, and its handling.
    static void type(const char* key)
    {
        ASSERT_TRUE(road::run("xdotool", {"key", key}));
        // The X server hands the key on; the window handles it in a moment.
        QTest::qWait(150);
    }

    // Whether a picture of a control with the keys shows a mark that stands out from the control
    // without them (a frame of the ground's own colour does not).
    static bool standsOut(const QImage& withKeys, const QImage& without)
    {
        if (withKeys.size() != without.size()) return true;
        const QImage a = withKeys.convertToFormat(QImage::Format_RGB32), b = without.convertToFormat(QImage::Format_RGB32);
        int marked = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 150) ++marked;
            }
        return marked >= a.width();  // a line's worth at least
    }

    // Who has the keys, by name.
    static QString owner(const std::vector<std::pair<QWidget*, QString>>& names)
    {
        QWidget* w = QApplication::focusWidget();
        for (const auto& [widget, name] : names)
            if (widget == w) return name;
        return w ? QString::fromLatin1(w->metaObject()->className()) + ":" + w->objectName() : QStringLiteral("nothing");
    }
};

TEST_F(ScreenTextRoad, SourceBinNamesKeepTheNumbersThatTellThemApart)
{
    ASSERT_NO_FATAL_FAILURE(road::startStudio(studio_, doc_));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    step("a card of three clips imported");
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    QTableWidget* bin = ui()._sourceClipTable;
    ASSERT_TRUE(road::waitFor([&] { return bin->rowCount() == 3; })) << bin->rowCount() << " rows";
    QTest::qWait(200);  // the rows' first layout

    QStringList shown;
    for (int row = 0; row < bin->rowCount(); ++row) {
        auto* label = qobject_cast<QLabel*>(bin->cellWidget(row, 1));
        ASSERT_TRUE(label) << row;
        const QString name = QStringLiteral("ZORV000%1.MP4").arg(row + 1);
        // The line of the description that holds the name (its first), as the bin draws it: the
        // clip's number whole, however narrow the bin ("Z…1.MP4" told 150 clips apart by one digit).
        const QString line = qb::fittedLabelText(label).split(QLatin1Char('\n')).value(1);
        ASSERT_FALSE(line.isEmpty()) << qPrintable(qb::fittedLabelText(label));
        EXPECT_TRUE(line.contains(name.mid(4, 4)) || line == name)
            << "row " << row << " reads " << qPrintable(line) << ": the clip's number is cut";
        shown << line;
    }
    std::fprintf(stderr, "[road] the bin reads: %s\n", qPrintable(shown.join(" | ")));
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), 3) << "two clips read alike";

    // Each clip's picture names its kind and its length in plain white text: a cell whose labels
    // held rich text kept a text document for every clip of a project.
    for (const auto& cell : doc_->bins().sourceCells())
        for (const QLabel* label : {cell->typeLabel(), cell->timeLabel()}) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << qPrintable(label->text());
            EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(Qt::white)) << qPrintable(label->text());
        }
    EXPECT_EQ(doc_->bins().sourceCells().front()->typeLabel()->text(), " 2D");
}

TEST_F(ScreenTextRoad, PreferencesWalkedByTabAsTheWindowReads)
{
    ASSERT_NO_FATAL_FAILURE(road::startStudio(studio_, doc_));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QLatin1String("setTabOrder"))) warnings << text;
    });

    step("Edit > Preferences, walked by Tab");
    auto& prefs = qb::shell::ZVQSPreferencesController::sharedInstance();
    const std::vector<std::pair<QWidget*, QString>> names{
        {prefs.useTODTimecode(), "1st box"},          {prefs.autoFindLastClip(), "2nd box"},
        {prefs.useReelNameForDestination(), "3rd box"}, {prefs.showClipTimecode(), "4th box"},
        {prefs.autoStartConversion(), "5th box"},     {prefs.quickHorizontalChoice(), "adjustment"},
        {prefs.defaultHorizontalAdjustment(), "adjustment field"}, {prefs.cancelButton(), "Cancel"},
        {prefs.okButton(), "OK"}};
    QStringList walk;
    bool allShown = true;
    bool ended = false;
    // The window runs modally: the walk goes on inside its run.
    QTimer::singleShot(0, [&] {
        const bool active = QTest::qWaitForWindowActive(&prefs, road::kWaitMs);
        if (active) {
            walk << owner(names);
            for (int i = 0; i < 8; ++i) {
                type("Tab");
                walk << owner(names);
                if (QWidget* w = QApplication::focusWidget(); !w || !w->isVisible()) allShown = false;
            }
        }
        type("Escape");
        ended = road::waitFor([&] { return !prefs.isVisible(); });
        if (!ended) prefs.done(0);
    });
    menuItem("orderFrontPreferencePanel")->trigger();
    qInstallMessageHandler(previous);
    std::fprintf(stderr, "[road] Preferences Tab: %s\n", qPrintable(walk.join(" > ")));

    EXPECT_TRUE(ended) << "Escape left Preferences open";
    EXPECT_EQ(walk, QStringList({"1st box", "2nd box", "3rd box", "4th box", "5th box", "adjustment", "Cancel", "OK",
                                 "1st box"}));
    EXPECT_TRUE(allShown) << "Tab stopped on something not shown";
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join("\n"));
}

TEST_F(ScreenTextRoad, DevicesWindowWalkedByTabAndItsTilesByTheArrows)
{
    ASSERT_NO_FATAL_FAILURE(road::startStudio(studio_, doc_));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    step("Window > Manage Devices");
    menuItem("manageDevices")->trigger();
    qb::devices::DeviceListWindowController* devices = studio_->delegate().deviceList();
    ASSERT_TRUE(devices);
    ASSERT_TRUE(road::waitFor([&] { return devices->isVisible(); })) << "no Devices window";
    devices->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(devices, road::kWaitMs));
    const QRect screen = devices->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(devices->frameGeometry())) << "the Devices window runs off the screen";

    step("Tab round the window");
    auto* help = devices->findChild<qb::ZQSGradientButton*>();
    auto* page = devices->helpDrawer()->findChild<QTextBrowser*>();
    const std::vector<std::pair<QWidget*, QString>> names{{devices->collectionView(), "tiles"},
                                                           {help, "Help"},
                                                           {devices->refreshButton(), "Refresh"},
                                                           {devices->editButton(), "Edit"},
                                                           {devices->updateButton(), "Update"},
                                                           {page, "help page"}};
    // The help page is framed by the drawer around it.
    const auto shownBy = [&](QWidget* w) { return w == page ? static_cast<QWidget*>(devices->helpDrawer()) : w; };
    QStringList walk{owner(names)};
    std::map<QString, QImage> looks;  // each stop as drawn with the keys, then without
    for (int i = 0; i < 4; ++i) {
        ASSERT_NO_FATAL_FAILURE(type("Tab"));
        walk << owner(names);
        if (QWidget* w = QApplication::focusWidget()) looks[walk.back()] = shownBy(w)->grab().toImage();
    }
    std::fprintf(stderr, "[road] Devices Tab: %s\n", qPrintable(walk.join(" > ")));
    // Only the placeholders are listed: no device to edit or update, so those buttons are away.
    EXPECT_EQ(walk, QStringList({"tiles", "Help", "Refresh", "help page", "tiles"}));
    for (const auto& [widget, name] : names) {
        if (looks.count(name) && widget && widget != QApplication::focusWidget()) {
            EXPECT_TRUE(standsOut(looks[name], shownBy(widget)->grab().toImage())) << qPrintable(name) << " shows no sign of the keys";
        }
    }

    step("the arrows choose the tiles");
    ASSERT_EQ(QApplication::focusWidget(), devices->collectionView());
    const int before = devices->collectionView()->currentIndex().row();
    ASSERT_NO_FATAL_FAILURE(type("Right"));
    EXPECT_EQ(devices->collectionView()->currentIndex().row(), before + 1);
    EXPECT_EQ(devices->selectedIndex(), before + 1) << "the arrow moved without choosing the tile";
    ASSERT_NO_FATAL_FAILURE(type("ctrl+w"));
    EXPECT_TRUE(road::waitFor([&] { return !devices->isVisible(); }));
}

}  // namespace
