#pragma once
// What a correction panel edits: the storyboard item in hand, seen through its binding keys.
// Controls and buttons read and write keys; the content announces every change it knows of,
// so the bound controls can follow (a reset changes many keys at once, so listeners reload).

#include "libs/corrections/ClipStateOwner.h"
#include "libs/common/Value.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible;
class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle;
class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

namespace qb::panels {

using corrections::KeyStatus;

class PanelContent : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<Value> valueForKey(std::string_view key) const = 0;
    // Announces the key (valueChanged) when it was taken.
    virtual KeyStatus setValue(const Value& value, std::string_view key) = 0;

    // Speed keyframe navigation, answered by video items only: the play-head location of the
    // nearest speed node in `direction` (-1 back, +1 on), nothing when there is none.
    virtual bool isVideoSource() const { return false; }
    virtual std::optional<double> locationOfNextSpeedNode(int /*direction*/) { return std::nullopt; }
    virtual void moveNormalizedPlayHead(double /*location*/) {}
    virtual bool playHeadIsOnSpeedKeyframe() { return false; }

signals:
    // `key` changed; empty when anything may have changed (undo, play head, another window).
    void valueChanged(const QString& key);
};

// A content over a table of accessors, with an optional fallback for keys the table lacks.
class KeyedContent : public PanelContent {
    Q_OBJECT
public:
    struct Accessor {
        std::function<std::optional<Value>()> get;
        // Null: a read-only key. False: the value was of the wrong kind.
        std::function<bool(const Value&)> set;
    };
    using Fallback = std::function<std::optional<Value>(std::string_view)>;
    using FallbackSetter = std::function<KeyStatus(const Value&, std::string_view)>;

    explicit KeyedContent(QObject* parent = nullptr) : PanelContent(parent) {}

    void add(std::string key, Accessor accessor) { keys_[std::move(key)] = std::move(accessor); }
    void setFallback(Fallback get, FallbackSetter set)
    {
        fallbackGet_ = std::move(get);
        fallbackSet_ = std::move(set);
    }

    std::optional<Value> valueForKey(std::string_view key) const override;
    KeyStatus setValue(const Value& value, std::string_view key) override;

private:
    std::map<std::string, Accessor, std::less<>> keys_;
    Fallback fallbackGet_;
    FallbackSetter fallbackSet_;
};

// Contents of the facade's item editors (not owned; they must outlive the content). A codec
// clip answers its speed, fade and gain keys and passes the rest to its correction state.
std::unique_ptr<PanelContent> contentForCodecClip(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD* clip);
std::unique_ptr<PanelContent> contentForVideo(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* video);
std::unique_ptr<PanelContent> contentForAudio(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible* audio);
// A title's colours are arrays of four numbers (red, green, blue, alpha; 0..1).
std::unique_ptr<PanelContent> contentForTitle(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle* title);

}  // namespace qb::panels
