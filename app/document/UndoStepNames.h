#pragma once
// The names the Edit menu gives undo steps ("Undo Split", "Redo Add Title"): each storyboard
// state pushed is named by what changed from the state before it.

#include <string>

class QBObjCMediaPlayerPlayListStoryboard;

namespace qb::document {

// What a step's name is read from: the counts of the storyboard's items and its length.
struct StoryboardOutline {
    unsigned clips = 0;   // the picture track's items other than titles
    unsigned titles = 0;  // titles, on the picture track or over it
    unsigned sounds = 0;  // music and sounds of their own (silence aside)
    unsigned frames = 0;  // playable frames
};
// All zero without a storyboard.
StoryboardOutline outlineOf(QBObjCMediaPlayerPlayListStoryboard* board);

// "Split", "Add Clip", "Delete Title", "Trim", ... ; "Change" for a change of settings, order or
// anything else the counts do not show.
std::string undoStepName(const StoryboardOutline& before, const StoryboardOutline& after);

}  // namespace qb::document
