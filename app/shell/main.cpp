// The studio's program.
#include "app/shell/ZVQSApplication.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"

int main(int argc, char** argv) {
  qb::shell::ZVQSApplication app(argc, argv);
  qb::shell::Zorvi_Quorbeam_StudioAppDelegate delegate({});
  return app.exec();
}
