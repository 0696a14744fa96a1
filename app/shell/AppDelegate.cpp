#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"

#include "app/devices/VolumeWatcher.h"
#include "app/devices/windows/DeviceListWindowController.h"
#include "app/shell/DocumentController.h"
#include "app/timeline/QBMediaPlayerUILayerEnabledImageAccessFulfillment.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"

namespace qb::shell {

namespace {
Zorvi_Quorbeam_StudioAppDelegate* theDelegate = nullptr;
}

Zorvi_Quorbeam_StudioAppDelegate::Zorvi_Quorbeam_StudioAppDelegate(Environment environment,
                                                                   QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      documents_(std::make_unique<DocumentController>()) {
  theDelegate = this;
}

Zorvi_Quorbeam_StudioAppDelegate::~Zorvi_Quorbeam_StudioAppDelegate() {
  if (theDelegate == this) theDelegate = nullptr;
}

Zorvi_Quorbeam_StudioAppDelegate* Zorvi_Quorbeam_StudioAppDelegate::instance() { return theDelegate; }

QBObjCMediaPlayerAudiblizer* Zorvi_Quorbeam_StudioAppDelegate::getGlobalAudibilizer() const {
  return _globalAudibilizer.get();
}

bool Zorvi_Quorbeam_StudioAppDelegate::applicationCanTerminate() { return true; }

qb::platform::Executor& Zorvi_Quorbeam_StudioAppDelegate::mainExecutor() const {
  static qb::platform::QtMainThreadExecutor executor;
  return executor;
}

}  // namespace qb::shell
