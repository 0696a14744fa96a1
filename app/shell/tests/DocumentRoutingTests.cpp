// Documents and the files opened from outside: routing by extension, the last project, launch
// choices, menu validation, and the menu bar's commands reaching the document.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QProcess>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document/ZQSController.h"
#include "app/document/help/HelpMenu.h"
#include "app/import/ZQSConvertItem.h"
#include "app/shell/ZVQSApplication.h"
#include "app/shell/ApplicationMenus.h"
#include "app/shell/DocumentController.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "ui_ZQSProjectDocument.h"
#include "app/uikit/TemplatePaths.h"
#include "app/uikit/ZVTemplateArray.h"
#include "engine/storyboard/QBMediaPlayerUndo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "app/shell/tests/DelegateFixture.h"
#include "libs/metadata/AlertHook.h"

// A conversion running in a document, without a converter behind it.
struct QuitTestAccess {
  static void startConversion(ZQSController& d) {
    d.projectWindow().conversion().converting().push_back(std::make_unique<qb::ConverterStatus>(nullptr, nullptr, 10, 0, true));
  }
  static void endConversions(ZQSController& d) { d.projectWindow().conversion().converting().clear(); }
};

namespace {

using Delegate = qb::shell::Zorvi_Quorbeam_StudioAppDelegate;

QString pathOf(const ZQSController* document) {
  return document && document->isNamedFile() ? document->fileURL().toLocalFile() : QString();
}

QAction* menuAction(ZQSController* document, const QString& name) {
  for (QAction* action : document->window()->menuBar()->findChildren<QAction*>())
    if (action->objectName() == name) return action;
  return nullptr;
}

class DocumentRoutingTest : public qb::shell::testing::DelegateFixture {
 public:
  QString path(const QString& name) const { return root.path() + "/" + name; }

  // A project package written by a document, as the user would have saved it.
  QString project(const QString& name) const {
    const QString target = path(name);
    ZQSController writer;
    writer.setStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>(
        QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(1920, 1080, 1001, 30000, 48000, 1.0).release()));
    QString error;
    EXPECT_TRUE(writer.writeToURL(QUrl::fromLocalFile(target), ZQSController::kProjectType, &error))
        << error.toStdString();
    return target;
  }
  QString plainFile(const QString& name, const QByteArray& bytes = "text") const {
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }

  bool alerted(const QString& text) const {
    for (const auto& alert : alerts)
      if (QString::fromStdString(alert).contains(text)) return true;
    return false;
  }
};

