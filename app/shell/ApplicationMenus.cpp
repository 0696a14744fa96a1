/*
 * Fills the menu bar of one project window and ties its items to the document, the delegate or the
 * application. An item made here carries its command name as object name, and the delegate's
 * validateMenuItem decides by that name, once as the menu opens and once more when the item is
 * triggered. Full-screen and transport items belong to the document and are only placed here. The
 * handlers keep plain pointers to the document, its window and the delegate, so these have to live
 * as long as the menus. The panels that ask for file names are shared by all windows and can be
 * replaced from outside.
 */
#include "app/shell/ApplicationMenus.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QUrl>

#include "app/document/ZQSController.h"
#include "app/shell/DocumentController.h"
#include "app/shell/ProjectWindowList.h"
#include "app/shell/ZVQSApplication.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "app/uikit/MenuBarKeys.h"
#include "app/uikit/NumberBoxUndo.h"
#include "app/uikit/ProjectFileDialogs.h"
#include "libs/metadata/AlertHook.h"

namespace qb::shell {

namespace {

OpenPanel& openPanel() {
  // Made on first use and shared by all windows. While it is empty, the built-in open panel is
  // used.
  static OpenPanel panel;
  return panel;
}

SaveAsPanel& saveAsPanel() {
  static SaveAsPanel panel;
  return panel;
}

QString askSaveAsPath(QWidget* parent, const QString& folder, const QString& name) {
  // A replacement panel gets the parent and the folder but not the suggested name, which goes to
  // the built-in panel alone.
  if (saveAsPanel()) return saveAsPanel()(parent, folder);
  return qb::runProjectSavePanel(parent, QObject::tr("Save Project As"), folder, name);
}

void showSaveFailure(const QString& error) {
  // A cancelled panel is no failure.
  if (!error.isEmpty())
    qb::showAlert(QObject::tr("The project could not be saved: %1").arg(error).toStdString());
}

// The platform's binding of a standard key; where its keyboard scheme has none (Save As and Quit
// under some schemes), the desktop's usual one.
QKeySequence standardKey(QKeySequence::StandardKey key, const char* usual) {
  // For example, Quit becomes Ctrl+Q where the platform binds no key to it; where it does, the
  // standard key is used and follows the platform.
  return QKeySequence::keyBindings(key).isEmpty() ? QKeySequence(QLatin1String(usual)) : QKeySequence(key);
}

// The program's name and version, and what it is built on with each library's licence: the
// licences ask for it, and a user who reports a fault needs the version.
QString aboutText() {
  struct Library {
    const char* name;
    const char* licence;
  };
  // The entries go into the list as HTML without escaping and are read as Latin-1, so a name with
  // "&" or "<" has to be written here as an entity.
  static const Library libraries[] = {
      {"Qt 6", "LGPL 3"},
      {"FFmpeg (libavformat, libavcodec, libswscale, libswresample)", "LGPL 2.1 or later"},
      {"x264", "GPL 2 or later"},
      {"libjpeg-turbo", "IJG and BSD 3-clause"},
      {"FreeType", "FreeType licence"},
      {"Fontconfig", "MIT"},
      {"OpenAL Soft", "LGPL 2"},
      {"libepoxy", "MIT"},
      {"libplist", "LGPL 2.1"},
      {"libexif", "LGPL 2.1"},
      {"libusb", "LGPL 2.1"},
      {"libzip", "BSD 3-clause"},
      {"zlib", "zlib licence"},
      {"pugixml", "MIT"},
      {"JSON for Modern C++", "MIT"},
      {"ICU", "Unicode licence"},
  };
  QString list;
  for (const Library& library : libraries)
    list += QStringLiteral("<li>%1 &mdash; %2</li>").arg(QLatin1String(library.name), QLatin1String(library.licence));
  // The three values are put in by a single arg call, so a "%2" inside the program's name would
  // not be taken for a placeholder. Name and version are escaped; the list is already HTML.
  return QObject::tr("<h3>%1</h3><p>Version %2</p><p>A video studio for action-camera footage.</p>"
                     "<p>Built on these libraries, each under its own licence:</p><ul>%3</ul>")
      .arg(QGuiApplication::applicationDisplayName().toHtmlEscaped(),
           QCoreApplication::applicationVersion().toHtmlEscaped(), list);
}

// Lives only while installApplicationMenus runs, whereas the handlers it connects stay with the
// menus. They therefore capture the delegate's address and not the builder itself, which would be
// gone when they run.
class MenuBuilder {
 public:
  MenuBuilder(ZQSController& document, Zorvi_Quorbeam_StudioAppDelegate& delegate)
      : delegate_(delegate), bar_(document.window()->menuBar()) {}

