#pragma once
// The editor of one clip of the intermediate codec, on the storyboard or in the edit bin. On top
// of the video-source editor it owns the clip's correction state and keeps it at the source
// frame under the play head, stores every change where the clip's corrections live (the
// colour database for an edit-bin clip, the storyboard item's codec user data otherwise) and
// announces it, and passes every key it does not know itself to the correction state.
//
// Main thread only, except the engine's play-head callback, which only posts to the main
// thread's executor.

#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace qb::platform {
class Executor;
}

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo,
      public qb::corrections::ClipStateOwner,
      public qb::corrections::ClipStateDelegate {
public:
    using Self = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
    using State = qb::corrections::ZV_QBMetadataStateParser;

    // The type the project recognises a codec clip by (a plain video editor answers 10).
    static constexpr unsigned kType = 1024;

    // 'QBHD', its bytes reversed, or lower-case 'qbhd' reversed (first character in the most
    // significant byte).
    static bool supportsCodecFourCC(std::uint32_t code);

    // Takes over the playlist of a plain video editor of a codec clip. Null, with `editor`
    // untouched, for another codec or an empty editor; the playlist goes back to `editor`
    // should the state still fail.
    static std::unique_ptr<Self> CreateByStealingContentsOfAEPLVideo(
        QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* editor, qb::platform::Executor& mainThread);
    // An editor of copies of an edit-bin clip (and its audio); its state comes from the clip's
    // movie and the colour database.
    static std::unique_ptr<Self> CreateFromSourceBinAssetVideo(QBObjCMediaPlayerPlayListEntryVisual* video,
                                                               QBObjCMediaPlayerPlayListEntryAudible* audio,
                                                               qb::platform::Executor& mainThread);

    explicit QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD(qb::platform::Executor& mainThread);
    ~QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD() override;

    unsigned getType() override { return kType; }
    State* metadataStateParser() const { return state_.get(); }

    // Takes the playlist, registers for play-head moves and builds the state from the clip's
    // codec user data: 0, the base's refusal, or 5 when the state cannot be made.
    int setCPPObject(QBMediaPlayerPlayList** playList) override;

    // ---- Play head: the state moves to the source frame first; a failed map moves nothing.
    int setFrameIndexPlayHeadLocation(unsigned frame, bool notifyingCallbacks = false) override;
    int setNormalizedPlayHeadLocation(double location, bool notifyingCallbacks = false) override;
    // The engine's play-head report, handed over on the main thread.
    void frameIndexPlayListLocationUpdatedFulfillment(unsigned playbackFrame);

    // ---- Speed
    int setSpeed(double speed) override;
    double _unsignedSpeed();
    void set_unsignedSpeed(double magnitude);
    bool _reverseUnsignedSpeed();
    void set_reverseUnsignedSpeed(bool reverse);
    double speedKeyframeAtCurrentPlayheadLocation() const { return speedAtPlayHead_; }
    // Sets the speed at the play head, keeping the source frames under the play head and at the
    // trim points (and, on a template entry, the play head two frames before the out point).
    void setSpeedKeyframeAtCurrentPlayheadLocation(double speed);
    bool onKeyframe() const { return onKeyframe_; }
    void setOnKeyframe(bool on) { onKeyframe_ = on; }
    bool _keyframesExist() const { return keyframesExist_; }
    void set_keyframesExist(bool exist) { keyframesExist_ = exist; }

    // ---- Keys: the editor's own speed keys, the rest the state's.
    qb::corrections::KeyStatus setValueForKey(const qb::Value& value, std::string_view key) override;
    std::optional<qb::Value> valueForKey(std::string_view key) const;
    using QBObjCMediaPlayerPlayListAssetEditing::setValueForKey;
    // Told of every key taken, the user's edits and the values the play head brings alike (a
    // keyframe's values at the new frame), so that what shows them follows. Several may listen.
    using ValueObserver = std::function<void(std::string_view key)>;
    int addValueObserver(ValueObserver observer);
    void removeValueObserver(int token);

    // ---- ClipStateOwner and ClipStateDelegate
    void adoptState(State& state) override { adopting_ = &state; }
    void setIsBatchUpdating(bool batch) override { QBObjCMediaPlayerPlayListAssetEditing::setIsBatchUpdating(batch); }
    bool isBatchUpdating() const override { return QBObjCMediaPlayerPlayListAssetEditing::isBatchUpdating(); }
    // Stores the state: the database entry, or the item's codec user data (kept as it was,
    // with an alert, when the state cannot be written as codec user data); then announces it.
    void metadataStateHasChanged(bool changed) override;
    void refreshMedia(State& state, std::string_view key) override;
    std::uint32_t frameWidth() const override;
    std::uint32_t frameHeight() const override;
    std::uint32_t visualNumberOfStreams() const override;
    int getVideoEncodeFormat(std::int32_t* format) const override;
    std::optional<std::uint32_t> startingUniqueFrameNumber() const override;
    bool representsSourceBinAsset() const override;
    bool mapFullSpanSourceFrameIndex(std::uint32_t frame, double* location) override;
    void moveNormalizedPlayHead(double location) override { setNormalizedPlayHeadLocation(location); }

private:
    struct PlayHeadTarget;
    struct Life {
        Self* source;
    };

    Self* mutableSelf() const { return const_cast<Self*>(this); }
    void registerPlayHead();
    void unregisterPlayHead();
    // The state from the clip's codec user data (none: a state without data).
    std::unique_ptr<State> stateFromUserData();
    void post(const char* name);

    qb::platform::Executor& mainThread_;
    std::shared_ptr<Life> life_;
    std::shared_ptr<PlayHeadTarget> target_;
    bool registered_ = false;
    std::unique_ptr<State> state_;
    State* adopting_ = nullptr;  // the state being made, before it is ours
    bool keyframesExist_ = false;
    double speedAtPlayHead_ = 1.0;
    bool updatingKeyframes_ = false;
    bool onKeyframe_ = false;
    std::map<int, ValueObserver> observers_;
    int nextObserver_ = 1;
};
