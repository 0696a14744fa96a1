/*
 * Opens the files handed to the program and passes window and menu commands on to the right
 * project. The suffix decides: a movie goes into the current project, a template is unpacked and
 * then refreshed in the open projects, and anything else is read as a project. The open projects
 * come from documents_, asked anew on each call, and when there is none the last or an untitled
 * one takes its place. The device commands depend on _deviceList, which stays null until
 * startDevices has run.
 */
#include <QAction>
#include "app/shell/ShellLog.h"
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <QtGlobal>

#include "app/devices/windows/DeviceListWindowController.h"
#include "app/document/ZQSController.h"
#include "app/shell/DocumentController.h"
#include "app/shell/LaunchWindowController.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "libs/metadata/AlertHook.h"

namespace qb::shell {

namespace {

// These numbers are what the launch window's runModal is expected to return, as its result goes
// straight into buttonPressed. deviceRequiresUpdate passes the 0 as a literal, so a change here
// has to be made there too.
constexpr int kShowDevices = 0;
constexpr int kShowImportPage = 1;
constexpr int kShowEditRoom = 2;

}  // namespace

bool Zorvi_Quorbeam_StudioAppDelegate::openFile(const QString& path) {
  qCDebug(lcShell, "open file %s", qPrintable(path));
  // cleanPath drops a trailing slash, which would otherwise leave no file name and no suffix:
  // "/clips/Ride.MOV/" becomes "/clips/Ride.MOV" and gives "mov".
  const QString extension = QFileInfo(QDir::cleanPath(path)).suffix().toLower();
  if (extension == QLatin1String("mov")) {
    ZQSController* document = documents_->currentDocument();
    if (!document) document = documents_->openUntitledDocumentAndDisplay(true);
    if (!document) return false;
    document->importQuorbeamMov(path);
    document->findLast(this);
    return true;
  }
  if (extension == QLatin1String("zvtz")) {
    // An unpacker set through setTemplateUnpacker takes the place of the built-in one. The open
    // projects are refreshed only after it has succeeded.
    if (!(templateUnpacker_ ? templateUnpacker_(path) : upackAndCopyTemplate(path))) return false;
    for (ZQSController* document : documents_->documents()) document->refreshTemplatesInSheets();
    return true;
  }
  QString error;
  if (documents_->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, &error)) return true;
  // The reader tells of its own failures; a file that is missing or of another kind is told here.
  if (!error.isEmpty()) qb::showAlert(error.toStdString());
  return false;
}

bool Zorvi_Quorbeam_StudioAppDelegate::openFiles(const QStringList& paths) {
  // Stops at the first file that fails; those before it stay open and those after it are not
  // tried. An empty list gives true.
  for (const QString& path : paths)
    if (!openFile(path)) return false;
  return true;
}

ZQSController* Zorvi_Quorbeam_StudioAppDelegate::openLastProjectOrUntitled() {
  // No message when the last project is gone: a new project simply takes its place.
  const QVariant last = QSettings().value(QLatin1String(ZQSController::kLastProjectKey));
  // A stored value of another type, or an empty path, counts as no last project.
  if (last.typeId() == QMetaType::QString && !last.toString().isEmpty())
    if (ZQSController* document =
            documents_->openDocumentWithContentsOfURL(QUrl::fromLocalFile(last.toString()), true))
      return document;
  return documents_->openUntitledDocumentAndDisplay(true);
}

bool Zorvi_Quorbeam_StudioAppDelegate::applicationOpenUntitledFile() {
  return openLastProjectOrUntitled() != nullptr;
}

void Zorvi_Quorbeam_StudioAppDelegate::buttonPressed(int choice) {
  _welcomeDone = true;
  // A project is made sure of before the choice is looked at, so even the device choice or an
  // unknown number opens one when none is open. With several open, the first in the list is used,
  // not the current one.
  const std::vector<ZQSController*> open = documents_->documents();
  ZQSController* document = open.empty() ? openLastProjectOrUntitled() : open.front();
  switch (choice) {
    case kShowEditRoom:
      if (document) document->step2Click(this);
      break;
    case kShowImportPage:
      if (document) document->step1Click(this);
      break;
    case kShowDevices:
      if (_deviceList) showDeviceList();
      break;
    default:
      break;
  }
}

// Answers whether the command may run and also sets the item's state in some cases, so callers
// have to expect the item to change. Commands not named here are left to the document controller.
bool Zorvi_Quorbeam_StudioAppDelegate::validateMenuItem(QAction* item) const {
  if (!item) return false;
  QString action = item->objectName();
  // "undo:" and "undo" are the same command here.
  if (action.endsWith(QLatin1Char(':'))) action.chop(1);
  if (action == QLatin1String("undo") || action == QLatin1String("redo")) {
    ZQSController* document = documents_->currentDocument();
    if (!document) {
      item->setEnabled(false);
      return false;
    }
    return document->validateMenuItem(item);
  }
  if (action == QLatin1String("manageDevices")) {
    item->setEnabled(true);
    return true;
  }
  if (action == QLatin1String("showLaunchWindow")) {
    item->setVisible(false);
    item->setEnabled(false);
    return false;
  }
  return documents_->validateMenuItem(item);
}

void Zorvi_Quorbeam_StudioAppDelegate::undo(QObject* sender) {
  if (ZQSController* document = documents_->currentDocument()) document->undo(sender);
}

void Zorvi_Quorbeam_StudioAppDelegate::redo(QObject* sender) {
  if (ZQSController* document = documents_->currentDocument()) document->redo(sender);
}

void Zorvi_Quorbeam_StudioAppDelegate::manageDevices(QObject*) {
  // Made when launching has finished; nothing to show before.
  if (_deviceList) showDeviceList();
}

void Zorvi_Quorbeam_StudioAppDelegate::showLaunchWindow(QObject*) {
  buttonPressed(LaunchWindowController::sharedInstance().runModal());
}

void Zorvi_Quorbeam_StudioAppDelegate::refreshPresetDisplays() {
  for (ZQSController* document : documents_->documents()) document->updateAllPresets();
}

void Zorvi_Quorbeam_StudioAppDelegate::setTemplateUnpacker(std::function<bool(const QString&)> unpacker) {
  // An empty function brings the built-in unpacking back.
  templateUnpacker_ = std::move(unpacker);
}

}  // namespace qb::shell
