// One project, one owner: a save never replaces a package another window holds, and asks before
// it replaces what another program saved since the document read or saved it.
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/ReadText.h"

#include "app/document/PackageOpenRecord.h"
#include "app/document/ZQSController.h"
#include "app/document/ZQSProjectPackage.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "libs/common/PackageWriter.h"

#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Answer = ZQSController::ChangedOnDisk;
using qb::PackageWritePoint;

// Runs `run` once, at `at` of the next package write: another save landing there.
struct Landing {
    static inline PackageWritePoint at{};
    static inline std::function<void()> run;
    static void hook(PackageWritePoint point)
    {
        if (point != at || !run) return;
        const auto landing = std::move(run);
        run = nullptr;
        landing();
    }
    static void land(PackageWritePoint point, std::function<void()> what)
    {
        at = point;
        run = std::move(what);
        qb::setPackageWriteHookForTesting(hook);
    }
};

class PackageOwner : public DocumentFixture {
protected:
    void TearDown() override
    {
        ZQSController::setPackageHolder({});
        ZQSController::setChangedOnDiskQuestion({});
        ZQSController::setSavePanel({});
        ZQSController::setOpenElsewhereQuestion({});
        qb::setPackageWriteHookForTesting(nullptr);
        Landing::run = nullptr;
        DocumentFixture::TearDown();
    }

    fs::path dir() const { return fs::path(root.path().toStdString()); }
    static QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

    // A storyboard of `width` pixels: the width tells the saves apart in the main file.
    static void giveStoryboard(ZQSController& document, unsigned width)
    {
        document.setStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>(
            QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(width, 1080, 1001, 30000, 48000, 1.0).release()));
        document.setDocumentModified(true);
    }
    static bool save(ZQSController& document, const fs::path& target, ZQSController::SaveOperation operation,
                     QString& error)
    {
        error.clear();
        return document.saveToURL(urlOf(target), ZQSController::kProjectType, operation, &error);
    }
    // Which of the documents' storyboards the package's main file holds, by its width.
    static bool holdsWidth(const fs::path& package, unsigned width)
    {
        return readText(package / (package.stem().string() + ".zqs")).find(std::to_string(width)) != std::string::npos;
    }
};

// Window 2's Save As onto the package window 1 holds is refused with the window's name; window 1's
// own saves go on.
TEST_F(PackageOwner, APackageAnotherWindowHoldsIsNotReplaced)
{
    const fs::path a = dir() / "A.zqs";
    ZQSController first, second;
    giveStoryboard(first, 1282);
    QString error;
    ASSERT_TRUE(save(first, a, ZQSController::SaveOperation::SaveAs, error)) << error.toStdString();
    ZQSController::setPackageHolder([&](const ZQSController& asking, const QString& package) {
        const bool held = &asking != &first && QFileInfo(first.fileURL().toLocalFile()).canonicalFilePath() == package;
        return held ? first.displayName() : QString();
    });

    giveStoryboard(second, 1442);
    EXPECT_FALSE(save(second, a, ZQSController::SaveOperation::SaveAs, error));
    EXPECT_TRUE(error.contains("\"A.zqs\" is open in the window \"A\"")) << error.toStdString();
    EXPECT_TRUE(holdsWidth(a, 1282));
    EXPECT_FALSE(second.isNamedFile());
    EXPECT_TRUE(second.isDocumentEdited());

    // Through a link to it too.
    fs::create_directory_symlink(a, dir() / "A link.zqs");
    EXPECT_FALSE(save(second, dir() / "A link.zqs", ZQSController::SaveOperation::SaveAs, error));
    EXPECT_TRUE(holdsWidth(a, 1282));

    first.setDocumentModified(true);
    EXPECT_TRUE(save(first, a, ZQSController::SaveOperation::Save, error)) << error.toStdString();
}

