#include "app/shell/ZVQSApplication.h"

#include <QDialog>
#include <QTimer>

#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"

namespace qb::shell {

ZVQSApplication::ZVQSApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void ZVQSApplication::terminate(QObject*) { quitIfAllowed(); }

bool ZVQSApplication::quitIfAllowed() {
  if (auto* delegate = Zorvi_Quorbeam_StudioAppDelegate::instance()) {
    if (!delegate->applicationCanTerminate()) return false;
    if (!delegate->closeAllDocuments()) return false;
    delegate->applicationWillTerminate();
  }
  // Before the event loop runs (a launch alert is open in a loop of its own), the quit below is
  // not taken: the modal dialogs are dismissed so that launching ends and the program with it.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || !widget->isModal()) continue;
    if (auto* dialog = qobject_cast<QDialog*>(widget))
      dialog->reject();
    else
      widget->close();
  }
  QCoreApplication::quit();
  return true;
}

void ZVQSApplication::quitAfterLastWindowClosed(QObject* context) {
  QGuiApplication::setQuitOnLastWindowClosed(false);
  connect(qGuiApp, &QGuiApplication::lastWindowClosed, context, [context] {
    // Later: a window that replaces the closed one (the next document, a dialog) shows first.
    QTimer::singleShot(0, context, [] {
      auto* delegate = Zorvi_Quorbeam_StudioAppDelegate::instance();
      if (!delegate || delegate->applicationShouldTerminateAfterLastWindowClosed()) quitIfAllowed();
    });
  });
}

}  // namespace qb::shell