  QMenu* menu(const QString& title) {
    QMenu* menu = bar_->addMenu(title);
    // Validated as it opens; afterwards every item is left enabled again, so that its shortcut
    // reaches it and validates it once more before it runs.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [delegate = &delegate_, menu] {
      // Separators and submenus have no command of their own and are passed over. The document's
      // reused items are validated here too, since they are among the menu's actions.
      for (QAction* action : menu->actions())
        if (!action->isSeparator() && !action->menu()) delegate->validateMenuItem(action);
    });
    // Example: Undo is greyed while there is nothing to undo. If it stayed so after the menu
    // closed, Ctrl+Z would remain dead after the next edit, because a disabled action ignores its
    // shortcut. Hidden items are left as they are.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
      for (QAction* action : menu->actions())
        if (action->isVisible()) action->setEnabled(true);
    });
    return menu;
  }

  // An item of command `name`, run only when validation allows it.
  QAction* item(QMenu* menu, const QString& title, const char* name, const QKeySequence& keys,
                std::function<void(QAction*)> run) {
    // The menu is the parent, so the action and its connection end with it.
    auto* action = new QAction(title, menu);
    // This is the name that validateMenuItem compares, so a command has to be renamed in both
    // places.
    action->setObjectName(QLatin1String(name));
    if (!keys.isEmpty()) action->setShortcut(keys);
    QObject::connect(action, &QAction::triggered, menu,
                     [delegate = &delegate_, action, run = std::move(run)] {
                       // The answer is kept before the item is enabled again, because validation
                       // may just have disabled it. The item is then ready for its next shortcut
                       // even when the command is not allowed to run.
                       const bool allowed = delegate->validateMenuItem(action);
                       if (action->isVisible()) action->setEnabled(true);
                       // The action is passed on as the sender that the document's and the
                       // delegate's commands take.
                       if (allowed) run(action);
                     });
    menu->addAction(action);
    return action;
  }

  // One of the document's own items, as it is.
  void reuse(QMenu* menu, QAction* action) {
    // A null action is skipped, so a document without such an item simply has a shorter menu. No
    // handler is added: triggering runs what the document connected itself.
    if (action) menu->addAction(action);
  }

  Zorvi_Quorbeam_StudioAppDelegate& delegate_;
  QMenuBar* bar_;
};

}  // namespace

// The panel is looked up when the command runs, so a change also reaches menus that are already
// installed. An empty function brings the built-in panel back.
void setOpenPanel(OpenPanel panel) { openPanel() = std::move(panel); }

void setSaveAsPanel(SaveAsPanel panel) { saveAsPanel() = std::move(panel); }

