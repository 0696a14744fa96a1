#pragma once
// What the clip correction state needs of the storyboard clip that owns it, and of whoever is
// told when its metadata changed. The codec-clip storyboard source implements both; tests fake
// them.

#include "libs/common/Value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qb::corrections {

class ZV_QBMetadataStateParser;

// Outcome of a key-value call: an unknown key or a value of the wrong kind is an answer, never
// an exception.
enum class KeyStatus { ok, unknownKey, wrongKind };

class ClipStateDelegate {
public:
    virtual ~ClipStateDelegate() = default;
    // Store the clip's current metadata (and redraw).
    virtual void metadataStateHasChanged(bool changed) = 0;
    // Redraw after a change of `key` (empty after undo and redo).
    virtual void refreshMedia(ZV_QBMetadataStateParser& /*state*/, std::string_view /*key*/) {}
};

class ClipStateOwner {
public:
    virtual ~ClipStateOwner() = default;

    // Called by the state's initialisers before they load: from then on the owner forwards the
    // keys it does not have to `state`.
    virtual void adoptState(ZV_QBMetadataStateParser& /*state*/) {}

    // The owner's key-value setter: keys the owner does not have go to the state's setValue,
    // then (unless batch-updating) the owner's delegate redraws.
    virtual KeyStatus setValueForKey(const Value& value, std::string_view key) = 0;
    virtual void setIsBatchUpdating(bool batch) = 0;
    virtual bool isBatchUpdating() const = 0;
    // Store the state's current metadata: the database entry for a source-bin clip, the
    // storyboard item's codec user data otherwise.
    virtual void metadataStateHasChanged(bool changed) = 0;

    virtual std::uint32_t frameWidth() const = 0;
    virtual std::uint32_t frameHeight() const = 0;
    // 2 for a stereo clip.
    virtual std::uint32_t visualNumberOfStreams() const = 0;
    // 0 and the engine's encode format (2 for a raw clip), or a failure status.
    virtual int getVideoEncodeFormat(std::int32_t* format) const = 0;
    // The unique frame number of the clip's first frame, when the owner can tell.
    virtual std::optional<std::uint32_t> startingUniqueFrameNumber() const { return std::nullopt; }
    virtual bool representsSourceBinAsset() const = 0;

    // Play-head moves for keyframe navigation; an owner without a play head answers false.
    virtual bool mapFullSpanSourceFrameIndex(std::uint32_t /*frame*/, double* /*location*/) { return false; }
    virtual void moveNormalizedPlayHead(double /*location*/) {}
};

}  // namespace qb::corrections
