#pragma once
// What the project roads stand on: the program started as main() starts it with a card of two
// camera movies (30 and 29.97 fps), its windows focused, restarted after it ends, the card
// imported and converted, the edit room and export page reached, a long export started, and a
// saved project's main file read back.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/ZQSController.h"
#include "app/document/export/ExportOptions.h"
#include "app/document/export/ExportOptionsView.h"
#include "app/document/export/ExportPage.h"
#include "app/shell/DocumentController.h"
#include "app/shell/StudioStartup.h"
#include "app/uikit/RelinkAccessory.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerUndo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include "ui_ZQSProjectDocument.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QButtonGroup>
#include <QDialog>
#include <QPointer>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <functional>
#include <map>
#include <optional>

namespace project_road {

// Runs `handle` once on the next file dialog the program shows (from inside its modal loop).
class OnFileDialog {
public:
    explicit OnFileDialog(std::function<void(QFileDialog&)> handle) : handle_(std::move(handle))
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QFileDialog* dialog = road::shownDialog<QFileDialog>(); dialog && dialog->isVisible()) {
                timer_.stop();
                seen_ = true;
                handle_(*dialog);
            }
        });
        timer_.start();
    }
    bool seen() const { return seen_; }

private:
    std::function<void(QFileDialog&)> handle_;
    QTimer timer_;
    bool seen_ = false;
};

inline constexpr const char* kUnsavedQuestion = "Do you want to save the changes";

class ProjectRoad : public road::StudioRoad {
protected:
    // Two camera movies of 2 s shot ten minutes apart: one at 30 fps, one at 29.97.
    static void SetUpTestSuite()
    {
        road::makeCard(card(), {{.file = "ZORV0001.MP4", .colour = "0xC83228", .rate = "30"},
                                {.file = "ZORV0002.MP4", .colour = "0x2846C8", .minutes = 10}});
    }

    // The program reopens the project saved last and offers the export preset chosen last: each
    // step starts as a person with neither does.
    void SetUp() override
    {
        QSettings().remove(QLatin1String(ZQSController::kLastProjectKey));
        QSettings().remove(QLatin1String(qb::document::ExportOptions::kPresetKey));
    }

    static QString card() { return root() + "/project card/ZORVI CARD"; }

    void focus(ZQSController* document)
    {
        doc_ = document;
        ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    }
    std::vector<ZQSController*> documents() const { return studio_->delegate().documents().documents(); }
    bool ended() const { return studio_->delegate().hasTerminated(); }
    // After the program ended: its objects go as main() lets them go.
    void restart()
    {
        studio_.reset();
        doc_ = nullptr;
        QCoreApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(start());
    }

    // The window as the screen shows it, whole on its screen.
    void expectWholeOnScreen(QWidget* w, const char* what)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, road::kWaitMs));
        const QRect screen = w->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(w->frameGeometry()))
            << what << " at " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
            << w->frameGeometry().width() << "x" << w->frameGeometry().height() << " on a " << screen.width() << "x"
            << screen.height() << " screen";
    }

    void importCard()
    {
        QString startedIn;
        ASSERT_NO_FATAL_FAILURE(importPath(card(), [&](QFileDialog& d) { startedIn = d.directory().absolutePath(); }));
        // A new user's first import: their Videos folder, else their home; never where the
        // program was started from. An earlier road in this program may have left the dialog in
        // a card's folder of the road's home, where the next import rightly starts (the dialog
        // walks into it while the path is typed, or not, as the machine's load has it).
        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        EXPECT_TRUE(startedIn == videos || startedIn == root() || startedIn.startsWith(root() + "/"))
            << "the import dialog opened in " << startedIn.toStdString();
        EXPECT_NE(startedIn, QDir::currentPath()) << "the import dialog opened where the program was started";
        ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }))
            << ui()._sourceClipTable->rowCount() << " clips listed";
    }

    // The card imported and converted, and the export page opened with the 30 fps clip chosen in
    // the edit bin.
    void openExportPageWithTheThirtyFpsClip()
    {
        ASSERT_NO_FATAL_FAILURE(importCard());
        ASSERT_NO_FATAL_FAILURE(convertAll(2));
        // Every clip converted: Convert has become Next, and Next leads on to the edit room.
        ASSERT_TRUE(road::waitFor([&] { return ui()._doStep2->isVisible() && ui()._doStep2->isEnabled(); }))
            << "Next does not come once every clip is converted";
        EXPECT_FALSE(ui()._doConversions->isVisible());
        ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate(ui()._doStep2));
        EXPECT_FALSE(ui()._doStep2->isVisible());
        ASSERT_NO_FATAL_FAILURE(exportTheThirtyFpsClip());
    }
    // The edit bin's 30 fps clip chosen with a click, and the export page opened for it.
    void exportTheThirtyFpsClip()
    {
        int row = -1;
        for (std::size_t i = 0; i < doc_->bins().editBinItems().size(); ++i) {
            unsigned rate = 0, scale = 0;
            doc_->bins().editBinItems()[i]->getPlayRateAndPlayScale(&rate, &scale);
            if (rate && std::abs(double(scale) / rate - 30.0) < 0.001) row = int(i);
        }
        ASSERT_GE(row, 0) << "no 30 fps clip in the edit bin";
        QTableWidget* bin = ui()._qbMovClipTable;
        QTest::mouseClick(bin->viewport(), Qt::LeftButton, {}, bin->visualRect(bin->model()->index(row, 0)).center());
        ASSERT_TRUE(road::waitFor([&] { return ui()._step3->isEnabled(); }))
            << "export stays greyed with a clip chosen";
        ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
    }

    // The edit page, and the edit bin's first clip dropped on its storyboard eight times: a
    // storyboard long enough that its export can be interrupted.
    void dropTheFirstClipEightTimes()
    {
        ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
        ASSERT_TRUE(timelineShown()) << "no storyboard on the edit page";
        const std::optional<QPoint> track = findOnTimeline(isVideoRow);
        ASSERT_TRUE(track) << "no picture track on the storyboard";
        for (int drop = 0; drop < 8; ++drop)
            ASSERT_TRUE(dropBinRow(0, *track + QPoint(0, 8))) << "the storyboard refused the clip";
    }
    // The storyboard (not a clip of the edit bin) exported to `movie`: custom, at 1080 lines in the
    // intermediate codec, an export that runs long enough for a person to interrupt it; `sheet` its
    // progress sheet, on screen.
    void startLongExport(const QString& movie, QDialog*& sheet)
    {
        ui()._qbMovClipTable->clearSelection();
        ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(movie).path()));
        QFile::remove(movie);
        road::FileDialogAnswer answer(movie, [&](QFileDialog&) {
            auto& options = *doc_->projectWindow().exportPage().exportOptionsView();
            qb::document::selectTag(options.presetOptions, 7);
            qb::document::selectTag(options.sizeOptions, 3);
            options.encodeOption->button(qb::document::ExportOptions::kIntermediate)->setChecked(true);
        });
        ASSERT_NO_FATAL_FAILURE(click(ui()._exportMovieButton));
        ASSERT_TRUE(answer.answered()) << "no export dialog";
        sheet = doc_->projectWindow().exportPage().exportProgressSheet();
        ASSERT_TRUE(road::waitFor([&] { return sheet->isVisible(); })) << "no progress sheet";
    }

    // The main file of a saved project, byte for byte.
    static QByteArray mainFile(const QString& package)
    {
        QFile file(package + "/" + QFileInfo(package).completeBaseName() + ".zqs");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

};

}  // namespace project_road
