#pragma once
// Which control of the edit room has the keys, as full screen asks it of the player: it takes
// them into its windows and gives them back.

class QWidget;

namespace qb::document {

class EditRoomKeys {
public:
    // The control with the keys: a widget, or the place of the picture or the storyboard while
    // its native window has them.
    virtual QWidget* keyHolder() const = 0;
    // The keys given to `holder`, its window brought to the front; null gives them to the picture.
    virtual void giveKeysTo(QWidget* holder) = 0;
    // The room's Tab order made again, for the views back from full screen.
    virtual void orderEditRoomTabs() = 0;

protected:
    ~EditRoomKeys() = default;
};

}  // namespace qb::document
