#pragma once
// Undo and Redo typed in a number box are the window's, as in desktop editors: the box's own
// line of text would take Ctrl+Z and Ctrl+Shift+Z for its text's history, and the project's Undo
// and Redo items would never hear them while a panel's number box has the keys.

class QLineEdit;

namespace qb {

// A line of text that holds a number (a panel's value field) is a number box as a spin box is.
void markNumberBox(QLineEdit* field);

// Once for the application; later calls change nothing.
void leaveNumberBoxUndoToWindow();

}  // namespace qb
