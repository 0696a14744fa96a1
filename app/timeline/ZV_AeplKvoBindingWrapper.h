#pragma once
// Bindings to the playlist of the clip, title or music being edited, with one rule of its own:
// when the playlist refuses a value, key-frame tweening is asked to go off through the
// application's notification centre.

#include "libs/common/Value.h"

#include <memory>
#include <string>
#include <string_view>

class QBObjCMediaPlayerPlayListAssetEditing;
namespace qb::platform {
class NotificationCenter;
}

class ZV_AeplKvoBindingWrapper {
public:
    static constexpr const char* kNewKeyFrameTweeningValueKey = "KVOFUN_NEW_KEY_FRAME_TWEENING_VALUE";
    static constexpr const char* kKeyFrameTweeningToOffCommand = "KEY_FRAME_TWEENING_TO_OFF";
    // The notification's name, and the key of the command in its dictionary.
    static constexpr const char* kSetAppDelegateWidgetNotification = "SET_APP_DELEGATE_WIDGET";

    // Null unless the playlist edits a clip's video, a title or music (or a kind of one of them).
    static std::unique_ptr<ZV_AeplKvoBindingWrapper> initWithAEPL(
        std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditing> aepl);

    // The tweening key is always valid; other keys are asked of the playlist, and a refusal also
    // sends the command that turns tweening off.
    bool validateValue(const qb::Value& value, std::string_view key, std::string* error);
    // Posts the command on the centre (the default one unless a test gave its own).
    void sendCommandForKey(const std::string& command);
    void setNotificationCenter(qb::platform::NotificationCenter* center) { center_ = center; }

    const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditing>& aepl() const { return aepl_; }
    void setAepl(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditing> aepl) { aepl_ = std::move(aepl); }

private:
    explicit ZV_AeplKvoBindingWrapper(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditing> aepl);

    std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditing> aepl_;
    qb::platform::NotificationCenter* center_ = nullptr;
};
