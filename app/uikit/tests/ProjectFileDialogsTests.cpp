// The project panels treat a package as one file: they start outside it, show nothing of its
// inside, never save into it, and take a package entered as the answer.
#include "app/uikit/DialogFolders.h"
#include "app/uikit/ProjectFileDialogs.h"
#include "libs/common/testing/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace qb {
namespace {

// A folder holding the saved project A.zqs (its main file and a companion folder) and a folder
// of trips.
class ProjectPanels : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(package + "/import_thumbnails"));
        ASSERT_TRUE(QDir().mkpath(folder + "/Trips"));
        QFile main(package + "/A.zqs");
        ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    }

    static QLineEdit* nameField(QFileDialog& panel) { return panel.findChild<QLineEdit*>("fileNameEdit"); }
    // Types `name` into the panel's name field and presses Return, as a person does.
    static void type(QFileDialog& panel, const QString& name)
    {
        QLineEdit* field = nameField(panel);
        ASSERT_TRUE(field);
        field->setText(name);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // The next message box gets `button` pressed; its text is kept.
    void answerNextBox(QMessageBox::StandardButton button)
    {
        auto* poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            told << box->text();
            box->button(button)->click();
            poll->deleteLater();
        });
        poll->start();
    }

    test::TempDir dir{"project_panels"};
    QString folder = QString::fromStdString(dir.path.string());
    QString package = folder + "/A.zqs";
    QStringList told;
};

TEST_F(ProjectPanels, NoPanelStartsInsideAPackage)
{
    EXPECT_EQ(enclosingPackage(package + "/import_thumbnails"), package);
    EXPECT_EQ(enclosingPackage(package + "/A.zqs"), package);
    EXPECT_EQ(enclosingPackage(folder + "/Trips"), QString());
    EXPECT_EQ(rememberedFolder(QUrl::fromLocalFile(package).toString()), folder);
    for (const QString& remembered : {package, package + "/import_thumbnails"}) {
        SCOPED_TRACE(remembered.toStdString());
        EXPECT_EQ(rememberedFolder(remembered), folder);
        ProjectSavePanel save(nullptr, "Save Project As", remembered, "B");
        EXPECT_EQ(save.directory().absolutePath(), folder);
        ProjectOpenPanel open(nullptr, remembered);
        EXPECT_EQ(open.directory().absolutePath(), folder);
    }
    // The project's own name is offered as a name, not entered as a folder.
    ProjectSavePanel save(nullptr, "Save Project As", folder, "A");
    save.show();
    EXPECT_EQ(save.directory().absolutePath(), folder);
    EXPECT_EQ(nameField(save)->text(), "A.zqs");
}

TEST_F(ProjectPanels, TheSavePanelNeverSavesIntoAPackage)
{
    // The name typed in the folder: the package it names, with the suffix added.
    {
        ProjectSavePanel save(nullptr, "Save Project As", folder, "Untitled");
        save.show();
        type(save, "B");
        EXPECT_EQ(save.result(), QDialog::Accepted);
        EXPECT_EQ(save.chosenPath(), folder + "/B.zqs");
    }
    // A package entered (double-clicked, typed as a folder): back outside, its name offered.
    {
        ProjectSavePanel save(nullptr, "Save Project As", folder, "Untitled");
        save.show();
        save.setDirectory(package);
        EXPECT_TRUE(QTest::qWaitFor([&] { return save.directory().absolutePath() == folder; }))
            << save.directory().absolutePath().toStdString();
        EXPECT_EQ(nameField(save)->text(), "A.zqs");
        EXPECT_TRUE(save.isVisible());
    }
    // A path into a package: refused with a word, the panel stays open outside it.
    {
        ProjectSavePanel save(nullptr, "Save Project As", folder, "Untitled");
        save.show();
        answerNextBox(QMessageBox::Ok);
        type(save, "A.zqs/B.zqs");
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.back().contains("cannot be saved inside the project \"A.zqs\"")) << told.back().toStdString();
        EXPECT_TRUE(save.isVisible());
        EXPECT_EQ(save.directory().absolutePath(), folder);
    }
    // An existing package is saved over only when the person says so, as a file would be.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        ProjectSavePanel save(nullptr, "Save Project As", folder, "Untitled");
        save.show();
        answerNextBox(answer);
        type(save, "A.zqs");
        EXPECT_TRUE(told.back().contains("A.zqs already exists")) << told.back().toStdString();
        EXPECT_EQ(save.isVisible(), answer == QMessageBox::No);
        if (answer == QMessageBox::Yes) EXPECT_EQ(save.chosenPath(), package);
    }
    EXPECT_FALSE(QFileInfo::exists(package + "/B.zqs"));
}