TEST_F(DocumentRoutingTest, FilesAreRoutedByExtensionInAnyCase) {
  struct Case {
    const char* name;
    std::function<QString(DocumentRoutingTest&)> file;
    bool opens;
    std::size_t documents;  // open afterwards
    int unpacked;           // compressed templates handed to the installer
    const char* alert;      // part of an alert shown, or null for none
  };
  const Case cases[] = {
      // A movie that is not the codec's: imported into a new untitled project, which tells why.
      {"movie in capitals", [](auto& t) { return t.plainFile("Clip.MOV"); }, true, 1, 0, "Clip.MOV"},
      {"compressed template", [](auto& t) { return t.plainFile("Surf_V2.ZVTZ"); }, true, 0, 1, nullptr},
      {"project package", [](auto& t) { return t.project("Trip.zqs"); }, true, 1, 0, nullptr},
      {"project package, folder path", [](auto& t) { return t.project("Trip.ZQS") + "/"; }, true, 1, 0,
       nullptr},
      // What a file dialog or the file manager hands over when the user picks the file inside.
      {"project package, its main file", [](auto& t) { return t.project("Inside.zqs") + "/Inside.zqs"; }, true, 1,
       0, nullptr},
      {"project file in a plain folder", [](auto& t) {
         QDir().mkpath(t.path("Loose"));
         QFile::copy(t.project("Source.zqs") + "/Source.zqs", t.path("Loose/Source.zqs"));
         return t.path("Loose/Source.zqs");
       }, false, 0, 0, "Source.zqs"},
      {"unknown kind", [](auto& t) { return t.plainFile("notes.txt"); }, false, 0, 0, "notes.txt"},
      {"missing project", [](auto& t) { return t.path("Gone.zqs"); }, false, 0, 0, "does not exist"},
      // A plain file named like a project would open as an empty project and be saved over.
      {"project name on a plain file", [](auto& t) { return t.plainFile("Flat.zqs"); }, false, 0, 0,
       "Flat.zqs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate = std::make_unique<Delegate>(Delegate::Environment{});
    alerts.clear();
    int unpacked = 0;
    const QString file = c.file(*this);
    delegate->setTemplateUnpacker([&](const QString& archive) {
      EXPECT_EQ(archive, file);
      return ++unpacked, true;
    });
    EXPECT_EQ(delegate->openFile(file), c.opens);
    EXPECT_EQ(documents().size(), c.documents);
    EXPECT_EQ(unpacked, c.unpacked);
    if (c.alert)
      EXPECT_TRUE(alerted(c.alert)) << (alerts.empty() ? "no alert" : alerts.front());
    else
      EXPECT_TRUE(alerts.empty()) << alerts.front();
  }
}

TEST_F(DocumentRoutingTest, MovieGoesToTheCurrentDocumentAndAProjectOpensOnce) {
  const QString trip = project("Trip.zqs");
  ASSERT_TRUE(delegate->openFile(trip));
  ZQSController* opened = documents().front();
  EXPECT_EQ(QFileInfo(pathOf(opened)).canonicalFilePath(), QFileInfo(trip).canonicalFilePath());
  EXPECT_EQ(delegate->documents().currentDocument(), opened);

  // The same package again, by another spelling of its path: brought forward, not opened twice.
  ASSERT_TRUE(delegate->openFile(root.path() + "/./Trip.zqs"));
  EXPECT_EQ(documents(), std::vector<ZQSController*>{opened});

  ASSERT_TRUE(delegate->openFile(plainFile("Other.mov")));
  EXPECT_EQ(documents(), std::vector<ZQSController*>{opened}) << "no untitled document while one is open";
  EXPECT_TRUE(alerted("Other.mov")) << "the import into the open project was tried";
}

TEST_F(DocumentRoutingTest, CompressedTemplateRefreshesTheTemplatesOfEveryOpenProject) {
  ZQSController* first = delegate->documents().openUntitledDocumentAndDisplay(true);
  ZQSController* second = delegate->documents().openUntitledDocumentAndDisplay(true);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(QTest::qWaitForWindowActive(second->window()));
  qb::ZVTemplateArray::sharedInstance().clearTemplates();

  // The installer puts the package in the templates folder.
  delegate->setTemplateUnpacker([](const QString&) {
    const QString package = qb::templatesPath() + "/Surf.zvt";
    QDir().mkpath(package);
    QFile main(package + "/Surf.zvt");
    return main.open(QIODevice::WriteOnly) && main.write("{\"fileversion\": 1}") > 0;
  });
  ASSERT_TRUE(delegate->openFile(path("Surf_V1.zvtz")));

  // The frontmost project shows its browser again; the other's list was read anew.
  auto browser = [](ZQSController* d) {
    return d->window()->findChild<qb::TemplateBrowserWindowController*>();
  };
  EXPECT_TRUE(browser(second)->isVisible());
  EXPECT_FALSE(browser(first)->isVisible());
  ASSERT_EQ(qb::ZVTemplateArray::sharedInstance().templates().size(), 1u);
  browser(second)->reject();

  // A refused archive refreshes nothing.
  qb::ZVTemplateArray::sharedInstance().clearTemplates();
  delegate->setTemplateUnpacker([](const QString&) { return false; });
  EXPECT_FALSE(delegate->openFile(path("Bad_V1.zvtz")));
  EXPECT_TRUE(qb::ZVTemplateArray::sharedInstance().templates().empty());
  EXPECT_FALSE(browser(second)->isVisible());
}

TEST_F(DocumentRoutingTest, APackageOpensOnceByItsFolderOrItsMainFile) {
  const QString trip = project("Trip.zqs");
  ASSERT_TRUE(delegate->openFile(trip + "/Trip.zqs"));
  ASSERT_EQ(documents().size(), 1u);
  EXPECT_EQ(pathOf(documents().front()), trip);
  ASSERT_TRUE(delegate->openFile(trip));
  EXPECT_EQ(documents().size(), 1u) << "the same package is one document";
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A folder is one package by whatever path reaches it, also where its canonical path leads
// elsewhere: here through a bind mount of its folder, seen through the root of the process that
// made it in a mount namespace of its own. It opens once, and another window's Save As onto it
// is refused.
TEST_F(DocumentRoutingTest, AWindowsPackageIsKnownByAnyPathToItsFolder) {
  const QString trip = project("Trip.zqs");
  ASSERT_TRUE(QDir().mkpath(path("mount point")));
  QProcess mount;
  mount.start("unshare", {"-Urm", "sh", "-c", "mount --bind \"$0\" \"$1\" && echo bound && exec sleep 300",
                          root.path(), path("mount point")});
  struct Stop {
    QProcess& process;
    ~Stop() {
      process.kill();
      process.waitForFinished();
    }
  } stop{mount};
  if (!mount.waitForReadyRead(20000) || !mount.readAllStandardOutput().contains("bound"))
    GTEST_SKIP() << "no bind mount can be made here: " << mount.readAllStandardError().toStdString();
  const QString bound = QStringLiteral("/proc/%1/root%2/Trip.zqs").arg(mount.processId()).arg(path("mount point"));
  ASSERT_TRUE(QFileInfo(bound).isDir());
  ASSERT_NE(QFileInfo(bound).canonicalFilePath(), QFileInfo(trip).canonicalFilePath());

  ASSERT_TRUE(delegate->openFile(trip));
  ASSERT_TRUE(delegate->openFile(bound));
  EXPECT_EQ(documents().size(), 1u) << "the package opened twice";
  ZQSController* other = delegate->documents().openUntitledDocumentAndDisplay(false);
  ASSERT_TRUE(other);
  QString error;
  EXPECT_FALSE(other->saveToURL(QUrl::fromLocalFile(bound), ZQSController::kProjectType,
                                ZQSController::SaveOperation::SaveAs, &error));
  EXPECT_TRUE(error.contains("is open in the window \"Trip\"")) << error.toStdString();
  EXPECT_FALSE(other->isNamedFile());
}

TEST_F(DocumentRoutingTest, ProjectsDroppedOnAWindowOpenAndMediaStayWithTheBins) {
  ZQSController* document = delegate->documents().openUntitledDocumentAndDisplay(true);
  ASSERT_TRUE(document);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
  const QString trip = project("Trip.zqs");
  // Dropped on the import list, as a person drops it from the file manager.
  QWidget* target = document->ui()->_sourceClipTable->viewport();
  const auto drop = [&](const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
  };
  ASSERT_TRUE(drop({QUrl::fromLocalFile(trip + "/Trip.zqs")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return documents().size() == 2; }));
  EXPECT_EQ(pathOf(documents().back()), trip);
  EXPECT_EQ(document->ui()->_sourceClipTable->rowCount(), 0) << "the project was not imported as media";
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(DocumentRoutingTest, UntitledWindowsAreNumberedAsDesktopEditorsNumberThem) {
  auto& controller = delegate->documents();
  ZQSController* one = controller.openUntitledDocumentAndDisplay(true);
  ZQSController* two = controller.openUntitledDocumentAndDisplay(true);
  ZQSController* three = controller.openUntitledDocumentAndDisplay(true);
  EXPECT_EQ(one->displayName(), "Untitled");
  EXPECT_EQ(two->displayName(), "Untitled 2");
  EXPECT_TRUE(three->window()->windowTitle().startsWith("Untitled 3"));
  // A number comes free when its window closes; a saved project has its own name.
  ASSERT_TRUE(two->window()->close());
  settle();
  EXPECT_EQ(controller.openUntitledDocumentAndDisplay(true)->displayName(), "Untitled 2");
  QString error;
  ASSERT_TRUE(one->saveToURL(QUrl::fromLocalFile(path("Named.zqs")), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error));
  EXPECT_EQ(one->displayName(), "Named");
  EXPECT_EQ(controller.openUntitledDocumentAndDisplay(true)->displayName(), "Untitled");
}

TEST_F(DocumentRoutingTest, AWindowClosedAfterTheUnsavedChangesQuestionIsForgotten) {
  // The question runs a loop of its own, as a modal dialog does, in which posted work runs too.
  ZQSController::setUnsavedChangesQuestion([](ZQSController&) {
    QCoreApplication::processEvents();
    return 0;
  });
  struct Reset {
    ~Reset() { ZQSController::setUnsavedChangesQuestion({}); }
  } reset;
  ZQSController* kept = delegate->documents().openUntitledDocumentAndDisplay(true);
  ZQSController* closing = delegate->documents().openUntitledDocumentAndDisplay(true);
  closing->setDocumentModified(true);
  ASSERT_TRUE(closing->window()->close());
  settle();
  EXPECT_EQ(documents(), std::vector<ZQSController*>{kept}) << "the closed window's document stays open, hidden";
}

// A quit asks every window before it closes any: a window with conversions running refuses
// before anybody is asked about saving, and a question cancelled in one window keeps the windows
// already agreed to open too.
TEST_F(DocumentRoutingTest, QuittingAsksEveryWindowBeforeClosingAny) {
  std::vector<QString> asked;
  std::vector<int> answers;
  ZQSController::setUnsavedChangesQuestion([&](ZQSController& document) {
    asked.push_back(document.displayName());
    const int answer = answers.empty() ? -1 : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return answer;
  });
  struct Reset {
    ~Reset() { ZQSController::setUnsavedChangesQuestion({}); }
  } reset;
  const auto shown = [this] {
    std::vector<bool> visible;
    for (ZQSController* document : documents()) visible.push_back(document->window()->isVisible());
    return visible;
  };

  // A saved project, untouched, and a window converting.
  ASSERT_TRUE(delegate->openFiles({project("Saved.zqs")}));
  ZQSController* saved = documents().front();
  ZQSController* converting = delegate->documents().openUntitledDocumentAndDisplay(true);
  ASSERT_FALSE(saved->isDocumentEdited());
  QuitTestAccess::startConversion(*converting);
  alerts.clear();
  EXPECT_FALSE(qb::shell::ZVQSApplication::quitIfAllowed());
  settle();
  EXPECT_EQ(documents().size(), 2u) << "a window closed for a quit that was refused";
  EXPECT_EQ(shown(), (std::vector<bool>{true, true}));
  EXPECT_TRUE(alerted("Stop all conversions before closing project"));
  // Changes in both windows: still nobody is asked while a conversion runs.
  saved->setDocumentModified(true);
  converting->setDocumentModified(true);
  EXPECT_FALSE(qb::shell::ZVQSApplication::quitIfAllowed());
  EXPECT_TRUE(asked.empty()) << "asked to save for a quit that cannot happen";
  QuitTestAccess::endConversions(*converting);

  // Don't Save in the first, Cancel in the second: both stay, with their changes.
  answers = {0, -1};
  EXPECT_FALSE(qb::shell::ZVQSApplication::quitIfAllowed());
  settle();
  EXPECT_EQ(asked, (std::vector<QString>{"Saved", "Untitled"}));
  EXPECT_EQ(shown(), (std::vector<bool>{true, true}));
  EXPECT_TRUE(saved->isDocumentEdited() && converting->isDocumentEdited());
  // The first's answer held only for the quit it was given to: closing it asks again.
  answers = {-1};
  EXPECT_FALSE(saved->window()->close());
  EXPECT_EQ(asked.size(), 3u);

  // Don't Save in both: each is asked once, then all close.
  asked.clear();
  answers = {0, 0};
  EXPECT_TRUE(delegate->closeAllDocuments());
  settle();
  EXPECT_EQ(asked, (std::vector<QString>{"Saved", "Untitled"}));
  EXPECT_TRUE(documents().empty());
}

TEST_F(DocumentRoutingTest, OpeningSeveralFilesStopsAtTheFirstThatFails) {
  const QString first = project("One.zqs"), third = project("Three.zqs");
  EXPECT_FALSE(delegate->openFiles({first, path("Two.zqs"), third}));
  ASSERT_EQ(documents().size(), 1u);
  EXPECT_EQ(QFileInfo(pathOf(documents().front())).fileName(), "One.zqs");

  EXPECT_TRUE(delegate->openFiles({third}));
  EXPECT_EQ(documents().size(), 2u);
}

TEST_F(DocumentRoutingTest, LastProjectOpensElseAnUntitledOne) {
  struct Case {
    const char* name;
    std::function<QVariant(DocumentRoutingTest&)> stored;  // invalid: none stored
    bool opensTheProject;
  };
  const Case cases[] = {
      {"none stored", [](auto&) { return QVariant(); }, false},
      {"not a string",
       [](auto&) {
         return QVariant(QStringList{"a.zqs", "b.zqs"});
       },
       false},
      {"gone", [](auto& t) { return QVariant(t.path("Gone.zqs")); }, false},
      {"unreadable",
       [](auto& t) {
         const QString p = t.path("Broken.zqs");
         QDir().mkpath(p);
         QFile main(p + "/Broken.zqs");
         EXPECT_TRUE(main.open(QIODevice::WriteOnly));
         main.write("\x01\x02 not a project");
         return QVariant(p);
       },
       false},
      {"readable", [](auto& t) { return QVariant(t.project("Trip.zqs")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate = std::make_unique<Delegate>(Delegate::Environment{});
    settle();
    const QVariant stored = c.stored(*this);
    QSettings settings;
    if (stored.isValid())
      settings.setValue(ZQSController::kLastProjectKey, stored);
    else
      settings.remove(ZQSController::kLastProjectKey);
    settings.sync();

    ASSERT_TRUE(delegate->applicationOpenUntitledFile());
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents().front()->isNamedFile(), c.opensTheProject);
    EXPECT_TRUE(documents().front()->window()->isVisible());
  }
}

TEST_F(DocumentRoutingTest, ReadingWaitsForTheApplication) {
  const QString trip = project("Trip.zqs");
  // The reader asks the application: ready from its start on.
  ZQSController reader;
  EXPECT_TRUE(reader.readFromURL(QUrl::fromLocalFile(trip), ZQSController::kProjectType));

  ZQSController::setCanLoadDocument([] { return false; });
  EXPECT_FALSE(delegate->openFile(trip));
  EXPECT_TRUE(documents().empty());
  ZQSController refused;
  EXPECT_FALSE(refused.readFromFileWrapper(trip));
  EXPECT_FALSE(refused.isNamedFile()) << "nothing was read";
  EXPECT_TRUE(alerts.empty());
  ZQSController::setCanLoadDocument({});
}

TEST_F(DocumentRoutingTest, LaunchChoicesPickTheFirstDocumentOrOpenOne) {
  struct Case {
    int choice;
    bool documentOpen;
    int page;  // of the target document afterwards
  };
  // An open document starts on the export page, so that each choice shows in its page.
  const Case cases[] = {{2, true, 1},  {1, true, 0},  {0, true, 2},  {3, true, 2},
                        {2, false, 1}, {1, false, 0}, {0, false, 0}, {3, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "choice " << c.choice << (c.documentOpen ? " with" : " without")
                                    << " a document");
    delegate = std::make_unique<Delegate>(Delegate::Environment{});
    settle();
    ZQSController* target = nullptr;
    ZQSController* other = nullptr;
    if (c.documentOpen) {
      target = delegate->documents().openUntitledDocumentAndDisplay(true);
      other = delegate->documents().openUntitledDocumentAndDisplay(true);
      ASSERT_TRUE(target && other);
      target->projectWindow().step3Click();
      other->projectWindow().step3Click();
    }
    delegate->buttonPressed(c.choice);
    if (!target) {
      ASSERT_EQ(documents().size(), 1u) << "a document is opened for every choice";
      target = documents().front();
    }
    EXPECT_EQ(target->activePage(), qb::document::Page(c.page));
    if (other) {
      EXPECT_EQ(other->activePage(), qb::document::Page::Export) << "the current document is not the target";
    }
    EXPECT_TRUE(delegate->canLoadDocument());
  }
}

TEST_F(DocumentRoutingTest, MenuValidationRules) {
  QAction undo, redo, devices, launch, save;
  undo.setObjectName("undo");
  redo.setObjectName("redo:");
  devices.setObjectName("manageDevices");
  launch.setObjectName("showLaunchWindow");
  save.setObjectName("saveDocument");

  // Without a document: nothing to undo, the devices still reachable, the launch window never.
  EXPECT_FALSE(delegate->validateMenuItem(&undo));
  EXPECT_FALSE(undo.isEnabled());
  EXPECT_FALSE(delegate->validateMenuItem(&redo));
  EXPECT_TRUE(delegate->validateMenuItem(&devices));
  EXPECT_FALSE(delegate->validateMenuItem(&launch));
  EXPECT_FALSE(launch.isVisible());
  EXPECT_FALSE(delegate->validateMenuItem(&save));

  // With one: its own answer (a fresh history has nothing to undo), and the launch window hidden still.
  ZQSController* document = delegate->documents().openUntitledDocumentAndDisplay(true);
  ASSERT_TRUE(document);
  EXPECT_FALSE(delegate->validateMenuItem(&undo));
  // The window's Edit menu shows it so while open; closed, its key is live again and validates
  // when pressed.
  QAction* undoItem = menuAction(document, "undo");
  ASSERT_TRUE(undoItem);
  auto* editMenu = qobject_cast<QMenu*>(undoItem->parent());
  emit editMenu->aboutToShow();
  EXPECT_FALSE(undoItem->isEnabled());
  emit editMenu->aboutToHide();
  EXPECT_TRUE(undoItem->isEnabled());
  document->setStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>(
      QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(1920, 1080, 1001, 30000, 48000, 1.0).release()));
  document->pushUndoStateForcingPush(true);
  EXPECT_TRUE(delegate->validateMenuItem(&undo));
  EXPECT_TRUE(undo.isEnabled());
  EXPECT_TRUE(delegate->validateMenuItem(&devices));
  EXPECT_FALSE(delegate->validateMenuItem(&launch));
  EXPECT_FALSE(launch.isVisible());
  EXPECT_TRUE(delegate->validateMenuItem(&save));

  // The window's Window menu, as it opens.
  QAction* shown = menuAction(document, "showLaunchWindow");
  ASSERT_TRUE(shown);
  emit qobject_cast<QMenu*>(shown->parent())->aboutToShow();
  EXPECT_FALSE(shown->isVisible());
  EXPECT_FALSE(shown->isEnabled());

  // Help that is not there is not offered; About always is.
  QAction* support = menuAction(document, "showSupportPage");
  QAction* manual = menuAction(document, "showHelp");
  QAction* about = menuAction(document, "orderFrontStandardAboutPanel");
  ASSERT_TRUE(support && manual && about);
  auto* help = qobject_cast<QMenu*>(support->parent());
  QSettings().remove(qb::document::HelpMenu::kWebHostKey);
  emit help->aboutToShow();
  EXPECT_FALSE(support->isEnabled()) << "no support address set";
  EXPECT_FALSE(manual->isEnabled()) << "no manual installed";
  EXPECT_TRUE(about->isEnabled());
  emit help->aboutToHide();
  QSettings().setValue(qb::document::HelpMenu::kWebHostKey, "https://www.example.test");
  emit help->aboutToShow();
  EXPECT_TRUE(support->isEnabled());
  emit help->aboutToHide();
  QSettings().remove(qb::document::HelpMenu::kWebHostKey);
}

TEST_F(DocumentRoutingTest, MenuBarHasTheStandardShortcuts) {
  ZQSController* document = delegate->documents().openUntitledDocumentAndDisplay(true);
  ASSERT_TRUE(document);
  QList<QAction*> actions;
  for (QAction* menu : document->window()->menuBar()->actions()) actions += menu->menu()->actions();
  // The platform's binding where its keyboard scheme has one, else the usual desktop one.
  const struct {
    QKeySequence::StandardKey key;
    const char* usual;
    const char* name;
  } keys[] = {
      {QKeySequence::New, "Ctrl+N", "newDocument"},
      {QKeySequence::Open, "Ctrl+O", "openDocument"},
      {QKeySequence::Save, "Ctrl+S", "saveDocument"},
      {QKeySequence::SaveAs, "Ctrl+Shift+S", "saveDocumentAs"},
      {QKeySequence::Close, "Ctrl+W", "performClose"},
      {QKeySequence::Quit, "Ctrl+Q", "terminate"},
      {QKeySequence::Undo, "Ctrl+Z", "undo"},
      {QKeySequence::Redo, "Ctrl+Shift+Z", "redo"},
      {QKeySequence::Cut, "Ctrl+X", "cut"},
      {QKeySequence::Copy, "Ctrl+C", "copy"},
      {QKeySequence::Paste, "Ctrl+V", "paste"},
      {QKeySequence::Preferences, "Ctrl+,", "orderFrontPreferencePanel"},
  };
  for (const auto& k : keys) {
    const QList<QKeySequence> bound = QKeySequence::keyBindings(k.key);
    const QKeySequence want = bound.isEmpty() ? QKeySequence(QString::fromLatin1(k.usual)) : bound.front();
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [&](QAction* a) { return a->shortcuts().contains(want); });
    ASSERT_NE(found, actions.end()) << k.name << " " << want.toString().toStdString();
    EXPECT_EQ((*found)->objectName(), k.name);
  }
  // The storyboard's Delete key is not taken from it.
  for (QAction* action : actions)
    EXPECT_FALSE(action->shortcuts().contains(QKeySequence::Delete)) << action->objectName().toStdString();
  // The document's own items, not copies of them.
  EXPECT_TRUE(actions.contains(document->fullScreenMenuItem()));
  for (QAction* transport : document->transportMenuItems()) EXPECT_TRUE(actions.contains(transport));
  EXPECT_EQ(document->window()->menuBar()->actions().size(), 6) << "File, Edit, View, Playback, Window, Help";
}

TEST_F(DocumentRoutingTest, MenuCommandsReachTheCurrentDocument) {
  ZQSController* document = delegate->documents().openUntitledDocumentAndDisplay(true);
  ASSERT_TRUE(document);

  // New
  menuAction(document, "newDocument")->trigger();
  ASSERT_EQ(documents().size(), 2u);
  ZQSController* untitled = documents().back();
  EXPECT_EQ(delegate->documents().currentDocument(), untitled);

  // Undo and redo go to the current document through the delegate.
  untitled->setStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>(
      QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(1920, 1080, 1001, 30000, 48000, 1.0).release()));
  untitled->pushUndoStateForcingPush(true);
  menuAction(document, "undo")->trigger();
  EXPECT_TRUE(untitled->undoStack()->canRedo());
  EXPECT_FALSE(document->undoStack()->canRedo());
  menuAction(untitled, "redo")->trigger();
  EXPECT_FALSE(untitled->undoStack()->canRedo());

  // Save As, then Save, write the package the user named.
  const QString target = path("Named");
  qb::shell::setSaveAsPanel([&](QWidget*, const QString&) { return target; });
  menuAction(untitled, "saveDocumentAs")->trigger();
  EXPECT_TRUE(QFileInfo(target + ".zqs/Named.zqs").isFile());
  EXPECT_EQ(pathOf(untitled), target + ".zqs");
  EXPECT_TRUE(untitled->window()->windowTitle().startsWith("Named"));
  QFile::remove(target + ".zqs/Named.zqs");
  untitled->setDocumentModified(true);
  menuAction(untitled, "saveDocument")->trigger();
  EXPECT_TRUE(QFileInfo(target + ".zqs/Named.zqs").isFile());
  EXPECT_FALSE(untitled->isDocumentEdited());

  // Close: the document goes; Open: it comes back, as the same package.
  menuAction(untitled, "performClose")->trigger();
  settle();
  EXPECT_EQ(documents(), std::vector<ZQSController*>{document});
  EXPECT_EQ(delegate->documents().currentDocument(), document);
  qb::shell::setOpenPanel([&](QWidget*) { return QStringList{target + ".zqs"}; });
  menuAction(document, "openDocument")->trigger();
  ASSERT_EQ(documents().size(), 2u);
  EXPECT_EQ(pathOf(documents().back()), target + ".zqs");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace
