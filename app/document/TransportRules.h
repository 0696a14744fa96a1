#pragma once
// The rules of the edit room's and the import preview's transport, apart from the window: the
// preview's rate steps, the player's speed steps, single-frame steps and the edit menu's tags.

#include "app/document/PageAndMonitor.h"

#include <optional>

namespace qb::document {

// The import preview's next rate: from a stop, half speed in the direction asked; going on in
// the direction played doubles up to 8 (the press after 8 stops); the other direction halves
// without ever crossing 0.
double nextPreviewRate(double rate, bool faster);

// The edit room's player speed one step up or down, through 0 into the other direction; the
// ends of int hold rather than wrap.
int nextPlaySpeed(int speed, bool faster);

// Where a single step moves a play head of `total` playable frames: forwards up to `total`
// itself, backwards down to 0. Nothing when it stays.
std::optional<unsigned> steppedFrame(unsigned frame, unsigned total, bool forward);

// What an edit menu item does, by its tag and the page shown.
enum class EditMenuCommand {
    Nothing,
    PlayPause,
    StopPlayer,         // the edit room's player
    StopPreview,        // the import page's movie
    SlowerPlayer,
    SlowerPreview,
    FasterPlayer,
    FasterPreview,
    InPoint,            // the edited item's
    ImportInPoint,      // the import panel's
    OutPoint,
    ImportOutPoint,
    StepBackward,
    StepForward,
    Split,
    AddDissolve,
};
EditMenuCommand editMenuCommand(int tag, Page page);

}  // namespace qb::document