// Another instance saved the package since this document read it: the save asks, and each
// answer does what it says; a change of the document's own saving is no change to ask about.
TEST_F(PackageOwner, ASaveAsksBeforeReplacingWhatAnotherProgramSaved)
{
    const fs::path a = dir() / "A.zqs", elsewhere = dir() / "Elsewhere.zqs";
    QString error;
    {
        ZQSController maker;
        giveStoryboard(maker, 1282);
        ASSERT_TRUE(save(maker, a, ZQSController::SaveOperation::SaveAs, error)) << error.toStdString();
    }
    ZQSController mine, other;
    ASSERT_TRUE(mine.readFromURL(urlOf(a), ZQSController::kProjectType));
    ASSERT_TRUE(other.readFromURL(urlOf(a), ZQSController::kProjectType));

    // Saved twice by its own document: nothing to ask.
    int asked = 0;
    Answer answer = Answer::cancel;
    ZQSController::setChangedOnDiskQuestion([&](ZQSController&) { return ++asked, answer; });
    giveStoryboard(other, 1442);
    ASSERT_TRUE(save(other, a, ZQSController::SaveOperation::Save, error)) << error.toStdString();
    giveStoryboard(other, 1602);
    ASSERT_TRUE(save(other, a, ZQSController::SaveOperation::Save, error)) << error.toStdString();
    EXPECT_EQ(asked, 0);

    // Cancel keeps the other's save and the document's changes.
    giveStoryboard(mine, 1924);
    EXPECT_FALSE(save(mine, a, ZQSController::SaveOperation::Save, error));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(error.isEmpty()) << "a cancelled save is no failure: " << error.toStdString();
    EXPECT_TRUE(holdsWidth(a, 1602));
    EXPECT_TRUE(mine.isDocumentEdited());

    // Save As saves under the name chosen and binds the document to it.
    answer = Answer::saveAs;
    ZQSController::setSavePanel([&](const QString&) { return QString::fromStdString(elsewhere.string()); });
    ASSERT_TRUE(save(mine, a, ZQSController::SaveOperation::Save, error)) << error.toStdString();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(holdsWidth(a, 1602));
    EXPECT_TRUE(holdsWidth(elsewhere, 1924));
    EXPECT_EQ(mine.fileURL(), urlOf(elsewhere));

    // Save Anyway replaces it; without a question the save is refused with a word.
    ZQSController third;
    ASSERT_TRUE(third.readFromURL(urlOf(elsewhere), ZQSController::kProjectType));
    giveStoryboard(mine, 1282);
    ASSERT_TRUE(save(mine, elsewhere, ZQSController::SaveOperation::Save, error)) << error.toStdString();
    giveStoryboard(third, 1442);
    answer = Answer::saveAnyway;
    EXPECT_TRUE(save(third, elsewhere, ZQSController::SaveOperation::Save, error)) << error.toStdString();
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(holdsWidth(elsewhere, 1442));
    ZQSController::setChangedOnDiskQuestion({});
    giveStoryboard(mine, 1602);
    EXPECT_FALSE(save(mine, elsewhere, ZQSController::SaveOperation::Save, error));
    EXPECT_TRUE(error.contains("changed by another program")) << error.toStdString();
    EXPECT_TRUE(holdsWidth(elsewhere, 1442));
}

