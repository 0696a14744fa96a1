// The studio's program: start-up (StudioStartup), the event loop, close-down. Qt's own options
// are Qt's; every other argument is a file.
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/shell/StudioStartup.h"
#include "app/shell/ZVQSApplication.h"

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
  int status = 0;
  {
    qb::shell::StudioStartup studio(qb::shell::machineEnvironment(), QCoreApplication::arguments().mid(1));
    // A quit taken while launching (a signal while a launch alert was open) came before the
    // event loop, which would have ignored it: the loop ends as soon as it runs.
    if (studio.delegate().hasTerminated()) QTimer::singleShot(0, &app, &QCoreApplication::quit);
    status = app.exec();
  }
  return status;
}
