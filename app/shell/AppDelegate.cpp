// The delegate's start-up, shared state and termination: what every project window shares is
// made here, the launching steps of the other areas are called in their order, and quitting
// closes the documents before the shared state goes.
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "app/shell/ShellLog.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>

#include "app/devices/VolumeWatcher.h"
#include "app/devices/windows/DeviceListWindowController.h"
#include "app/document/PlayerStatics.h"
#include "app/document/ZQSController.h"
#include "app/shell/DocumentController.h"
#include "app/shell/ShellResources.h"
#include "app/timeline/QBMediaPlayerUILayerEnabledImageAccessFulfillment.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"

Q_LOGGING_CATEGORY(lcShell, "qb.shell", QtInfoMsg)

namespace qb::shell {

namespace {
Zorvi_Quorbeam_StudioAppDelegate* theDelegate = nullptr;
}

Zorvi_Quorbeam_StudioAppDelegate::Zorvi_Quorbeam_StudioAppDelegate(Environment environment,
                                                                   QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      documents_(std::make_unique<DocumentController>()),
      mainExecutor_(std::make_unique<qb::platform::QtMainThreadExecutor>()) {
  theDelegate = this;
  // The shipped files every area reads (presets, templates, the stereo settings, icons).
  initShellResources();
  // One output for the life of the program; without one the players stay silent.
  if (environment_.audio)
    _globalAudibilizer = environment_.audio();
  else
    _globalAudibilizer = QBObjCMediaPlayerAudiblizer::CreateOpenAL();
  ZQSController::setGlobalAudibilizer([this] { return _globalAudibilizer; });
}

Zorvi_Quorbeam_StudioAppDelegate::~Zorvi_Quorbeam_StudioAppDelegate() {
  // A delegate that never saw termination (an aborted start) still gives back what it took.
  applicationWillTerminate();
  // Open documents go first: their teardown still posts to the main executor declared after them.
  documents_.reset();
  ZQSController::setGlobalAudibilizer({});
  if (theDelegate == this) theDelegate = nullptr;
}

Zorvi_Quorbeam_StudioAppDelegate* Zorvi_Quorbeam_StudioAppDelegate::instance() { return theDelegate; }

QBObjCMediaPlayerAudiblizer* Zorvi_Quorbeam_StudioAppDelegate::getGlobalAudibilizer() const {
  return _globalAudibilizer.get();
}

qb::platform::Executor& Zorvi_Quorbeam_StudioAppDelegate::mainExecutor() const { return *mainExecutor_; }

void Zorvi_Quorbeam_StudioAppDelegate::applicationWillFinishLaunching() {
  _welcomeDone = true;
  if (!staticsAcquired_) {
    qb::document::PlayerStatics::acquire();
    staticsAcquired_ = true;
  }
  if (!UILayerEnabledIMageAccessFulfillment)
    UILayerEnabledIMageAccessFulfillment = std::make_unique<QBMediaPlayerUILayerEnabledImageAccessFulfillment>();
  mergeShippedPresets();
}

void Zorvi_Quorbeam_StudioAppDelegate::openStartupFiles(const QStringList& paths) {
  if (terminated_) return;
  if (!paths.isEmpty()) {
    openFiles(paths);
    // Only templates, or nothing that opened: the program still needs a window to be reached.
    // A quit taken while an alert about the files was open needs none.
    if (terminated_ || !documents_->documents().empty()) return;
  }
  applicationOpenUntitledFile();
}

void Zorvi_Quorbeam_StudioAppDelegate::applicationDidFinishLaunching() {
  if (terminated_) return;
  doTemplateInstall();
  startDevices();
  startVersionCheck();
  if (ZQSController* document = documents_->currentDocument()) document->initializeMediaPlayer();
  activateCurrentApplication();
}

void Zorvi_Quorbeam_StudioAppDelegate::activateCurrentApplication() {
  QWidget* window = nullptr;
  if (ZQSController* document = documents_->currentDocument()) window = document->window();
  if (!window || !window->isVisible()) return;
  window->raise();
  window->activateWindow();
}

bool Zorvi_Quorbeam_StudioAppDelegate::applicationCanTerminate() {
  if (ZQSController* document = documents_->currentDocument()) {
    document->exitFullScreen();
    document->windowDidResignMain(nullptr);
  }
  return !(_deviceList && _deviceList->updateRunning());
}

bool Zorvi_Quorbeam_StudioAppDelegate::applicationShouldTerminateAfterLastWindowClosed() const {
  for (const QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->isVisible()) continue;
    const Qt::WindowType type = window->type();
    if (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Drawer) return false;
  }
  return true;
}

bool Zorvi_Quorbeam_StudioAppDelegate::closeAllDocuments() {
  // A quit taken again while a question of this one is open is this one; a signal's, which
  // asks nobody, goes ahead (its closes end the open question).
  if (closingAll_ && !ZQSController::isClosingWithoutQuestions()) return false;
  const bool outer = !closingAll_;
  closingAll_ = true;
  const struct Done {
    bool& flag;
    bool outer;
    ~Done() {
      if (outer) flag = false;
    }
  } done{closingAll_, outer};
  // Guarded: a window closed by hand while a question is open goes, and its document with it.
  std::vector<QPointer<ZQSController>> open;
  for (ZQSController* document : documents_->documents())
    if (!document->windowClosed()) open.emplace_back(document);
  for (const auto& document : open)
    if (document && !document->conversionsLetWindowClose()) return false;
  const auto withdraw = [&open] {
    for (const auto& document : open)
      if (document) document->withdrawCloseAgreement();
  };
  for (const auto& document : open)
    if (document && !document->agreeToClose()) {
      withdraw();
      return false;
    }
  // Every window agreed: the closes below ask nothing again.
  for (const auto& document : open) {
    if (!document || document->windowClosed()) continue;
    QMainWindow* window = document->window();
    if (window && !window->close()) {
      withdraw();
      return false;
    }
  }
  return true;
}

void Zorvi_Quorbeam_StudioAppDelegate::applicationWillTerminate() {
  terminated_ = true;
  // The image access unregisters from the engine before the engine's shared state goes.
  UILayerEnabledIMageAccessFulfillment.reset();
  if (staticsAcquired_) {
    qb::document::PlayerStatics::release();
    staticsAcquired_ = false;
  }
}

}  // namespace qb::shell
