#pragma once
// What the edit room's player asks of the editing half: the edited item's in or out point at the
// play head (the transport's In and Out, their keys and menu items), and the reset button enabled
// as the edited item's settings now allow.

namespace qb::document {

class EditedItemPoints {
public:
    // The in or out button's rule applied to the edited item at the play head.
    virtual void inButtonHit() = 0;
    virtual void outButtonHit() = 0;
    // The reset button enabled while a codec clip is edited in the edit room.
    virtual void enableResetALLButtonIfAppropriate() = 0;

protected:
    ~EditedItemPoints() = default;
};

}  // namespace qb::document
