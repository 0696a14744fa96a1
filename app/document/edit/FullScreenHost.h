#pragma once
// What full screen asks of the window beyond what every page shares; the player's keys it asks of
// the player (EditRoomKeys).

#include <cstddef>
#include <memory>
#include <vector>

class QKeyEvent;
namespace qb::panels {
class expandableLook;
class expandablePanel;
}

namespace qb::document {

class FullScreenHost {
public:
    // A key the viewers hand on, to the window's key table.
    virtual void keyDown(QKeyEvent* event) = 0;
    // The correction panels' rows take their heights again: a panel opened or closed.
    virtual void relayoutCorrectionPanels() = 0;

protected:
    ~FullScreenHost() = default;
};

}  // namespace qb::document
