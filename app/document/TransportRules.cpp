/*
 * Turns the transport's present state and a request into the next state or command. Nothing is
 * kept here: the caller holds the rate, speed or frame and passes it in each time.
 */
#include "app/document/TransportRules.h"

#include <limits>

namespace qb::document {

namespace {

constexpr double kFastestPreviewRate = 8.0;

}  // namespace

double nextPreviewRate(double rate, bool faster)
{
    // Taken first because doubling or halving 0 would leave it at 0.
    if (rate == 0) return faster ? 0.5 : -0.5;
    const bool sameWay = (rate > 0) == faster;
    if (!sameWay) return rate * 0.5;
    // Repeated faster presses from a stop give 0.5, 1, 2, 4, 8, then 0.
    return rate > -kFastestPreviewRate && rate < kFastestPreviewRate ? rate * 2 : 0.0;
}

int nextPlaySpeed(int speed, bool faster)
{
    if (faster) return speed == std::numeric_limits<int>::max() ? speed : speed + 1;
    return speed == std::numeric_limits<int>::min() ? speed : speed - 1;
}

std::optional<unsigned> steppedFrame(unsigned frame, unsigned total, bool forward)
{
    // With a total of 10, frame 9 steps to 10 and frame 10 gives nothing.
    if (forward) {
        if (frame < total) return frame + 1;
    } else if (frame > 0) {
        return frame - 1;
    }
    return std::nullopt;
}

EditMenuCommand editMenuCommand(int tag, Page page)
{
    using C = EditMenuCommand;
    const bool player = page != Page::ImportAndConversion;
    switch (tag) {
    case 0: return C::PlayPause;
    case 1: return page == Page::EditRoom ? C::StopPlayer : C::StopPreview;
    case 2: return player ? C::SlowerPlayer : C::SlowerPreview;
    case 3: return player ? C::FasterPlayer : C::FasterPreview;
    case 4: return player ? C::InPoint : C::ImportInPoint;
    case 5: return player ? C::OutPoint : C::ImportOutPoint;
    case 6: return C::StepBackward;
    case 7: return C::StepForward;
    case 8: return page == Page::EditRoom ? C::Split : C::Nothing;
    case 9: return page == Page::EditRoom ? C::AddDissolve : C::Nothing;
    default: return C::Nothing;
    }
}

}  // namespace qb::document
