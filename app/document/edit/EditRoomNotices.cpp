/*
 * Works out the player's look-ahead, the restart after playback stops, and the texts of the rate
 * label and time boxes. Frames a second are scale divided by rate, so a zero rate is turned away
 * before each division. The functions keep no state: their results depend on the arguments alone.
 */
#include "app/document/edit/EditRoomNotices.h"

#include "app/document/ItemKind.h"

#include <cstdio>

namespace qb::document {

namespace {
constexpr unsigned kRenderCancelThreshold = 5;

// Frames a second as people write them: 25, 29.97, 23.976.
std::string fpsText(unsigned rate, unsigned scale)
{
    char text[32];
    // Rate 1001 and scale 30000 give 29.970, which the trimming below shortens to 29.97.
    std::snprintf(text, sizeof text, "%.3f", double(scale) / rate);
    std::string t = text;
    while (t.back() == '0') t.pop_back();
    // 25.000 is down to a bare trailing point by now; the point stopped the loop, so the zeros of
    // a 30 survive.
    if (t.back() == '.') t.pop_back();
    return t;
}
}  // namespace

std::optional<RenderLookAhead> renderLookAheadFor(unsigned rate, unsigned scale)
{
    if (rate == 0) return std::nullopt;
    // Whole division: 30000 / 1001 is 29, which gives a queue depth of 14 and 58 images.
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
    // Forwards play starts again from 0.0, backwards play from the end, 1.0.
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

namespace {
bool rateChanged(unsigned rate, unsigned scale, unsigned oldRate, unsigned oldScale)
{
    // Cross-multiplied in 64 bits, so 25/1 and 50/2 count as the same rate and large values do not
    // overflow. An unknown old rate or scale, 0, is no change.
    return oldRate && oldScale && (unsigned long long)scale * oldRate != (unsigned long long)oldScale * rate;
}
}  // namespace

std::string storyboardRateText(unsigned rate, unsigned scale, unsigned oldRate, unsigned oldScale)
{
    if (rate == 0 || scale == 0) return {};
    return (rateChanged(rate, scale, oldRate, oldScale) ? "Now " : "") + fpsText(rate, scale) + " fps";
}

std::string storyboardRateTip(unsigned rate, unsigned scale, unsigned oldRate, unsigned oldScale)
{
    if (rate == 0 || scale == 0) return {};
    if (!rateChanged(rate, scale, oldRate, oldScale)) return "The storyboard plays at " + fpsText(rate, scale) + " fps.";
    return "The storyboard now plays at " + fpsText(rate, scale) + " fps (was " + fpsText(oldRate, oldScale) +
           "), the rate most of its clips have. Every clip keeps its In and Out frames.";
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
