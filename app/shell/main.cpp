// The studio's program: start-up (StudioStartup), the event loop, close-down. Qt's own options
// are Qt's; every other argument is a file.
#include <QStringList>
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
    status = app.exec();
  }
  return status;
}
