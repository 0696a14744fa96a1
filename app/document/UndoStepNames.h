#pragma once
// The names the Edit menu gives undo steps ("Undo Split", "Redo Add Title"): each storyboard
// state pushed is named by what changed from the state before it.

#include <string>
#include <vector>

class QBObjCMediaPlayerPlayListStoryboard;

namespace qb::document {

// What a step's name is read from: the counts of the storyboard's items and its length.
struct StoryboardOutline {
    unsigned clips = 0;   // the picture track's items other than titles
    unsigned titles = 0;  // titles, on the picture track or over it
    unsigned sounds = 0;  // music and sounds of their own (silence aside)
    unsigned frames = 0;  // playable frames
    unsigned dissolves = 0;  // transitions between pictures
    // Each picture-track item's codec settings (the tuple run; empty for an item without any),
    // in storyboard order: a correction changes one of these and nothing else.
    std::vector<std::string> settings;
};
// All zero without a storyboard.
StoryboardOutline outlineOf(QBObjCMediaPlayerPlayListStoryboard* board);

// "Split", "Add Clip", "Delete Title", "Add Dissolve", "Trim", "White Balance" (the correction
// whose settings changed), ... ; "Change" for a change of order or anything else not told apart.
std::string undoStepName(const StoryboardOutline& before, const StoryboardOutline& after);

// The correction (its panel's title) that one clip's settings changed in: "White Balance",
// "Primaries", "Framing", "3D", ... ; "Clip Settings" when several changed (a paste or a preset),
// empty when none that a panel sets did.
std::string correctionChanged(const std::string& before, const std::string& after);

}  // namespace qb::document
