#include "app/document/edit/EditRoomNotices.h"

#include "app/document/ItemKind.h"

namespace qb::document {

namespace {
constexpr unsigned kRenderCancelThreshold = 5;
}

std::optional<RenderLookAhead> renderLookAheadFor(unsigned rate, unsigned scale)
{
    if (rate == 0) return std::nullopt;
    const unsigned fps = scale / rate;
    if (fps == 0) return std::nullopt;
    return RenderLookAhead{fps / 2, 2 * fps, kRenderCancelThreshold};
}

PlaybackRestart playbackStoppedAction(bool loop, int speed)
{
    // Not looping, the player stays on the frame it stopped at: the last, or the first backwards.
    if (!loop) return {false, speed, 0.0};
    // Stopped by a key while looping: start again forwards.
    if (speed == 0) return {true, 1, 0.0};
    return {true, speed, speed > 0 ? 0.0 : 1.0};
}

TrimBoxes trimBoxesForItemType(unsigned type)
{
    switch (type) {
    case kVideoItem:
    case kAudioItem:
    case kCodecClipItem:
        return TrimBoxes::InAndOut;
    case kTitleItem:
    case kTrackTitleItem:
    case kSolidColourItem:
    case 14:  // a visual of a length of its own that no editor names
    case kTransitionItem:
        return TrimBoxes::DurationOnly;
    default:
        return TrimBoxes::None;
    }
}

std::string trimBoxText(const std::string& timeCode)
{
    std::string out;
    out.reserve(timeCode.size() * 2);
    for (char c : timeCode) {
        if (c == ':')
            out += " : ";
        else
            out += c;
    }
    return out;
}

}  // namespace qb::document
