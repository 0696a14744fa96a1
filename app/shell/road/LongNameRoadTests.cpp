// The long-name road: projects saved under the longest names a folder takes (230 and 255 bytes,
// one ending in an accented letter) open again with their clips, from the command line and
// through File > Open; a name longer than a file name may be, in bytes or in letters, is refused
// at Save As with a word, and nothing of it is written.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>

namespace {

class LongNameRoad : public road::StudioRoad {
protected:
    static void SetUpTestSuite()
    {
        road::makeCard(card(), {{.file = "ZORV0041.MP4", .colour = "0xC83228", .rate = "30"},
                                {.file = "ZORV0042.MP4", .colour = "0x2846C8", .minutes = 10}});
    }
    void SetUp() override { QSettings().remove(QLatin1String(ZQSController::kLastProjectKey)); }

    static QString card() { return root() + "/long name card/ZORVI CARD"; }
    static QString projects() { return root() + "/Documents/Long names"; }
    static QStringList besideEachOther()
    {
        QStringList all = QDir(projects()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        // The records of the projects a window holds lie beside them while they are open.
        all.removeIf([](const QString& n) { return n.startsWith('.') && n.endsWith(QLatin1String(".open")); });
        return all;
    }

    std::vector<ZQSController*> documents() const { return studio_->delegate().documents().documents(); }
    void focus(ZQSController* document)
    {
        doc_ = document;
        ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    }

    // The file panel that `show` opens, answered with `path` typed into its name field and Return.
    // QTest types no letter outside ASCII: those go as key events carrying their text, as an input
    // method sends them. Answers whether the panel took the name; one it refuses (its box is
    // caught by the alerts) keeps it open, and it is then closed.
    bool answerPanel(const QString& path, const std::function<void()>& show)
    {
        bool typed = false, took = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QFileDialog* dialog = road::shownDialog<QFileDialog>();
            auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name || typed) return;
            typed = true;
            name->setFocus();
            name->selectAll();
            for (const QChar c : path) {
                if (c.unicode() < 0x80)
                    QTest::keyClick(name, char(c.unicode()));
                else
                    QTest::sendKeyEvent(QTest::Click, name, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
            }
            // The name field's completer offers the folder's entries as the path is typed: a
            // person closes its list before pressing Return.
            if (QCompleter* completer = name->completer(); completer && completer->popup()->isVisible())
                QTest::keyClick(completer->popup(), Qt::Key_Escape);
            // The panel may still be filling in the folder it shows while the keys arrive and take
            // some of them; what is answered is the path itself.
            if (name->text() != path) name->setText(path);
            // A folder it walked into meanwhile may leave an entry selected, which outweighs the
            // typed name: the path is made its one choice, as a click on it would.
            if (dialog->selectedFiles() != QStringList{path}) dialog->selectFile(path);
            QObject::connect(dialog, &QDialog::accepted, dialog, [&] { took = true; });
            QTest::keyClick(name, Qt::Key_Return);
            QTimer::singleShot(0, [dialog = QPointer<QFileDialog>(dialog)] {
                if (dialog && dialog->isVisible()) dialog->reject();
            });
        });
        poll.start();
        show();
        EXPECT_TRUE(road::waitFor([&] { return typed && !road::shownDialog<QFileDialog>(); })) << "no file panel";
        return took;
    }
    bool saveAs(const QString& path)
    {
        return answerPanel(path, [&] {
            focus(doc_);
            QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        });
    }

    // The project window of `package`, its clips listed.
    void expectOpenWithItsClips(const QString& package)
    {
        ZQSController* opened = nullptr;
        ASSERT_TRUE(road::waitFor([&] {
            for (ZQSController* d : documents())
                if (d->isNamedFile() && QFileInfo(d->fileURL().toLocalFile()).canonicalFilePath() ==
                                            QFileInfo(package).canonicalFilePath())
                    opened = d;
            return opened != nullptr;
        })) << QFileInfo(package).fileName().toUtf8().size() << " bytes: did not open; told: "
            << alerts_.take().join(" | ").toStdString();
        ASSERT_NO_FATAL_FAILURE(focus(opened));
        if (!ui()._sourceClipTable->isVisible()) {
            ASSERT_NO_FATAL_FAILURE(click(ui()._step1));
        }
        EXPECT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }))
            << ui()._sourceClipTable->rowCount() << " clips listed";
        EXPECT_TRUE(window()->windowTitle().startsWith(QFileInfo(package).completeBaseName().left(40)))
            << window()->windowTitle().toStdString();
    }
};

TEST_F(LongNameRoad, ProjectsUnderTheLongestNamesOpenAgainWithTheirClips)
{
    ASSERT_TRUE(QDir().mkpath(projects()));
    const QString accented = QString::fromUtf8("\xc3\xa9");
    // 230, 255 and 255 bytes, the last ending in "é".
    const QStringList names = {QString(226, 'L') + ".zqs", QString(251, 'M') + ".zqs",
                               QString(249, 'N') + accented + ".zqs"};

    step("the card imported");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }))
        << ui()._sourceClipTable->rowCount() << " clips listed";

    for (const QString& name : names) {
        step("saved under a long name");
        const QString package = projects() + "/" + name;
        ASSERT_TRUE(saveAs(package)) << name.toUtf8().size() << " bytes: the panel refused it; told: "
                                     << alerts_.take().join(" | ").toStdString();
        ASSERT_TRUE(road::waitFor([&] { return QFileInfo(package).isDir() && !window()->isWindowModified(); }))
            << name.toUtf8().size() << " bytes: not saved; told: " << alerts_.take().join(" | ").toStdString();
    }
    EXPECT_TRUE(alerts_.take().isEmpty());

    step("names too long, in bytes or in letters: refused with a word, nothing written");
    const QString lastTitle = window()->windowTitle();
    for (const QString& tooLong : {QString(250, 'O') + accented + ".zqs", QString(256, 'P') + ".zqs"}) {
        EXPECT_FALSE(saveAs(projects() + "/" + tooLong)) << tooLong.toUtf8().size() << " bytes taken";
        const QStringList told = alerts_.take();
        EXPECT_TRUE(told.join("\n").contains("is too long"))
            << tooLong.toUtf8().size() << " bytes: told " << told.join(" | ").toStdString();
    }
    EXPECT_EQ(besideEachOther(), names) << "something of a refused save was written";
    EXPECT_EQ(window()->windowTitle(), lastTitle) << "the window took a name it was refused";

    step("the program ended, started again with the 230-byte project on its command line");
    menuItem("terminate")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return studio_->delegate().hasTerminated(); })) << "the program did not quit";
    studio_.reset();
    doc_ = nullptr;
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(start({projects() + "/" + names[0]}));
    ASSERT_NO_FATAL_FAILURE(expectOpenWithItsClips(projects() + "/" + names[0]));

    for (const QString& name : names.mid(1)) {
        step("a 255-byte project through File > Open");
        EXPECT_TRUE(answerPanel(projects() + "/" + name, [&] { menuItem("openDocument")->trigger(); }));
        ASSERT_NO_FATAL_FAILURE(expectOpenWithItsClips(projects() + "/" + name));
    }
    EXPECT_TRUE(alerts_.take().isEmpty());
    EXPECT_EQ(besideEachOther(), names);
}

}  // namespace