// Another instance's save that lands while this one is being written, between its question and
// its swap, is asked about before it is replaced; none of the two is lost unasked.
TEST_F(PackageOwner, ASaveLandingWhileAnotherIsWrittenIsAskedAbout)
{
    const fs::path a = dir() / "A.zqs";
    QString error, otherError;
    {
        ZQSController maker;
        giveStoryboard(maker, 1282);
        ASSERT_TRUE(save(maker, a, ZQSController::SaveOperation::SaveAs, error)) << error.toStdString();
    }
    ZQSController mine, other;
    ASSERT_TRUE(mine.readFromURL(urlOf(a), ZQSController::kProjectType));
    ASSERT_TRUE(other.readFromURL(urlOf(a), ZQSController::kProjectType));
    int asked = 0;
    Answer answer = Answer::cancel;
    ZQSController::setChangedOnDiskQuestion([&](ZQSController&) { return ++asked, answer; });

    bool otherSaved = false;
    giveStoryboard(other, 1442);
    Landing::land(PackageWritePoint::beforeSwap, [&] { otherSaved = save(other, a, ZQSController::SaveOperation::Save, otherError); });
    giveStoryboard(mine, 1602);
    EXPECT_FALSE(save(mine, a, ZQSController::SaveOperation::Save, error));
    EXPECT_TRUE(otherSaved) << otherError.toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(holdsWidth(a, 1442)) << "the save that landed was replaced";
    EXPECT_TRUE(mine.isDocumentEdited());

    // Saved anyway, the other's next save is asked about in turn.
    answer = Answer::saveAnyway;
    ASSERT_TRUE(save(mine, a, ZQSController::SaveOperation::Save, error)) << error.toStdString();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(holdsWidth(a, 1602));
    answer = Answer::cancel;
    giveStoryboard(other, 1924);
    EXPECT_FALSE(save(other, a, ZQSController::SaveOperation::Save, otherError));
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(holdsWidth(a, 1602));
}

// The package a save keeps as its own is the one it wrote: another save that lands right after
// its swap is a change the next save asks about.
TEST_F(PackageOwner, TheStampKeptIsOfThePackageTheSaveWrote)
{
    const fs::path a = dir() / "A.zqs";
    QString error, otherError;
    ZQSController mine, other;
    giveStoryboard(mine, 1282);
    ASSERT_TRUE(save(mine, a, ZQSController::SaveOperation::SaveAs, error)) << error.toStdString();

    bool otherSaved = false;
    giveStoryboard(other, 1442);
    Landing::land(PackageWritePoint::beforeRemovingOld,
                  [&] { otherSaved = save(other, a, ZQSController::SaveOperation::SaveAs, otherError); });
    giveStoryboard(mine, 1602);
    ASSERT_TRUE(save(mine, a, ZQSController::SaveOperation::Save, error)) << error.toStdString();
    ASSERT_TRUE(otherSaved) << otherError.toStdString();
    ASSERT_TRUE(holdsWidth(a, 1442));

    int asked = 0;
    ZQSController::setChangedOnDiskQuestion([&](ZQSController&) { return ++asked, Answer::cancel; });
    giveStoryboard(mine, 1924);
    EXPECT_FALSE(save(mine, a, ZQSController::SaveOperation::Save, error));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(holdsWidth(a, 1442));
}

// Whatever another program put where the package was is a change to ask about; only a path where
// nothing is counts as gone.
TEST_F(PackageOwner, AnythingPutWhereThePackageWasIsAskedAbout)
{
    const fs::path a = dir() / "A.zqs", notes = dir() / "notes.txt";
    std::ofstream(notes) << "notes";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> put;
        fs::file_type type;
    } cases[] = {
        {"a file", [](const fs::path& p) { std::ofstream(p) << "another program's"; }, fs::file_type::regular},
        {"a link to a file", [&](const fs::path& p) { fs::create_symlink(notes, p); }, fs::file_type::symlink},
        {"a link leading nowhere", [&](const fs::path& p) { fs::create_symlink(dir() / "nowhere", p); },
         fs::file_type::symlink},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        ZQSController mine;
        giveStoryboard(mine, 1282);
        ASSERT_TRUE(save(mine, a, ZQSController::SaveOperation::SaveAs, error)) << error.toStdString();
        fs::remove_all(a);
        c.put(a);
        int asked = 0;
        ZQSController::setChangedOnDiskQuestion([&](ZQSController&) { return ++asked, Answer::cancel; });
        giveStoryboard(mine, 1442);
        EXPECT_FALSE(save(mine, a, ZQSController::SaveOperation::Save, error));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(fs::symlink_status(a).type(), c.type) << "replaced unasked";

        fs::remove(a);
        EXPECT_TRUE(save(mine, a, ZQSController::SaveOperation::Save, error)) << error.toStdString();
        EXPECT_EQ(asked, 1) << "a package gone is no change to ask about";
        EXPECT_TRUE(holdsWidth(a, 1442));
        fs::remove_all(a);
    }
}

