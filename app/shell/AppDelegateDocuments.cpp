#include <QAction>

#include "app/shell/DocumentController.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"

namespace qb::shell {

bool Zorvi_Quorbeam_StudioAppDelegate::openFile(const QString&) { return false; }

bool Zorvi_Quorbeam_StudioAppDelegate::openFiles(const QStringList& paths) {
  for (const QString& path : paths)
    if (!openFile(path)) return false;
  return true;
}

bool Zorvi_Quorbeam_StudioAppDelegate::applicationOpenUntitledFile() {
  return documents_->openUntitledDocumentAndDisplay(true) != nullptr;
}

void Zorvi_Quorbeam_StudioAppDelegate::buttonPressed(int) {}

bool Zorvi_Quorbeam_StudioAppDelegate::validateMenuItem(QAction*) const { return false; }

void Zorvi_Quorbeam_StudioAppDelegate::refreshPresetDisplays() {}

}  // namespace qb::shell
