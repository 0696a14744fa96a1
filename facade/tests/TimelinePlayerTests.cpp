// The control attached to a player through the facade: it follows the play head with draws of
// its own and is unbound before the player goes.
#include "engine/timeline/testing/TimelineTestSupport.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace timeline_test;

namespace {

struct Bound : Control {
    using Control::Control;
    QBMediaPlayer* Player()
    {
        std::lock_guard l(mediaPlayerMutex_);
        return mediaPlayer_;
    }
};

// What the application's control wrapper is to the player: it lends the control it keeps.
struct Lender : QBObjCMediaPlayerPlayListUIControlLender {
    QBMediaPlayerPlayListUIControl* control = nullptr;
    int getCPPObject(QBMediaPlayerPlayListUIControl** out) const override
    {
        if (!control) return 1;
        if (!out) return 2;
        *out = control;
        return 0;
    }
};

// Waits for a count the control's own thread raises; the deadline only ends a broken run.
template <class F>
bool WaitFor(F&& done)
{
    for (int i = 0; i < 120000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

TEST(TimelinePlayer, FollowsThePlayerAndIsUnboundBeforeItGoes)
{
    MadeControl<Bound> made(320, 200);
    Bound& control = *made.control;
    ASSERT_TRUE(control.IsValid());
    auto lender = std::make_shared<Lender>();
    lender->control = &control;

    auto board = storyboard();
    for (int i = 0; i < 3; ++i) addColor(*board, 25);
    QBMediaPlayerPlayListStoryboard* shown = board.get();
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> wrapper =
        QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(board.release());
    ASSERT_TRUE(wrapper);
    ASSERT_EQ(control.SetPlayList(shown, false), 0u);
    {
        QBObjCMediaPlayer player;
        ASSERT_EQ(player.addPlayListUIControlOpenGL(lender), 0);
        EXPECT_NE(control.Player(), nullptr);
        ASSERT_EQ(player.setPlayList(wrapper), 0);
        ASSERT_TRUE(WaitFor([&] { return control.DrawCount() >= 1; })) << "a new playlist is drawn";
        // While it plays, every shown frame asks for a draw.
        const unsigned before = control.DrawCount();
        ASSERT_EQ(player.setPlaySpeed(1), 0);
        EXPECT_TRUE(WaitFor([&] { return control.DrawCount() >= before + 3; }));
        player.setPlaySpeed(0);
    }
    EXPECT_EQ(control.Player(), nullptr) << "unbound before its player was deleted";
    control.SetPlayList(nullptr, false);
}

}  // namespace
