#pragma once
// The edit room's trim rules and split-view limits, apart from the window: what the in and out
// buttons do to the edited item, decided from its type and its normalized points.

#include "app/document/BinTableModel.h"

#include <optional>

namespace qb::document {

// What the trim buttons see of the edited item (points and play head normalized to 0..1).
struct TrimFacts {
    unsigned type = 0;
    // The item is of the class its type calls for (an audio, codec or variable-length editor).
    bool matchingClass = false;
    // Taken from a locked template: its window keeps its length and only slides.
    bool templateLocked = false;
    double in = 0;
    double out = 1;
    double playHead = 0;
};

enum class TrimAction {
    None,
    TogglePlay,          // the in button at the very end acts as play/pause
    InToPlayHead,        // after `otherEndFirst`, when set
    OutToPlayHead,
    ShiftWindow,         // slide a locked template's window by `shift`, the play head follows
    DurationToPlayHead,  // items without a source length end at the play head
};

struct TrimPlan {
    TrimAction action = TrimAction::None;
    // Setting one end at or past the other first moves the other end to its far limit.
    std::optional<double> otherEndFirst;
    double shift = 0;
};

TrimPlan inPointPlan(const TrimFacts& facts);
TrimPlan outPointPlan(const TrimFacts& facts);

// The edit room's split view: divider 0 stays at 118, divider 1 keeps 21 below it.
inline constexpr int kEditSplitTopDivider = 118;
inline constexpr int kEditSplitBottomMargin = 21;
int constrainEditSplitPosition(int divider, int proposed, int height);

}  // namespace qb::document
