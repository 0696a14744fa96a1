#pragma once
// What the engine-notice tests reach inside the document: the edit-room state a real window
// would have set up, and the target the engine's records call.

#include "app/document/ZQSController.h"
#include "app/document/ZQSControllerEngineTarget.h"

#include <QTimer>

struct NoticesTestAccess {
    static auto& editItem(ZQSController& d) { return d._currentEditItem; }
    static auto& monitorState(ZQSController& d) { return d.monitorState; }
    static bool& loop(ZQSController& d) { return d.player().engine().loopPlayback; }
    static int& speed(ZQSController& d) { return d.player().engine().playbackSpeed; }
    static bool modified(ZQSController& d) { return d._modified; }
    static auto& timeline(ZQSController& d) { return d.player().engine().timeline; }
    static auto& storyboardView(ZQSController& d) { return d.player().engine().storyboardView; }
    static std::shared_ptr<ZQSController::EngineTarget> target(ZQSController& d)
    {
        d.mainThread();
        return d.engineTarget_;
    }
    static QTimer* refreshTimer(ZQSController& d) { return d.player().presetRefreshTimer(); }
};