// A package the person renamed keeps its main file's old name until it is saved: that file, the
// one read, is compared, and another program's change to it is asked about.
TEST_F(PackageOwner, ARenamedPackagesMainFileIsTheOneCompared)
{
    const fs::path original = dir() / "Surf.zqs", renamed = dir() / "Surf Day.zqs";
    QString error;
    {
        ZQSController maker;
        giveStoryboard(maker, 1282);
        ASSERT_TRUE(save(maker, original, ZQSController::SaveOperation::SaveAs, error)) << error.toStdString();
    }
    fs::rename(original, renamed);
    ZQSController mine;
    ASSERT_TRUE(mine.readFromURL(urlOf(renamed), ZQSController::kProjectType));
    ASSERT_TRUE(mine.storyboard());
    // Another program writes the main file in place.
    const fs::path read = renamed / "Surf.zqs";
    std::string text = readText(read);
    ASSERT_NE(text.find("1282"), std::string::npos);
    text.replace(text.find("1282"), 4, "1442");
    std::ofstream(read, std::ios::binary | std::ios::trunc) << text;

    int asked = 0;
    Answer answer = Answer::cancel;
    ZQSController::setChangedOnDiskQuestion([&](ZQSController&) { return ++asked, answer; });
    giveStoryboard(mine, 1602);
    EXPECT_FALSE(save(mine, renamed, ZQSController::SaveOperation::Save, error));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(readText(read), text);

    answer = Answer::saveAnyway;
    ASSERT_TRUE(save(mine, renamed, ZQSController::SaveOperation::Save, error)) << error.toStdString();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(holdsWidth(renamed, 1602));
    EXPECT_FALSE(fs::exists(read));
}

// A project opened through a link to its package is that package: Save writes it, and the link
// stays a link. Save As onto the link does the same.
TEST_F(PackageOwner, AProjectOpenedThroughALinkIsSavedToThePackageItLeadsTo)
{
    const fs::path target = dir() / "P1b.zqs", link = dir() / "P1blink.zqs";
    QString error;
    {
        ZQSController maker;
        giveStoryboard(maker, 1282);
        ASSERT_TRUE(save(maker, target, ZQSController::SaveOperation::SaveAs, error)) << error.toStdString();
    }
    fs::create_directory_symlink(target.filename(), link);

    ZQSController opened;
    ASSERT_TRUE(opened.readFromURL(urlOf(link), ZQSController::kProjectType));
    EXPECT_EQ(opened.fileURL(), urlOf(target));
    giveStoryboard(opened, 1442);
    ASSERT_TRUE(opened.saveDocument(&error)) << error.toStdString();
    EXPECT_TRUE(holdsWidth(target, 1442));
    EXPECT_TRUE(fs::is_symlink(link));

    ZQSController other;
    giveStoryboard(other, 1602);
    ASSERT_TRUE(save(other, link, ZQSController::SaveOperation::SaveAs, error)) << error.toStdString();
    EXPECT_TRUE(holdsWidth(target, 1602));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(other.fileURL(), urlOf(target));
}

// "shortcut/../New.zqs", where the shortcut leads into a package, is that package's folder as
// the kernel reads it: the save is refused, and nothing is written inside it or beside the link.
TEST_F(PackageOwner, ParentStepsAfterALinkAreJudgedWhereTheKernelWrites)
{
    const fs::path a = dir() / "A.zqs";
    QString error;
    ZQSController first, second;
    giveStoryboard(first, 1282);
    ASSERT_TRUE(save(first, a, ZQSController::SaveOperation::SaveAs, error)) << error.toStdString();
    fs::create_directory_symlink(a / "import_thumbnails", dir() / "shortcut");

    giveStoryboard(second, 1442);
    const QUrl typed = QUrl::fromLocalFile(QString::fromStdString((dir() / "shortcut").string()) + "/../New.zqs");
    EXPECT_FALSE(second.saveToURL(typed, ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error));
    EXPECT_TRUE(error.contains("cannot be saved inside the project \"A.zqs\"")) << error.toStdString();
    EXPECT_FALSE(fs::exists(a / "New.zqs"));
    EXPECT_FALSE(fs::exists(dir() / "New.zqs"));
    EXPECT_FALSE(second.isNamedFile());
}

