#pragma once
// What the edit room makes of the engine's notices, apart from the window: the player's
// look-ahead for a storyboard's rate, what a player that reached the end does next, and which
// time boxes a trimmed item fills.

#include <optional>
#include <string>

namespace qb::document {

// The player's look-ahead: half a second of frames in the render queue, two seconds of images
// kept ready, and the misses after which a render is given up.
struct RenderLookAhead {
    unsigned queueDepth = 0;
    unsigned imageTarget = 0;
    unsigned cancelThreshold = 0;
    bool operator==(const RenderLookAhead&) const = default;
};
// From the storyboard's play rate and scale (whole frames a second: scale / rate). Nothing for
// a rate that yields no whole frame a second: the player keeps what it has.
std::optional<RenderLookAhead> renderLookAheadFor(unsigned rate, unsigned scale);

// The player stopped at the end of what it plays: whether to restart it, from where and at which
// speed. Without a restart the play head stays where the player stopped it.
struct PlaybackRestart {
    bool restart = false;
    int speed = 0;           // the document's speed from now on (restart only)
    double playHead = 0.0;   // normalized location the play head goes to (restart only)
    bool operator==(const PlaybackRestart&) const = default;
};
PlaybackRestart playbackStoppedAction(bool loop, int speed);

// Which of the edit room's in and out boxes an edited item of this type fills.
enum class TrimBoxes {
    None,
    InAndOut,      // trimmed clips: in point and out point
    DurationOnly,  // items with a length of their own: the duration, in the out box
};
TrimBoxes trimBoxesForItemType(unsigned type);
// What the edit room tells of the storyboard's rate (scale / rate frames a second), short enough
// for the row of the time boxes: "25 fps", and once the storyboard changed its rate to follow its
// clips, "Now 25 fps"; the tip says it whole: "The storyboard now plays at 25 fps (was 59.94)
// ...". Empty for a rate of 0.
std::string storyboardRateText(unsigned rate, unsigned scale, unsigned oldRate = 0, unsigned oldScale = 0);
std::string storyboardRateTip(unsigned rate, unsigned scale, unsigned oldRate = 0, unsigned oldScale = 0);

// A time code as the boxes show it: "01:02:03:04" -> "01 : 02 : 03 : 04".
std::string trimBoxText(const std::string& timeCode);

}  // namespace qb::document
