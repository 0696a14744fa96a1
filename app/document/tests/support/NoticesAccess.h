#pragma once
// What the engine-notice tests reach inside the document: the edit-room state a real window
// would have set up, and the target the engine's records call.

#include "app/document/ZQSController.h"
#include "app/document/ZQSControllerEngineTarget.h"

#include <QTimer>

struct NoticesTestAccess {
    static auto& editItem(ZQSController& d) { return d._currentEditItem; }
    static auto& monitorState(ZQSController& d) { return d.monitorState; }
    static bool& loop(ZQSController& d) { return d._loopPlayback; }
    static int& speed(ZQSController& d) { return d._playbackSpeed; }
    static bool modified(ZQSController& d) { return d._modified; }
    static auto& UIControl(ZQSController& d) { return d.UIControl; }
    static auto& UIControlView(ZQSController& d) { return d.UIControlView; }
    static std::shared_ptr<ZQSController::EngineTarget> target(ZQSController& d)
    {
        d.mainThread();
        return d.engineTarget_;
    }
    static QTimer* refreshTimer(ZQSController& d) { return d.player().presetRefreshTimer(); }
};
