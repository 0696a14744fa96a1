#include "app/shell/ZVQSApplication.h"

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
  QCoreApplication::quit();
  return true;
}

}  // namespace qb::shell
