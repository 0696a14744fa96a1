#pragma once
// The kinds of the items in the edit bin and the storyboard, named.

namespace qb::document {

// Item kinds of edit-bin and storyboard entries, as the engine's items report them in their
// type: unscoped, as the type is a number the engine, the clipboard and project files share.
enum ItemKind : unsigned {
    kVideoItem = 10,
    kTitleItem = 11,
    kTrackTitleItem = 12,
    kSolidColourItem = 13,
    kAudioItem = 15,
    kSilenceItem = 16,
    kTransitionItem = 17,
    kCodecClipItem = 1024,
};

}  // namespace qb::document
