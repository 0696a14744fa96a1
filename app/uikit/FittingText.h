#pragma once
// Texts kept to the room they are shown in: a label narrower than its one line of text shows it cut
// with an ellipsis and the whole text in its tool tip; a button laid out gets the room its label
// needs, a button of a fixed size cuts its label the same way; a window is wide enough for its title.

class QAbstractButton;
class QLabel;
class QString;
class QWidget;

namespace qb {

// From now on `label` shows its one line of text whole when it fits, else cut with an ellipsis (at
// the end, or in the middle when its styled text says so: a file name keeps the end that tells it
// apart), the whole text in its tool tip (unless the label has a tool tip of its own). Text the
// program styled (colour and font over the whole) is cut the same way, and styled text of several
// lines line by line, each keeping its runs; word-wrapped text, other rich text and pictures are
// left to the label. Layouts may give the label less than its text.
void fitLabelText(QLabel* label);

// Whether `label`, fitted, is showing its text cut.
bool labelTextIsCut(const QLabel* label);
// The plain text `label` shows, cut as it is drawn when fitted.
QString fittedLabelText(const QLabel* label);
// The whole text `label`, fitted, tells in its tool tip while its text is cut; empty otherwise. For
// a label that lets its events through, to tell in the tool tip of what is under it.
QString cutLabelToolTip(const QLabel* label);

// From now on the buttons `panel` lays out (its own children) are never narrower than their labels need, whatever
// title or font they are given later, and `panel` never narrower than its layout then needs (a
// splitter that holds it gives it that room).
void keepButtonLabelsWhole(QWidget* panel);

// From now on `button`, whose width is not its own to choose, shows its one line of text whole when
// it fits, else cut at the end with an ellipsis, the whole text in its tool tip.
void fitButtonText(QAbstractButton* button);

// Whether `button`, fitted, is showing its text cut.
bool buttonTextIsCut(const QAbstractButton* button);

// `window` wide enough for the title bar to show its whole title, as the desktop shows it (with
// the program's name after it), beside the window's buttons; never wider than its screen. A
// message box is given the room in its layout, which it sizes itself to when shown.
void fitWindowTitle(QWidget* window);

// From now on every framed window of the application (project windows, dialogs, message boxes)
// is fitted to its title as above whenever it is shown or retitled: no title is cut for want of
// room the program could give.
void keepWindowTitlesWhole();

}  // namespace qb
