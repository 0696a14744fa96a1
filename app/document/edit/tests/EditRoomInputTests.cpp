// The edit room's key table and title moves on the player's picture, apart from the window.
#include "app/document/edit/EditRoomInput.h"

#include <gtest/gtest.h>

#include <Qt>

using namespace qb::document;

TEST(EditRoomKeys, KeysActByWhatTheyTypeWithoutModifiers)
{
    struct Case {
        int key;
        QString text;  // what the key typed with its modifiers
        EditRoomKey want;
    };
    const Case cases[] = {
        {Qt::Key_Left, "", EditRoomKey::StepBack},
        {Qt::Key_Right, "", EditRoomKey::StepForward},
        {Qt::Key_Backspace, "\b", EditRoomKey::Delete},
        {Qt::Key_Delete, "\x7f", EditRoomKey::Delete},
        {Qt::Key_Space, " ", EditRoomKey::PlayPause},
        {Qt::Key_I, "i", EditRoomKey::In},
        {Qt::Key_O, "O", EditRoomKey::Out},        // Shift
        {Qt::Key_X, "x", EditRoomKey::Split},
        {Qt::Key_K, "K", EditRoomKey::Stop},       // Shift or Caps Lock
        {Qt::Key_K, "\x0b", EditRoomKey::Stop},    // Control
        {Qt::Key_J, "j", EditRoomKey::Slower},
        {Qt::Key_L, "L", EditRoomKey::Faster},
        {Qt::Key_Escape, "\x1b", EditRoomKey::LeaveFullScreen},
        {Qt::Key_Q, "q", EditRoomKey::None},
        {Qt::Key_Up, "", EditRoomKey::PreviousCell},
        {Qt::Key_Down, "", EditRoomKey::NextCell},
        {Qt::Key_D, "d", EditRoomKey::AddDissolve},
        {Qt::Key_D, "D", EditRoomKey::AddDissolve},
        {Qt::Key_Return, "\r", EditRoomKey::None},
        {Qt::Key_Eacute, QString::fromUtf8("é"), EditRoomKey::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editRoomKey(charactersIgnoringModifiers(c.key, c.text)), c.want) << c.key;

    // Arrows, delete and escape by the first character; letters and space only alone.
    EXPECT_EQ(editRoomKey(QString(QChar(0xF702)) + "k"), EditRoomKey::StepBack);
    EXPECT_EQ(editRoomKey(QString(QChar(27)) + "k"), EditRoomKey::LeaveFullScreen);
    EXPECT_EQ(editRoomKey("kk"), EditRoomKey::None);
    EXPECT_EQ(editRoomKey("  "), EditRoomKey::None);
    EXPECT_EQ(editRoomKey(""), EditRoomKey::None);
}

TEST(EditRoomTitleMove, TheOriginFollowsTheMouseScaledToTheFrame)
{
    struct Case {
        double fromX, fromY, toX, toY;
        double wantX, wantY;
    };
    // A title at (100, 50) on a 1920 x 1080 frame.
    const Case cases[] = {
        {0.0, 0.5, 1.0, 0.5, 2020, 50},     // across the whole width
        {0.25, 0.0, 0.25, 0.5, 100, 590},   // half the height down
        {0.75, 0.75, 0.25, 0.25, -860, -490},
        {0.4, 0.4, 0.4, 0.4, 100, 50},
    };
    for (const Case& c : cases) {
        const TitleOrigin moved = movedTitleOrigin({100, 50}, c.fromX, c.fromY, c.toX, c.toY, 1920, 1080);
        EXPECT_DOUBLE_EQ(moved.x, c.wantX);
        EXPECT_DOUBLE_EQ(moved.y, c.wantY);
    }
    EXPECT_TRUE(onPicture(0, 1));
    EXPECT_TRUE(onPicture(1, 0));
    EXPECT_FALSE(onPicture(-0.001, 0.5));
    EXPECT_FALSE(onPicture(0.5, 1.001));
}
