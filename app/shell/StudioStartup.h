#pragma once
// The program's start-up, after its application object exists, and its close-down: what main()
// runs around the event loop. The road tests build the program through it too, so that they
// drive the program a person starts and not a copy of its start.

#include <QStringList>
#include <memory>

#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"

namespace qb::platform {
class QtGLBackend;
}

namespace qb::shell {

class TerminationSignals;

// The machine's USB transport and volume watcher, as the program takes them.
Zorvi_Quorbeam_StudioAppDelegate::Environment machineEnvironment();

// Settings, look, alert dialogs and the GL back end, then the delegate and its launching steps
// in their order, with `files` opened (each made absolute). Destroying it ends the delegate
// (closing its documents) and takes the hooks out again; the application object stays.
class StudioStartup {
 public:
  StudioStartup(Zorvi_Quorbeam_StudioAppDelegate::Environment environment, const QStringList& files);
  ~StudioStartup();
  StudioStartup(const StudioStartup&) = delete;
  StudioStartup& operator=(const StudioStartup&) = delete;

  Zorvi_Quorbeam_StudioAppDelegate& delegate() const { return *delegate_; }

 private:
  std::unique_ptr<qb::platform::QtGLBackend> glBackend_;
  std::unique_ptr<Zorvi_Quorbeam_StudioAppDelegate> delegate_;
  std::unique_ptr<TerminationSignals> quitSignals_;
};

}  // namespace qb::shell
