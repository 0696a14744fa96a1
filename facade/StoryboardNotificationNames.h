#pragma once
// Names of the local notifications (qb::platform::NotificationCenter) around the storyboard.

namespace qb::facade {

// A clip's corrections or speed were stored: the project redraws. The object is the editor.
inline constexpr const char* kRefreshNeededNotification = "com.zorvi.quorbeamStudio.refreshneeded";

// The storyboard timeline control rescans the storyboard and updates its properties
// (durations, template replacement state).
inline constexpr const char* kScanPlayListAndUpdatePlayListPropertiesAsNeededNotification =
    "com.zorvi.QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL."
    "scanPlayListAndUpdatePlayListPropertiesAsNeededNotification";

}  // namespace qb::facade
