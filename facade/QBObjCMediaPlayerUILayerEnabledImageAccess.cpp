// Installing the application's answerer of icon requests.
#include "facade/QBObjCMediaPlayerUILayerEnabledImageAccess.h"

#include "engine/media/QBMediaPlayerUILayerEnabledImageAccess.h"

#include <mutex>

namespace {
// State shared by the three class operations; the mutex guards both other fields.
struct Statics {
    std::mutex mutex;
    bool acquired = false;  // our own: the engine answers 0 to a second acquisition
    std::shared_ptr<GlobalCallerCallTarget> delegate;
};
// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
Statics& statics()
{
    static Statics s;
    return s;
}
}  // namespace

int QBObjCMediaPlayerUILayerEnabledImageAccess::acquireStatics()
{
    std::lock_guard l(statics().mutex);
    if (statics().acquired) return 8;
    // The lock is held across the engine call, so two threads cannot both see `acquired` as false.
    // A failure leaves the flag false and a later call may try again.
    if (const unsigned s = QBMediaPlayerUILayerEnabledImageAccess::AcquireStatics()) return int(s);
    statics().acquired = true;
    return 0;
}

int QBObjCMediaPlayerUILayerEnabledImageAccess::releaseStatics()
{
    // If this is the last reference, the target's destructor runs after the mutex is free;
    // std::mutex is not recursive, so a destructor calling back into this class would otherwise
    // lock it twice.
    std::shared_ptr<GlobalCallerCallTarget> gone;  // let go outside the lock
    {
        std::lock_guard l(statics().mutex);
        gone.swap(statics().delegate);
        statics().acquired = false;
    }
    return int(QBMediaPlayerUILayerEnabledImageAccess::ReleaseStatics());
}

int QBObjCMediaPlayerUILayerEnabledImageAccess::setImageAccessDelegate(std::shared_ptr<GlobalCallerCallTarget> delegate)
{
    std::lock_guard l(statics().mutex);
    if (!delegate) {
        statics().delegate.reset();
        QBMediaPlayerUILayerEnabledImageAccess::ClearImagePropertiesQueryProcedure();
        QBMediaPlayerUILayerEnabledImageAccess::ClearImageLoadPixelDataProcedure();
        return 0;
    }
    statics().delegate = delegate;
    // A nonzero answer ends the call before the pixel procedure is set.
    if (const unsigned s = QBMediaPlayerUILayerEnabledImageAccess::SetImagePropertiesQueryProcedure(
            GlobalCallerCallType_ImagePropertiesQuery_Procedure(delegate)))
        return int(s);
    return int(QBMediaPlayerUILayerEnabledImageAccess::SetImageLoadPixelDataProcedure(
        GlobalCallerCallType_ImageLoadPixelData_Procedure(delegate)));
}
