/*
 * Decides from an item's type and normalized points what the in and out buttons do, leaving the
 * plan's action at None for items they cannot trim, and limits where the split divider may stand.
 */
#include "app/document/edit/EditRoomEditing.h"

#include "app/document/BinTableModel.h"

namespace qb::document {

namespace {

bool variableLength(unsigned type) { return (type >= 11 && type <= 14) || type == kTransitionItem; }

}  // namespace

TrimPlan inPointPlan(const TrimFacts& f)
{
    TrimPlan plan;
    if (!f.matchingClass) return plan;
    if (f.type == kCodecClipItem) {
        // Tested before the template lock, so at 1.0 a locked clip toggles play too instead of
        // shifting its window.
        if (f.playHead == 1.0) {
            plan.action = TrimAction::TogglePlay;
            return plan;
        }
        if (f.templateLocked) {
            plan.action = TrimAction::ShiftWindow;
            plan.shift = f.playHead - f.in;
            return plan;
        }
    } else if (f.type != kAudioItem) {
        return plan;
    }
    // In 0.2, out 0.6, play head 0.8: out goes to 1.0 first, then in to 0.8.
    if (f.playHead >= f.out) plan.otherEndFirst = 1.0;
    plan.action = TrimAction::InToPlayHead;
    return plan;
}

TrimPlan outPointPlan(const TrimFacts& f)
{
    TrimPlan plan;
    if (!f.matchingClass) return plan;
    if (variableLength(f.type)) {
        plan.action = TrimAction::DurationToPlayHead;
        return plan;
    }
    if (f.type == kCodecClipItem && f.templateLocked) {
        plan.action = TrimAction::ShiftWindow;
        plan.shift = f.playHead - f.out;
        return plan;
    }
    if (f.type != kCodecClipItem && f.type != kAudioItem) return plan;
    if (f.in >= f.playHead) plan.otherEndFirst = 0.0;
    plan.action = TrimAction::OutToPlayHead;
    return plan;
}

int constrainEditSplitPosition(int divider, int proposed, int height)
{
    if (divider != 1) return kEditSplitTopDivider;
    // Height 300 and proposed 290 would leave only 10 below, so the divider stops at 279.
    if (height - proposed < kEditSplitBottomMargin) return height - kEditSplitBottomMargin;
    return proposed;
}

}  // namespace qb::document
