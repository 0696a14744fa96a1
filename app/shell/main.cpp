// The studio's program: settings, look and alert dialogs first, then the delegate, then the
// launching steps in their order. Qt's own options are Qt's; every other argument is a file.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/devices/UDisks2VolumeWatcher.h"
#include "app/document/ZQSController.h"
#include "app/shell/AlertDialogs.h"
#include "app/shell/EmbeddedStereoSettings.h"
#include "app/shell/ShellResources.h"
#include "app/shell/TerminationSignals.h"
#include "app/shell/ZVQSApplication.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "app/uikit/StudioApplication.h"
#include "libs/tqusb/LibusbTransport.h"
#include "platform/gl/GLSurface.h"
#include "platform/gl/qt/QtGLBackend.h"

namespace {

bool hasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt aborts without a display; say it plainly instead.
  if (!hasDisplay()) {
    std::fprintf(stderr, "ZorviQuorbeamStudio: no display (set DISPLAY or WAYLAND_DISPLAY, or run it under xvfb-run -a)\n");
    return 1;
  }

  qb::shell::ZVQSApplication app(argc, argv);
  qb::shell::initShellResources();
  qb::setUpStudioSettings();
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Zorvi Quorbeam Studio"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QB_STUDIO_VERSION));
  QIcon icon;
  for (int size : {32, 64, 128, 256}) icon.addFile(QStringLiteral(":/shell/icons/ZorviQuorbeamStudio_%1.png").arg(size));
  QGuiApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QStringLiteral("com.zorvi.quorbeamStudio"));
  qb::applyStudioLook();
  qb::shell::installAlertDialogs();
  qb::shell::installUnsavedChangesQuestion();

  qb::platform::QtGLBackend glBackend;
  qb::platform::installGLBackend(&glBackend);
  if (!qb::shell::offerEmbeddedStereoSettings())
    std::fprintf(stderr, "ZorviQuorbeamStudio: the stereo settings file could not be offered; view modes leave the override alone\n");

  // A machine without USB access or a system bus still runs: the device singletons whose
  // source is missing are not made.
  qb::shell::Zorvi_Quorbeam_StudioAppDelegate::Environment environment;
  environment.usb = tqusb::LibusbTransport::create();
  environment.volumes = std::make_unique<qb::devices::UDisks2VolumeWatcher>();
  int status = 0;
  {
    qb::shell::Zorvi_Quorbeam_StudioAppDelegate delegate(std::move(environment));
    // A signal has nobody to answer a question: unsaved changes are left, saved files stay whole.
    qb::shell::TerminationSignals quitSignals([] {
      ZQSController::setClosingWithoutQuestions(true);
      if (!qb::shell::ZVQSApplication::quitIfAllowed()) ZQSController::setClosingWithoutQuestions(false);
    });
    qb::shell::ZVQSApplication::quitAfterLastWindowClosed(&delegate);

    QStringList paths;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) paths << QFileInfo(arguments[i]).absoluteFilePath();

    delegate.applicationWillFinishLaunching();
    delegate.openStartupFiles(paths);
    delegate.applicationDidFinishLaunching();
    // A quit taken while launching (a signal while a launch alert was open) came before the
    // event loop, which would have ignored it: the loop ends as soon as it runs.
    if (delegate.hasTerminated()) QTimer::singleShot(0, &app, &QCoreApplication::quit);
    status = app.exec();
  }
  qb::shell::removeUnsavedChangesQuestion();
  qb::shell::removeAlertDialogs();
  qb::platform::installGLBackend(nullptr);
  return status;
}