// Menus are appended to the window's bar, so this is to be called once per window; a second call
// would add the whole set again.
void installApplicationMenus(ZQSController& document, Zorvi_Quorbeam_StudioAppDelegate& delegate) {
  MenuBuilder b(document, delegate);
  // The Playback menu's single-key items (the arrows, Space) would take the keys from the bar.
  qb::keepKeysInMenuBar(document.window()->menuBar());
  qb::leaveNumberBoxUndoToWindow();
  // Pointers, because the handlers copy them and run long after this function has returned; a
  // captured reference to one of these locals would dangle.
  ZQSController* doc = &document;
  Zorvi_Quorbeam_StudioAppDelegate* app = &delegate;
  QWidget* window = document.window();

  QMenu* file = b.menu(QObject::tr("&File"));
  b.item(file, QObject::tr("&New Project"), "newDocument", QKeySequence::New,
         [app](QAction*) { app->documents().openUntitledDocumentAndDisplay(true); });
  b.item(file, QObject::tr("&Open..."), "openDocument", QKeySequence::Open, [app, doc, window](QAction*) {
    const QStringList paths =
        openPanel() ? openPanel()(window) : qb::runProjectOpenPanel(window, doc->lastZQSProjectDirectory());
    // An empty list means that the user cancelled. Several files go to openFiles, which stops at
    // the first one that fails.
    if (!paths.isEmpty()) app->openFiles(paths);
  });
  file->addSeparator();
  b.item(file, QObject::tr("&Save"), "saveDocument", QKeySequence::Save, [doc](QAction*) {
    QString error;
    if (!doc->saveDocument(&error)) showSaveFailure(error);
  });
  b.item(
      file, QObject::tr("Save &As..."), "saveDocumentAs", standardKey(QKeySequence::SaveAs, "Ctrl+Shift+S"),
      [doc, window](QAction*) {
        QString path = askSaveAsPath(window, doc->lastZQSProjectDirectory(), doc->displayName());
        if (path.isEmpty()) return;
        // "Trip" becomes "Trip.zqs" and "Trip.mov" becomes "Trip.mov.zqs", while "Trip.ZQS" is
        // kept, as case does not count.
        if (!path.endsWith(QLatin1String(".zqs"), Qt::CaseInsensitive)) path += QStringLiteral(".zqs");
        QString error;
        if (!doc->saveToURL(QUrl::fromLocalFile(path), QLatin1String(ZQSController::kProjectType), ZQSController::SaveOperation::SaveAs, &error))
          showSaveFailure(error);
      });
  file->addSeparator();
  // The window's own close: the document may refuse it (conversions running).
  b.item(file, QObject::tr("&Close"), "performClose", QKeySequence::Close,
         [window](QAction*) { window->close(); });
  // Under the program's own application class, quitting goes through terminate. With another
  // application object the cast gives null and the plain Qt quit is used.
  b.item(file, QObject::tr("&Quit"), "terminate", standardKey(QKeySequence::Quit, "Ctrl+Q"),
         [](QAction* sender) {
           if (auto* application = qobject_cast<ZVQSApplication*>(QCoreApplication::instance()))
             application->terminate(sender);
           else
             QCoreApplication::quit();
         });

  QMenu* edit = b.menu(QObject::tr("&Edit"));
  // Undo and Redo go through the delegate to whichever project is current when they run.
  b.item(edit, QObject::tr("&Undo"), "undo", QKeySequence::Undo,
         [app](QAction* sender) { app->undo(sender); });
  b.item(edit, QObject::tr("&Redo"), "redo", standardKey(QKeySequence::Redo, "Ctrl+Shift+Z"),
         [app](QAction* sender) { app->redo(sender); });
  edit->addSeparator();
  // From here on the editing commands go straight to this window's own document, not through the
  // delegate to the current one.
  b.item(edit, QObject::tr("Cu&t"), "cut", QKeySequence::Cut, [doc](QAction* sender) { doc->cut(sender); });
  b.item(edit, QObject::tr("&Copy"), "copy", QKeySequence::Copy,
         [doc](QAction* sender) { doc->copy(sender); });
  b.item(edit, QObject::tr("&Paste"), "paste", QKeySequence::Paste,
         [doc](QAction* sender) { doc->paste(sender); });
  b.item(edit, QObject::tr("Paste &Special..."), "pasteSpecial", {},
         [doc](QAction* sender) { doc->pasteSpecial(sender); });
  // No key: the Delete key belongs to the storyboard and the bins, which take it themselves.
  b.item(edit, QObject::tr("&Delete"), "delete", {}, [doc](QAction* sender) { doc->delete_(sender); });
  edit->addSeparator();
  // Does nothing when the running application is not a ZVQSApplication, as there is then no
  // preference panel to ask for.
  b.item(edit, QObject::tr("Pr&eferences..."), "orderFrontPreferencePanel",
         standardKey(QKeySequence::Preferences, "Ctrl+,"), [](QAction* sender) {
           if (auto* application = qobject_cast<ZVQSApplication*>(QCoreApplication::instance()))
             application->orderFrontPreferencePanel(sender);
         });

  QMenu* view = b.menu(QObject::tr("&View"));
  b.reuse(view, document.fullScreenMenuItem());

  QMenu* playback = b.menu(QObject::tr("&Playback"));
  for (QAction* action : document.transportMenuItems()) b.reuse(playback, action);

  QMenu* windowMenu = b.menu(QObject::tr("&Window"));
  b.item(windowMenu, QObject::tr("&Manage Devices"), "manageDevices", {},
         [app](QAction* sender) { app->manageDevices(sender); });
  // Hidden and disabled by hand below, because validation first runs when the menu opens. After
  // that validateMenuItem hides it again, and the enabling on close passes over hidden items.
  QAction* launch = b.item(windowMenu, QObject::tr("Show &Launch Window"), "showLaunchWindow", {},
                           [app](QAction* sender) { app->showLaunchWindow(sender); });
  // Never offered; validation keeps it so.
  launch->setVisible(false);
  launch->setEnabled(false);
  // The open project windows, listed as the desktop lists a program's windows.
  keepProjectWindowList(
      windowMenu,
      [app] {
        // Collected afresh on each call, so projects opened or closed since the menu was built are
        // taken into account.
        std::vector<QWidget*> windows;
        for (ZQSController* open : app->documents().documents()) windows.push_back(open->window());
        return windows;
      },
      [app]() -> QWidget* {
        // Without a current project the answer is null, which the caller has to expect.
        ZQSController* current = app->documents().currentDocument();
        return current ? current->window() : nullptr;
      });

  QMenu* help = b.menu(QObject::tr("&Help"));
  // A greyed item's tool tip says why it is greyed.
  help->setToolTipsVisible(true);
  // The help commands go through this window's own project window, which is looked up when the
  // item is triggered.
  b.item(help, QObject::tr("&User Manual"), "showHelp", QKeySequence::HelpContents,
         [doc](QAction*) { doc->projectWindow().help().showHelp(qb::document::HelpMenu::Help::Manual); });
  b.item(help, QObject::tr("&Support Page"), "showSupportPage", {},
         [doc](QAction*) { doc->projectWindow().help().showHelp(qb::document::HelpMenu::Help::SupportPage); });
  help->addSeparator();
  b.item(help, QObject::tr("&Import Tutorial"), "showImportTutorial", {},
         [doc](QAction*) { doc->projectWindow().help().showImportTutorial(); });
  b.item(help, QObject::tr("&Edit Tutorial"), "showEditTutorial", {},
         [doc](QAction*) { doc->projectWindow().help().showEditTutorial(); });
  help->addSeparator();
  // The item's title takes the display name now, so the name has to be set before the menus are
  // installed. The box reads it again when it opens.
  b.item(help, QObject::tr("&About %1").arg(QGuiApplication::applicationDisplayName()),
         "orderFrontStandardAboutPanel", {}, [window](QAction*) {
           QMessageBox::about(window, QObject::tr("About %1").arg(QGuiApplication::applicationDisplayName()),
                              aboutText());
         });
  b.item(help, QObject::tr("About &Qt"), "aboutQt", {}, [window](QAction*) { QMessageBox::aboutQt(window); });
}

}  // namespace qb::shell
