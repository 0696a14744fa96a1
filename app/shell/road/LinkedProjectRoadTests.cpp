// The linked-project road: a project reached through a link, and one that another program has
// open. Opened through a link to its package, edited and saved with Ctrl+S, the package the link
// leads to holds the change and the link stays a link. Opened while the program itself, started
// as the README starts it, has it open, the person is told so: Cancel opens nothing, Open Anyway
// opens it in a window beside the other program's; once that program is killed, the project
// opens without a word.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/document/PackageOpenRecord.h"
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTableWidget>

#include <csignal>

namespace {

// Drives a running studio through its menus, keys and file panels, then judges it by the bytes on
// disk, the open windows and the alerts. Both tests begin with saveProjectOfTheCard, which leaves
// a two-clip package on disk and one untitled window, so a project opened afterwards is the second
// document. Window checks and key presses go to the window held in doc_, so focus() must follow
// each open before the new window is examined. What the program tells gathers in alerts_, and
// take() both reads and empties it.
class LinkedProjectRoad : public road::StudioRoad {
protected:
    static void SetUpTestSuite() { road::makeCard(card(), road::redAndBlueClips()); }
    void SetUp() override { forgetLastProject(); }

    static QString card() { return root() + "/linked card/ZORVI CARD"; }
    static QString projects() { return root() + "/Documents/Linked"; }
    // With the key gone, start() finds no last project to bring back, which the exact document
    // counts in the tests depend on.
    static void forgetLastProject() { QSettings().remove(QLatin1String(ZQSController::kLastProjectKey)); }

    std::vector<ZQSController*> documents() const { return studio_->delegate().documents().documents(); }
    void focus(ZQSController* document)
    {
        doc_ = document;
        // A fatal failure in a void helper only leaves that helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE as well. doc_ has already changed by then.
        ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        // A file that is absent or cannot be read gives the same empty array as an empty one, so
        // waits can poll a path before it exists.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QByteArray mainFile(const QString& package)
    {
        // The main file bears the package's own base name: P1b.zqs holds P1b.zqs. Pass the package
        // and not a link to it, as P1blink.zqs would be searched for a file named P1blink.zqs.
        return bytesOf(package + "/" + QFileInfo(package).completeBaseName() + ".zqs");
    }

    // A project of the card's two clips saved at `package` with Ctrl+Shift+S; then the program
    // started again with an untitled window, as after a quit.
    void saveProjectOfTheCard(const QString& package)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(package).path()));
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
        ASSERT_NO_FATAL_FAILURE(importPath(card()));
        ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }));
        {
            road::FileDialogAnswer answer(package);
            ASSERT_NO_FATAL_FAILURE(focus(doc_));
            QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "Ctrl+Shift+S asked for no name";
        }
        // The bytes show that the package is on disk, the cleared mark that the window counts
        // itself as saved; the program is taken down only after both.
        ASSERT_TRUE(road::waitFor([&] { return !mainFile(package).isEmpty() && !window()->isWindowModified(); }))
            << "the project was not saved; told: " << alerts_.take().join(" | ").toStdString();
        studio_.reset();
        QCoreApplication::processEvents();
        // Forgotten after the save and the shutdown, so that nothing either of them recorded makes
        // the next start() reopen the project.
        forgetLastProject();
        ASSERT_NO_FATAL_FAILURE(start());
    }

    // File > Open with `path` typed into its panel, from the current window.
    void openWithFileOpen(const QString& path)
    {
        ASSERT_NO_FATAL_FAILURE(focus(doc_));
        road::FileDialogAnswer answer(path);
        menuItem("openDocument")->trigger();
        // Returns once the panel has its answer, which says nothing yet about the project: callers
        // wait for the window or the alert themselves.
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "no open panel";
    }
    // The open window of the project at `package`, by the package it saves to; null when none.
    ZQSController* windowOf(const QString& package) const
    {
        // Canonical paths resolve links, so a document opened through P1blink.zqs matches P1b.zqs.
        // The package must exist, since a missing path has an empty canonical path.
        for (ZQSController* document : documents())
            if (document->isNamedFile() &&
                QFileInfo(document->fileURL().toLocalFile()).canonicalFilePath() == QFileInfo(package).canonicalFilePath())
                return document;
        return nullptr;
    }
};

TEST_F(LinkedProjectRoad, AProjectOpenedThroughALinkIsSavedWhereTheLinkLeads)
{
    const QString target = projects() + "/P1b.zqs", link = projects() + "/P1blink.zqs";
    step("P1b saved with the card's two clips; P1blink made a link to it");
    ASSERT_NO_FATAL_FAILURE(saveProjectOfTheCard(target));
    // The relative name is stored in the link as it stands and is resolved from the link's own
    // folder, so it leads to the P1b.zqs beside it whatever the working directory is.
    ASSERT_TRUE(QFile::link("P1b.zqs", link));
    const QByteArray saved = mainFile(target);
    ASSERT_TRUE(saved.contains("ZORV0001.MP4") && saved.contains("ZORV0002.MP4"));

    step("the link opened with File > Open, a clip removed, Ctrl+S");
    ASSERT_NO_FATAL_FAILURE(openWithFileOpen(link));
    // Two documents: the untitled window from the restart and the one opened through the link.
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; }))
        << "the link did not open; told: " << alerts_.take().join(" | ").toStdString();
    ASSERT_NO_FATAL_FAILURE(focus(documents().back()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; })) << "the saved clips";
    ui()._sourceClipTable->selectRow(0);
    menuItem("delete")->trigger();
    // The modified mark has to be seen set before Ctrl+S; otherwise the wait after it could pass
    // at once without a save.
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1 && window()->isWindowModified(); }));
    QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(road::waitFor([&] { return !window()->isWindowModified(); }))
        << "Ctrl+S did not save; told: " << alerts_.take().join(" | ").toStdString();

    step("P1b holds the change; P1blink is still a link to it");
    const QByteArray changed = mainFile(target);
    EXPECT_NE(changed, saved) << "the package the link leads to was not updated";
    // Each contains() counts as 0 or 1, so a sum of 1 means exactly one clip is left, whichever of
    // the two was listed in row 0.
    EXPECT_EQ(changed.contains("ZORV0001.MP4") + changed.contains("ZORV0002.MP4"), 1) << changed.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link was replaced";
    // symLinkTarget() gives an absolute path even though the link stores a relative one, hence the
    // absolute path on the other side.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    EXPECT_EQ(windowOf(target), doc_);
    EXPECT_TRUE(alerts_.take().isEmpty());
}

TEST_F(LinkedProjectRoad, AProjectOpenInAnotherProgramIsToldAndOpensBesideIt)
{
    const QString project = projects() + "/Shared.zqs";
    step("Shared saved with the card's two clips");
    ASSERT_NO_FATAL_FAILURE(saveProjectOfTheCard(project));

    step("the program started again by itself on Shared, as the README starts it");
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QCoreApplication::applicationDirPath() + "/ZorviQuorbeamStudio", {project});
    ASSERT_TRUE(other.waitForStarted(road::kWaitMs));
    const QString pid = QString::number(other.processId());
    // Declared after `other`, so it is destroyed first and ends the process even when an ASSERT
    // leaves the test early. Once the process has been killed further down, it finds nothing
    // running and does nothing.
    struct Stop {
        QProcess& process;
        ~Stop()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(road::kWaitMs);
            }
        }
    } stop{other};
    const QString record = QString::fromStdString(qb::document::PackageOpenRecord::pathFor(project.toStdString()).string());
    // The record's first line is the process number of the program holding the project. The
    // newline is part of the match so that 123 is not taken for 1234.
    ASSERT_TRUE(road::waitFor([&] { return bytesOf(record).startsWith((pid + "\n").toUtf8()); }, road::kWaitMs * 2))
        << "the other program did not open Shared";
    // Where the X server shows the other program's window of Shared, as xdotool finds it.
    std::optional<QPoint> otherAt;
    ASSERT_TRUE(road::waitFor([&] {
        QProcess search;
        // The argument after the script becomes its $0, which carries the process number in. With
        // no window found, the -n test fails, the exit code is not 0 and the search is repeated.
        search.start("sh", {"-c", "w=$(xdotool search --onlyvisible --pid \"$0\" --name Shared | head -n 1) && "
                                  "[ -n \"$w\" ] && xdotool getwindowgeometry --shell \"$w\"", pid});
        if (!search.waitForFinished(road::kWaitMs) || search.exitCode() != 0) return false;
        // Starts at -1 so that an output lacking its X= or Y= line is not taken for a position;
        // "X=640" gives 640.
        QPoint found(-1, -1);
        for (const QByteArray& line : search.readAllStandardOutput().split('\n')) {
            if (line.startsWith("X=")) found.setX(line.mid(2).toInt());
            if (line.startsWith("Y=")) found.setY(line.mid(2).toInt());
        }
        if (found.x() >= 0 && found.y() >= 0) otherAt = found;
        return otherAt.has_value();
    }, road::kWaitMs * 2)) << "the other program shows no window of Shared";

    step("File > Open of Shared here: told that it is open in the other program; Cancel opens nothing");
    const QString told = "is open in another program (process " + pid + " on this computer)";
    alerts_.answerNext(told, "Cancel");
    ASSERT_NO_FATAL_FAILURE(openWithFileOpen(project));
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); }))
        << "the project opened without a word; told: " << alerts_.take().join(" | ").toStdString();
    // That nothing opens cannot be waited for, so a window that should not come gets 300 ms to
    // appear before the count.
    QTest::qWait(300);
    EXPECT_EQ(documents().size(), 1u) << "Cancel opened the project";

    step("again, Open Anyway: the window opens, not over the other program's");
    alerts_.answerNext(told, "Open Anyway");
    ASSERT_NO_FATAL_FAILURE(openWithFileOpen(project));
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); })) << "the second Open did not ask";
    ASSERT_TRUE(road::waitFor([&] { return windowOf(project) != nullptr; })) << "Open Anyway opened nothing";
    ASSERT_NO_FATAL_FAILURE(focus(windowOf(project)));
    // Qt gives logical coordinates and xdotool the X server's pixels: at a ratio of 2, a window at
    // 100 compares as 200.
    const QPoint at = window()->geometry().topLeft() * window()->devicePixelRatioF();
    // The larger of the two offsets counts: 24 across and 0 down passes, 10 across and 15 down
    // does not.
    EXPECT_GE(std::max(std::abs(at.x() - otherAt->x()), std::abs(at.y() - otherAt->y())), 20)
        << "the window opened at " << at.x() << "," << at.y() << ", over the other program's at " << otherAt->x()
        << "," << otherAt->y();

    step("the other program killed: Shared opens here without a word");
    // SIGKILL cannot be caught, so the other program gets no chance to tidy up after itself, and
    // this open meets whatever it left behind.
    ASSERT_EQ(::kill(pid_t(other.processId()), SIGKILL), 0);
    ASSERT_TRUE(other.waitForFinished(road::kWaitMs));
    // The window from Open Anyway has to go first, or windowOf() would find it and the wait below
    // would pass without a new open.
    ASSERT_TRUE(window()->close());
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(focus(documents().front()));
    alerts_.take();
    ASSERT_NO_FATAL_FAILURE(openWithFileOpen(project));
    ASSERT_TRUE(road::waitFor([&] { return windowOf(project) != nullptr; }))
        << "Shared did not open; told: " << alerts_.take().join(" | ").toStdString();
    EXPECT_TRUE(alerts_.take().isEmpty());
    // The record has changed hands: its first line is now this process's number instead of the
    // killed one's.
    EXPECT_TRUE(bytesOf(record).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + "\n"))
        << "the record does not name this program: " << bytesOf(record).toStdString();
}

}  // namespace
