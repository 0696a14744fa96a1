#include "app/shell/ShellResources.h"

#include <QtCore/qglobal.h>
#include <mutex>

// Outside any namespace, as the resource's registration function is.
static void registerShellResources() { Q_INIT_RESOURCE(shell); }

namespace qb::shell {

void initShellResources() {
  static std::once_flag once;
  std::call_once(once, registerShellResources);
}

}  // namespace qb::shell
