#pragma once
// The page the project window shows and what the edit room's monitor shows, named: the
// document, its pages, the menus and the keys all ask for them.

namespace qb::document {

// The number is what a project file stores as its active page.
enum class Page : int { ImportAndConversion = 0, EditRoom = 1, Export = 2 };

// As the timeline and the trim bar number it: nothing chosen yet, the edited storyboard item
// alone, the edit bin's clip being edited, or the whole storyboard.
enum class MonitorState : int { Nothing = 0, EditedItem = 1, EditBinClip = 2, Storyboard = 3 };

}  // namespace qb::document
