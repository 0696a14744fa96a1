// The play head of a clip with a drop-frame time code, as text through the clip editor's
// wrapper, against libavutil's time code.

#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <gtest/gtest.h>

#include <algorithm>

extern "C" {
#include <libavutil/timecode.h>
}

using namespace storyboard_test;

TEST(ClipTimeCodeText, DropFramePlayHeadMatchesLibavutil)
{
    // 20000 frames at 30000/1001, starting at 01:00:00;00.
    const unsigned frames = 20000;
    QBMediaPlayerFileInfoVideoEx info = movie(frames);
    // The frame rate is scale over rate: 30000 / 1001, about 29.97 frames a second.
    info.rate = 1001;
    info.scale = 30000;
    info.startingTimeCode = "01:00:00:00";
    info.startingTimeCodeKnown = true;
    info.timeCodeBase = 30;
    info.timeCodeBaseKnown = true;
    info.dropFrame = true;
    info.dropFrameKnown = true;
    std::unique_ptr<Video> v(Video::CreateFromFileInfo(onDisk("/clips/DF.mov"), info, true, nullptr));
    ASSERT_TRUE(v);
    // The sound is as long as the picture: 20000 * 48000 * 1001 / 30000 = 32032000 samples. The
    // product before the division is over 960 billion, so it is worked out in 64 bits and only the
    // quotient is narrowed.
    std::unique_ptr<Clip> a(Clip::CreateFromFileInfo(onDisk("/clips/DF.mov"),
                                                     {{48000, unsigned(frames * 48000ull * 1001 / 30000), 1}}, info, 0));
    ASSERT_TRUE(a);
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1001, 30000, 48000, 1.0));
    ASSERT_EQ(s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, 0, 0, nullptr, nullptr), 0u);
    // Keeps a plain pointer before release() hands the storyboard to the wrapper; visualAt below
    // still needs the engine object.
    Storyboard* engine = s.get();
    auto board = QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
    ASSERT_TRUE(board);
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo editor;
    ASSERT_EQ(board->extractAssetEditingPlayList(&editor, 10, visualAt(*engine, 0, 0)), 0);

    AVTimecode av{};
    // Drop-frame counting skips two numbers in every minute but each tenth, so one hour is 108000
    // - 2 * 54 = 107892 frames.
    ASSERT_EQ(av_timecode_init(&av, AVRational{30000, 1001}, AV_TIMECODE_FLAG_DROPFRAME | AV_TIMECODE_FLAG_24HOURSMAX,
                               107892 /* 01:00:00;00 */, nullptr),
              0);
    // The frames sit on both sides of the places where numbers are skipped. Frame 1799 is
    // 01:00:59;29 and 1800 is 01:01:00;02, while 17982 starts the tenth minute, which skips
    // nothing, at 01:10:00;00. Frame 19999 is the last of the clip.
    for (unsigned frame : {0u, 1u, 1799u, 1800u, 1801u, 17981u, 17982u, 17983u, 19999u}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(editor.setFrameIndexPlayHeadLocation(frame), 0);
        std::string text;
        ASSERT_EQ(editor.getPlayHeadLocation(&text, 1), 0);
        char expected[AV_TIMECODE_STR_SIZE];
        av_timecode_make_string(&av, expected, int(frame));
        // The engine writes every field with ':'; the count is what must agree.
        std::string counted = expected;
        // libavutil puts a semicolon before the frames of a drop-frame code.
        std::replace(counted.begin(), counted.end(), ';', ':');
        EXPECT_EQ(text, counted);
    }
    EXPECT_EQ(board->releaseAssetEditingPlayList(&editor), 0);
}
