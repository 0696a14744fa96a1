#pragma once
// The application's door to the engine's interface-image access: it installs the object that
// answers the engine's requests for icon properties and pixels. Class operations only; the
// process has one image access.

#include "engine/media/GlobalCallerCallType.h"

#include <memory>

class QBObjCMediaPlayerUILayerEnabledImageAccess {
public:
    // 8 when already acquired; else the engine's statics are acquired (their failure is
    // answered as is).
    static int acquireStatics();
    // Forgets the delegate and releases the engine's statics; their answer.
    static int releaseStatics();
    // The object that answers (it must implement GlobalCallerUILayerEnabledImageAccessDelegate);
    // null stops answering. The engine's records keep the target alive while installed. 0, or
    // the engine's refusal (4 before acquireStatics).
    static int setImageAccessDelegate(std::shared_ptr<GlobalCallerCallTarget> delegate);
};
