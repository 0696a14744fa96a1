#pragma once
// The panels of a storyboard item's timing: video (opacity fades, speed, direction, speed
// keyframes) and audio (gain fades and master gain). The video panel wraps each button in the
// owner's undo notifications, so one press is one undo step.

#include "expandablePanel.h"

namespace qb::panels {

inline constexpr const char* kZV_Notification_SuspendAutoPushingUndoState =
    "com.zorvi.quorbeamStudio.ZV_SuspendAutoPushingUndoState";
inline constexpr const char* kZV_Notification_ResumeAutoPushingUndoState =
    "com.zorvi.quorbeamStudio.ZV_ResumeAutoPushingUndoState";

class expandableAudio : public expandablePanel {
    Q_OBJECT
public:
    using expandablePanel::expandablePanel;
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType) override;
    void squeezeIfNeeded() override;
    void buttonPressed(QObject* sender) override;
};

class expandableVideo : public expandablePanel {
    Q_OBJECT
public:
    using expandablePanel::expandablePanel;
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType) override;
    void squeezeIfNeeded() override;
    void buttonPressed(QObject* sender) override;
    void setContent(PanelContent* content) override;

    void doubleClipSpeedClicked();
    void halfClipSpeedClicked();
    // "_keyframesExist": a ramp needs two speed nodes.
    void changeMoreThanOneKeyframeExists();
    // After the play head moved: redraw when it rests on a speed keyframe.
    void updateExpandableVideoKeysForKVO();

private:
    void post(const char* name);
    void setClipSpeed(float speed);
    // The factor the speed field shows (the content's when the field holds no number).
    float shownSpeed() const;
};

}  // namespace qb::panels
