// One project, one owner: a save never replaces a package another window holds, and asks before
// it replaces what another program saved since the document read or saved it.
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/ReadText.h"

#include "app/document/ZQSController.h"
#include "app/document/ZQSProjectPackage.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Answer = ZQSController::ChangedOnDisk;

class PackageOwner : public DocumentFixture {
protected:
    void TearDown() override
    {
        ZQSController::setPackageHolder({});
        ZQSController::setChangedOnDiskQuestion({});
        ZQSController::setSavePanel({});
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

}  // namespace
