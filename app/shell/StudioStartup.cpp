#include "app/shell/StudioStartup.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/devices/UDisks2VolumeWatcher.h"
#include "app/document/ZQSController.h"
#include "app/shell/AlertDialogs.h"
#include "app/shell/EmbeddedStereoSettings.h"
#include "app/shell/ShellResources.h"
#include "app/shell/TerminationSignals.h"
#include "app/shell/ZVQSApplication.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/TemplatePaths.h"
#include "libs/common/MovieTemporary.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/tqusb/LibusbTransport.h"
#include "platform/gl/GLSurface.h"
#include "platform/gl/qt/QtGLBackend.h"

// The conversion pipeline's progress lines ("Piperouter exit", "** In cleanup", ...) are for
// developers: QT_LOGGING_RULES="qb.pipeline.debug=true" shows them.
Q_LOGGING_CATEGORY(lcPipeline, "qb.pipeline", QtInfoMsg)

namespace qb::shell {

Zorvi_Quorbeam_StudioAppDelegate::Environment machineEnvironment() {
  // A machine without USB access or a system bus still runs: the device singletons whose
  // source is missing are not made.
  Zorvi_Quorbeam_StudioAppDelegate::Environment environment;
  environment.usb = tqusb::LibusbTransport::create();
  environment.volumes = std::make_unique<qb::devices::UDisks2VolumeWatcher>();
  return environment;
}

StudioStartup::StudioStartup(Zorvi_Quorbeam_StudioAppDelegate::Environment environment, const QStringList& files) {
  initShellResources();
  qb::setUpStudioSettings();
  // Conversions and exports record the folders they write into: what killed ones left there goes
  // now, before anything else writes a movie.
  qb::setRunningJobRecords(std::filesystem::path(QFile::encodeName(qb::applicationDataPath()).toStdString()) /
                           "Running Jobs");
  qb::removeTemporariesOfDeadJobs();
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Zorvi Quorbeam Studio"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QB_STUDIO_VERSION));
  QIcon icon;
  for (int size : {32, 64, 128, 256}) icon.addFile(QStringLiteral(":/shell/icons/ZorviQuorbeamStudio_%1.png").arg(size));
  QGuiApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QStringLiteral("com.zorvi.quorbeamStudio"));
  qb::applyStudioLook();
  installAlertDialogs();
  installProjectQuestions();
  qb::runtime::setRuntimeLogSink(
      [](std::string_view line) { qCDebug(lcPipeline, "%.*s", int(line.size()), line.data()); });

  glBackend_ = std::make_unique<qb::platform::QtGLBackend>();
  qb::platform::installGLBackend(glBackend_.get());
  if (!offerEmbeddedStereoSettings())
    std::fprintf(stderr, "ZorviQuorbeamStudio: the stereo settings file could not be offered; view modes leave the override alone\n");

  delegate_ = std::make_unique<Zorvi_Quorbeam_StudioAppDelegate>(std::move(environment));
  // A signal has nobody to answer a question: unsaved changes are left, saved files stay whole.
  quitSignals_ = std::make_unique<TerminationSignals>([] {
    ZQSController::setClosingWithoutQuestions(true);
    if (!ZVQSApplication::quitIfAllowed()) ZQSController::setClosingWithoutQuestions(false);
  });
  ZVQSApplication::quitAfterLastWindowClosed(delegate_.get());

  QStringList paths;
  for (const QString& file : files) paths << QFileInfo(file).absoluteFilePath();
  delegate_->applicationWillFinishLaunching();
  delegate_->openStartupFiles(paths);
  delegate_->applicationDidFinishLaunching();
}

StudioStartup::~StudioStartup() {
  quitSignals_.reset();
  delegate_.reset();
  // A quit on a signal is over with the program it ended.
  ZQSController::setClosingWithoutQuestions(false);
  removeProjectQuestions();
  removeAlertDialogs();
  qb::runtime::setRuntimeLogSink({});
  qb::platform::installGLBackend(nullptr);
}

}  // namespace qb::shell
