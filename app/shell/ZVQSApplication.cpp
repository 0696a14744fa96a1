#include "app/shell/ZVQSApplication.h"

#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"

namespace qb::shell {

ZVQSApplication::ZVQSApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void ZVQSApplication::terminate(QObject*) {
  if (auto* delegate = Zorvi_Quorbeam_StudioAppDelegate::instance();
      delegate && !delegate->applicationCanTerminate())
    return;
  quit();
}

}  // namespace qb::shell
