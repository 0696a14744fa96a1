/*
 * Turns a key press into an edit room command in two steps, and does the arithmetic for points and
 * title drags on the picture. charactersIgnoringModifiers first reduces the key to a text free of
 * modifiers, then editRoomKey looks that text up. Both use the constants below, so the two steps
 * agree on what stands for an arrow, delete or escape.
 */
#include "app/document/edit/EditRoomInput.h"

#include <Qt>

namespace qb::document {

namespace {

// The characters the window system gives the function keys.
constexpr char16_t kUpArrow = 0xF700;
constexpr char16_t kDownArrow = 0xF701;
constexpr char16_t kLeftArrow = 0xF702;
constexpr char16_t kRightArrow = 0xF703;
constexpr char16_t kForwardDelete = 0xF728;
constexpr char16_t kDelete = 0x7F;
constexpr char16_t kEscape = 27;

}  // namespace

QString charactersIgnoringModifiers(int qtKey, const QString& text)
{
    // Chosen by key code, since these keys may type no text, or a different one under a modifier.
    switch (qtKey) {
    case Qt::Key_Up: return QString(QChar(kUpArrow));
    case Qt::Key_Down: return QString(QChar(kDownArrow));
    case Qt::Key_Left: return QString(QChar(kLeftArrow));
    case Qt::Key_Right: return QString(QChar(kRightArrow));
    case Qt::Key_Delete: return QString(QChar(kForwardDelete));
    case Qt::Key_Backspace: return QString(QChar(kDelete));
    case Qt::Key_Escape: return QString(QChar(kEscape));
    case Qt::Key_Space: return QStringLiteral(" ");
    default: break;
    }
    // Control and Caps Lock change the text a letter key types, not the key.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return QString(QChar(u'a' + (qtKey - Qt::Key_A)));
    return text;
}

EditRoomKey editRoomKey(const QString& characters)
{
    if (characters.isEmpty()) return EditRoomKey::None;
    const char16_t first = characters.front().unicode();
    if (first == kLeftArrow) return EditRoomKey::StepBack;
    if (first == kRightArrow) return EditRoomKey::StepForward;
    if (first == kUpArrow) return EditRoomKey::PreviousCell;
    if (first == kDownArrow) return EditRoomKey::NextCell;
    if (first == kDelete || first == kForwardDelete) return EditRoomKey::Delete;
    // The whole text is compared from here on, so a longer text that merely starts with i is not
    // taken for In.
    const QString lower = characters.toLower();
    if (lower == QLatin1String(" ")) return EditRoomKey::PlayPause;
    if (lower == QLatin1String("i")) return EditRoomKey::In;
    if (lower == QLatin1String("o")) return EditRoomKey::Out;
    if (lower == QLatin1String("x")) return EditRoomKey::Split;
    if (lower == QLatin1String("d")) return EditRoomKey::AddDissolve;
    if (lower == QLatin1String("k")) return EditRoomKey::Stop;
    if (lower == QLatin1String("j")) return EditRoomKey::Slower;
    if (lower == QLatin1String("l")) return EditRoomKey::Faster;
    if (first == kEscape) return EditRoomKey::LeaveFullScreen;
    return EditRoomKey::None;
}

// A NaN coordinate fails the comparisons and counts as off the picture.
bool onPicture(double x, double y) { return x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0; }

TitleOrigin movedTitleOrigin(TitleOrigin origin, double oldX, double oldY, double newX, double newY,
                             unsigned frameWidth, unsigned frameHeight)
{
    // On a frame 1920 wide, a move from x 0.50 to 0.55 adds 96 pixels.
    return {origin.x + (newX - oldX) * double(frameWidth), origin.y + (newY - oldY) * double(frameHeight)};
}

}  // namespace qb::document
