#pragma once
// What the program sets up once at start, before its first window: where its settings live and
// how every window looks. Tests call the same functions (settings in a folder of their own).

#include <QColor>
#include <QPalette>
#include <QString>

class QStyle;
class QWidget;

namespace qb {

// The settings scope of the application: organisation "Zorvi", application "QuorbeamStudio",
// so QSettings() reads and writes <config>/Zorvi/QuorbeamStudio.conf. `configFolder` replaces
// $XDG_CONFIG_HOME as <config> when given (tests); empty keeps the user's.
void setUpStudioSettings(const QString& configFolder = QString());

// The studio's colours, shared by the palette and the windows that paint their own panels.
namespace StudioColors {
inline const QColor window = QColor::fromRgbF(0.15f, 0.15f, 0.15f);
inline const QColor panel = QColor::fromRgbF(0.09f, 0.09f, 0.09f);
inline const QColor base = QColor::fromRgbF(0.039f, 0.039f, 0.039f);
inline const QColor alternateBase = QColor::fromRgbF(0.078f, 0.078f, 0.078f);
inline const QColor button = QColor::fromRgbF(0.24f, 0.24f, 0.24f);
inline const QColor toolTip = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
inline const QColor text = QColor(Qt::white);
// Dimmed far enough to tell apart from white, still readable on every background above.
inline const QColor disabledText = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
inline const QColor secondaryText = QColor::fromRgbF(0.647f, 0.647f, 0.647f);
inline const QColor selection = QColor::fromRgbF(0.282f, 0.278f, 0.274f);
inline const QColor link = QColor::fromRgbF(0, 0.623f, 0.875f);
// The keyboard focus frame: the links' blue, at least 3:1 against every grey above (the
// selection grey would vanish on the buttons).
inline const QColor focus = link;
}  // namespace StudioColors

// The dark palette of every window: white text on near-black grounds, the warm grey selection
// band of the dark tables, blue links; disabled text in a dimmer grey.
QPalette studioPalette();

// The style every window is drawn in: Qt's Fusion, from the palette above, with the keyboard
// focus drawn as a frame of the focus colour, two pixels wide (Fusion draws it in the selection
// grey, which the dark buttons and fields swallow).
QStyle* createStudioStyle();

// The studio's look for the whole application: the palette above (tool tips included), the
// dialog fonts registered from the bundle's resources and "PFDinTextPro-Regular" as the
// application font, one style drawn from the palette, and standard dialogs (file and colour
// choosers, message boxes) of Qt's own drawing so that they follow it too; every window is wide
// enough for its title.
void applyStudioLook();

// A window that sets its own text colours carries its own dark ground, so it reads the same in
// a program that never applied the studio's look.
void useStudioBackground(QWidget* window);

}  // namespace qb
