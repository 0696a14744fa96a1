#pragma once
// What the edit templates ask of the edit room when the blank template is chosen: the storyboard
// emptied.

namespace qb::document {

class StoryboardClearing {
public:
    // Empties the storyboard and forgets its template.
    virtual void clearPlaylist() = 0;

protected:
    ~StoryboardClearing() = default;
};

}  // namespace qb::document