// Another program with the project open holds the record beside its package: opening it asks,
// and the person's answer is done. A record nobody holds any more (its program died) is no
// holder; the record goes with the document's saves and is let go with the document.
TEST_F(PackageOwner, AProjectOpenInAnotherProgramIsToldAtOpen)
{
    using qb::document::PackageOpenRecord;
    const fs::path a = dir() / "A.zqs", b = dir() / "B.zqs";
    QString error;
    {
        ZQSController maker;
        giveStoryboard(maker, 1282);
        ASSERT_TRUE(save(maker, a, ZQSController::SaveOperation::SaveAs, error)) << error.toStdString();
    }
    const fs::path record = PackageOpenRecord::pathFor(a);
    EXPECT_EQ(record.parent_path(), dir()) << "the record lies beside the package, not in it";
    EXPECT_FALSE(fs::exists(record)) << "a document let go keeps no record";

    QStringList asked;
    bool openHere = false;
    ZQSController::setOpenElsewhereQuestion([&](const QString& project, const QString& holder) {
        asked << project + ": " + holder;
        return openHere;
    });
    const QString thisProcess = "A: process " + QString::number(::getpid()) + " on this computer";
    {
        PackageOpenRecord otherProgram;
        ASSERT_FALSE(otherProgram.take(a));
        ZQSController refused;
        EXPECT_FALSE(refused.readFromURL(urlOf(a), ZQSController::kProjectType));
        EXPECT_EQ(asked, QStringList{thisProcess});
        EXPECT_FALSE(refused.isNamedFile());

        openHere = true;
        ZQSController alongside;
        ASSERT_TRUE(alongside.readFromURL(urlOf(a), ZQSController::kProjectType));
        EXPECT_EQ(asked.size(), 2);
        EXPECT_TRUE(alongside.openedWhileOpenElsewhere());
        // Its saves keep the other's record, which no package write removes.
        giveStoryboard(alongside, 1442);
        ASSERT_TRUE(alongside.saveDocument(&error)) << error.toStdString();
        PackageOpenRecord third;
        EXPECT_TRUE(third.take(a)) << "the other program's record was taken from it";
    }
    EXPECT_FALSE(fs::exists(record)) << "the record outlived the program that held it";

    // What a program that died leaves: its record, held by nobody.
    std::ofstream(record) << "999999\nanother-host\n";
    ZQSController mine;
    ASSERT_TRUE(mine.readFromURL(urlOf(a), ZQSController::kProjectType));
    EXPECT_EQ(asked.size(), 2) << asked.join(" | ").toStdString();
    EXPECT_FALSE(mine.openedWhileOpenElsewhere());
    PackageOpenRecord later;
    const auto holder = later.take(a);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->process, ::getpid());

    // A package named as long as a file name may be has its record too.
    const fs::path longest = dir() / (std::string(251, 'n') + ".zqs");
    ASSERT_TRUE(fs::create_directory(longest));
    PackageOpenRecord longHeld, rival;
    EXPECT_FALSE(longHeld.take(longest));
    EXPECT_TRUE(rival.take(longest));

    // Save As takes the record along.
    giveStoryboard(mine, 1602);
    ASSERT_TRUE(save(mine, b, ZQSController::SaveOperation::SaveAs, error)) << error.toStdString();
    EXPECT_FALSE(later.take(a));
    later.release();
    EXPECT_TRUE(later.take(b));
}

}  // namespace
