#pragma once
// What a key or a drag on the edit room's player picture and storyboard view does, apart from
// the window.

#include <QString>

namespace qb::document {

enum class EditRoomKey {
    None,
    StepBack,      // left arrow
    StepForward,   // right arrow
    Delete,        // delete, forward delete
    PlayPause,     // space
    In,            // i
    Out,           // o
    Split,         // x
    AddDissolve,   // d
    PreviousCell,  // up arrow: the storyboard's previous edit point, chosen
    NextCell,      // down arrow
    Stop,          // k
    Slower,        // j
    Faster,        // l
    LeaveFullScreen,  // escape
};

// What a key types without modifiers, as the key table reads it: the arrows, forward delete,
// delete and escape as their function characters, letters and space by the key, anything else
// as the text it typed.
QString charactersIgnoringModifiers(int qtKey, const QString& text);

// The command of a key by the text it types without modifiers: arrows, delete and escape by the
// first character, the letters and space by the whole text lower-cased (Shift or Caps Lock
// change nothing).
EditRoomKey editRoomKey(const QString& charactersIgnoringModifiers);

// Whether a normalized image point lies on the picture (its edges included).
bool onPicture(double x, double y);

// A title's origin in pixels after the mouse moved from one normalized image point to another
// over a frame of that size.
struct TitleOrigin {
    double x = 0;
    double y = 0;
};
TitleOrigin movedTitleOrigin(TitleOrigin origin, double oldX, double oldY, double newX, double newY,
                             unsigned frameWidth, unsigned frameHeight);

}  // namespace qb::document