// A folder link is judged by where it leads: one into a package is inside it, for the folder
// functions and the panel alike; one that leads elsewhere is a plain folder.
TEST_F(ProjectPanels, AFolderLinkIntoAPackageIsInsideIt)
{
    ASSERT_TRUE(QFile::link(package + "/import_thumbnails", folder + "/shortcut"));
    ASSERT_TRUE(QFile::link(folder + "/Trips", folder + "/trips link"));
    EXPECT_EQ(enclosingPackage(folder + "/shortcut"), package);
    EXPECT_EQ(enclosingPackage(folder + "/shortcut/New.zqs"), package) << "a name not yet saved";
    EXPECT_EQ(enclosingPackage(folder + "/trips link/New.zqs"), QString());
    EXPECT_EQ(rememberedFolder(folder + "/shortcut"), folder);

    ProjectSavePanel save(nullptr, "Save Project As", folder, "Untitled");
    save.show();
    answerNextBox(QMessageBox::Ok);
    type(save, "shortcut/New.zqs");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.back().contains("cannot be saved inside the project \"A.zqs\"")) << told.back().toStdString();
    EXPECT_TRUE(save.isVisible());
    EXPECT_FALSE(QFileInfo::exists(package + "/import_thumbnails/New.zqs"));
}

// ".." after a folder link leads back from where the link led, as the kernel reads it: from a
// link into a package it is that package's folder, from a link elsewhere a plain folder.
TEST_F(ProjectPanels, ParentStepsAfterAFolderLinkAreReadAsTheKernelReadsThem)
{
    ASSERT_TRUE(QFile::link(package + "/import_thumbnails", folder + "/shortcut"));
    ASSERT_TRUE(QFile::link(folder + "/Trips", folder + "/trips link"));
    EXPECT_EQ(enclosingPackage(folder + "/shortcut/../New.zqs"), package);
    EXPECT_EQ(enclosingPackage(folder + "/shortcut/.."), package);
    EXPECT_EQ(enclosingPackage(folder + "/trips link/../New.zqs"), QString());
    EXPECT_EQ(kernelPath(folder + "/shortcut/../New.zqs"), package + "/New.zqs");
    EXPECT_EQ(kernelPath(folder + "/trips link/../Trips/New.zqs"), folder + "/Trips/New.zqs");

    ProjectSavePanel save(nullptr, "Save Project As", folder, "Untitled");
    save.show();
    answerNextBox(QMessageBox::Ok);
    type(save, "shortcut/../New.zqs");
    ASSERT_EQ(told.size(), 1) << "the panel took " << save.chosenPath().toStdString();
    EXPECT_TRUE(told.back().contains("cannot be saved inside the project \"A.zqs\"")) << told.back().toStdString();
    EXPECT_TRUE(save.isVisible());
}

TEST_F(ProjectPanels, TheOpenPanelTakesAPackageEnteredAsTheChoice)
{
    ProjectOpenPanel open(nullptr, folder);
    open.show();
    open.setDirectory(package);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.result() == QDialog::Accepted; }));
    EXPECT_EQ(open.chosenPaths(), QStringList{package});

    // A folder inside one, reached through the panel's history: the package's own folder is shown.
    ProjectOpenPanel deeper(nullptr, folder);
    deeper.show();
    deeper.setDirectory(package + "/import_thumbnails");
    EXPECT_TRUE(QTest::qWaitFor([&] { return deeper.directory().absolutePath() == folder; }))
        << deeper.directory().absolutePath().toStdString();
    EXPECT_TRUE(deeper.isVisible());
}

// A name longer than a file name may be is refused with a word, whether it is long in letters
// (which Qt's own panel passes over silently) or only in bytes; the longest that fits is taken.
TEST_F(ProjectPanels, TheSavePanelRefusesANameTooLongWithAWord)
{
    const QString accented = QString::fromUtf8("\xc3\xa9");
    for (const QString& name : {QString(256, 'a') + ".zqs", QString(250, 'b') + accented + ".zqs"}) {
        SCOPED_TRACE(name.toUtf8().size());
        ProjectSavePanel save(nullptr, "Save Project As", folder, "Untitled");
        save.show();
        told.clear();
        answerNextBox(QMessageBox::Ok);
        type(save, name);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.back().contains("is too long") && told.back().contains(QString::number(name.toUtf8().size())))
            << told.back().toStdString();
        EXPECT_TRUE(save.isVisible());
    }
    ProjectSavePanel save(nullptr, "Save Project As", folder, "Untitled");
    save.show();
    type(save, QString(249, 'c') + accented + ".zqs");
    EXPECT_EQ(save.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace qb
