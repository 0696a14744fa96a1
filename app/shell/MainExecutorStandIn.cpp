// A weak definition of the delegate's main-thread executor, so the device controller links
// while the start-up code that owns the executor is built separately; its strong definition
// takes precedence.
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"

namespace qb::shell {

__attribute__((weak)) qb::platform::Executor& Zorvi_Quorbeam_StudioAppDelegate::mainExecutor()
    const {
  static qb::platform::QtMainThreadExecutor executor;
  return executor;
}

}  // namespace qb::shell
