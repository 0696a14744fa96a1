/*
 * Admits an editing playlist by its dynamic type, then passes each checked value on to whatever
 * rules that playlist carries. A refusal reaches the caller as false and also goes out as a
 * notification with this wrapper as its object. The notification centre is the one given by the
 * caller, else the process-wide default, looked up at each post.
 */
#include "app/timeline/ZV_AeplKvoBindingWrapper.h"

#include "facade/QBObjCMediaPlayerKeyValueValidation.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "platform/notify/NotificationCenter.h"

ZV_AeplKvoBindingWrapper::ZV_AeplKvoBindingWrapper(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditing> aepl)
    : aepl_(std::move(aepl))
{
}

std::unique_ptr<ZV_AeplKvoBindingWrapper> ZV_AeplKvoBindingWrapper::initWithAEPL(
    std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditing> aepl)
{
    // The clip's correction state is a kind of video editor, so it is taken too.
    auto* p = aepl.get();
    // A null playlist fails all three casts too, so it needs no check of its own.
    if (!dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio*>(p) &&
        !dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle*>(p) &&
        !dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(p))
        return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<ZV_AeplKvoBindingWrapper>(new ZV_AeplKvoBindingWrapper(std::move(aepl)));
}

bool ZV_AeplKvoBindingWrapper::validateValue(const qb::Value& value, std::string_view key, std::string* error)
{
    if (key == kNewKeyFrameTweeningValueKey) return true;
    // A cross-cast to an optional interface: a playlist without it has no rules, so its values
    // pass.
    const auto* rules = dynamic_cast<const QBObjCMediaPlayerKeyValueValidation*>(aepl_.get());
    if (!rules || rules->validateValue(value, key, error)) return true;
    sendCommandForKey(kKeyFrameTweeningToOffCommand);
    return false;
}

void ZV_AeplKvoBindingWrapper::sendCommandForKey(const std::string& command)
{
    auto& center = center_ ? *center_ : qb::platform::NotificationCenter::defaultCenter();
    center.post(kSetAppDelegateWidgetNotification, this, qb::Dictionary{{kSetAppDelegateWidgetNotification, command}});
}
