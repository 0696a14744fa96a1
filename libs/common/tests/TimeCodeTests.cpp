// Time code against libavutil's, which the outside world's tools show.

#include "libs/common/TimeCode.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

#include <string>
#include <vector>

namespace {

using qb::TimeCode;
using qb::TimeCodeStatus;

// One row of the comparison. The rate is kept as the exact fraction libavutil takes; the
// whole-number frame base passed to the qb functions is read from av.fps, so the two sides cannot
// disagree about it.
struct Rate {
    const char* name;
    AVRational rate;
    bool dropFrame;
};

// The 30000/1001 and 60000/1001 rates appear twice, once per labelling, so code that ignores the
// drop-frame flag fails one row of each pair.
const Rate kRates[] = {
    {"23.976", {24000, 1001}, false}, {"24", {24, 1}, false},
    {"25", {25, 1}, false},           {"29.97 DF", {30000, 1001}, true},
    {"29.97 NDF", {30000, 1001}, false}, {"30", {30, 1}, false},
    {"50", {50, 1}, false},           {"59.94 DF", {60000, 1001}, true},
    {"59.94 NDF", {60000, 1001}, false}, {"60", {60, 1}, false},
};

// Frame counts around the boundaries where the labels carry or drop numbers.
std::vector<int64_t> FramesToTry(int64_t base, bool dropFrame)
{
    // Two labels are skipped per 30 of base: 2 at base 30, 4 at base 60. Nine minutes in ten skip
    // them, so at base 30 ten minutes are 18000 - 18 = 17982 frames and an hour is 107892.
    const int64_t drop = dropFrame ? base / 30 * 2 : 0;
    const int64_t minute = 60 * base;  // minute 0 keeps every number
    const int64_t tenMinutes = 600 * base - 9 * drop;
    const int64_t hour = 6 * tenMinutes, day = 24 * hour;
    std::vector<int64_t> frames{0, 1, base - 1, base};
    // One frame either side of each boundary. minute + tenMinutes opens minute 11, the first
    // skipping minute after one that keeps its numbers: frame 19782 at base 30 is 00:11:00;02.
    for (int64_t at : {minute, tenMinutes, minute + tenMinutes, hour, day})
        for (int64_t d : {-1, 0, 1})
            frames.push_back(at + d);
    frames.push_back(25 * hour);
    frames.push_back(25 * hour + 11 * minute + 7);
    return frames;
}

TEST(TimeCode, MatchesLibavutilAtEveryRate)
{
    for (const Rate& r : kRates) {
        SCOPED_TRACE(r.name);
        AVTimecode av{};
        // Without the 24-hour flag libavutil lets the hours run past 23, and the frames beyond one
        // day would not match.
        const int flags = AV_TIMECODE_FLAG_24HOURSMAX | (r.dropFrame ? AV_TIMECODE_FLAG_DROPFRAME : 0);
        ASSERT_EQ(av_timecode_init(&av, r.rate, flags, 0, nullptr), 0);
        for (int64_t frame : FramesToTry(av.fps, r.dropFrame)) {
            SCOPED_TRACE(frame);
            char expected[AV_TIMECODE_STR_SIZE];
            av_timecode_make_string(&av, expected, int(frame));
            TimeCode tc;
            ASSERT_EQ(qb::FramesToTimeCode(frame, av.fps, r.dropFrame, &tc), TimeCodeStatus::ok);
            const std::string text = qb::TimeCodeText(tc, r.dropFrame);
            EXPECT_EQ(text, expected);

            // Text to frames and back: the count within the day, as libavutil reads the text.
            TimeCode parsed;
            // Starts as the wrong answer, so a parser that leaves it unset fails the check below.
            bool drop = !r.dropFrame;
            ASSERT_EQ(qb::ParseTimeCode(text, &parsed, &drop), TimeCodeStatus::ok);
            EXPECT_EQ(parsed, tc);
            EXPECT_EQ(drop, r.dropFrame);
            int64_t back = -1;
            ASSERT_EQ(qb::TimeCodeToFrames(parsed, av.fps, drop, &back), TimeCodeStatus::ok);
            // A day has 144 ten-minute blocks with nine skipping minutes each, and fps / 15 gives
            // the 2 or 4 labels skipped. At base 30 that is 2592000 - 2592 = 2589408 frames.
            const int64_t day = av.fps * 86400 - (r.dropFrame ? 144 * 9 * (av.fps / 15) : 0);
            EXPECT_EQ(back, frame % day);
            AVTimecode fromText{};
            ASSERT_EQ(av_timecode_init_from_string(&fromText, r.rate, text.c_str(), nullptr), 0);
            EXPECT_EQ(back, fromText.start);
        }
    }
}

TEST(TimeCode, TheIssueCases)
{
    TimeCode tc;
    // At 59.94 drop-frame an hour of labels is 215,784 frames: 107,892 is half an hour.
    ASSERT_EQ(qb::FramesToTimeCode(107892, 60, true, &tc), TimeCodeStatus::ok);
    EXPECT_EQ(qb::TimeCodeText(tc, true), "00:30:00;00");
    // 29.97 drop-frame wraps at 24 hours and goes on past 25.
    ASSERT_EQ(qb::FramesToTimeCode(24 * 107892, 30, true, &tc), TimeCodeStatus::ok);
    EXPECT_EQ(qb::TimeCodeText(tc, true), "00:00:00;00");
    // Hour 25 wraps to 01, and the further 1800 frames reach minute 1, which has no labels 00 and
    // 01, so its first frame reads 02.
    ASSERT_EQ(qb::FramesToTimeCode(25 * 107892 + 1800, 30, true, &tc), TimeCodeStatus::ok);
    EXPECT_EQ(qb::TimeCodeText(tc, true), "01:01:00;02");
}

TEST(TimeCode, BadInputIsRefused)
{
    TimeCode tc;
    int64_t frame = 0;
    EXPECT_EQ(qb::FramesToTimeCode(-1, 30, false, &tc), TimeCodeStatus::badFrame);
    EXPECT_EQ(qb::FramesToTimeCode(0, 0, false, &tc), TimeCodeStatus::badFrameBase);
    EXPECT_EQ(qb::FramesToTimeCode(0, 25, true, &tc), TimeCodeStatus::badFrameBase);  // no drop-frame at 25
    EXPECT_EQ(qb::TimeCodeToFrames({0, 0, 0, 0}, 0, false, &frame), TimeCodeStatus::badFrameBase);

    // Each label is one step out of range or names a skipped number. At base 60 four numbers are
    // skipped, so frame 3 of minute 1 does not exist either.
    struct {
        TimeCode tc;
        uint32_t base;
        bool dropFrame;
    } const labels[] = {
        {{24, 0, 0, 0}, 30, false}, {{0, 60, 0, 0}, 30, false}, {{0, 0, 60, 0}, 30, false},
        {{0, 0, 0, 25}, 25, false}, {{0, 1, 0, 0}, 30, true},   {{0, 1, 0, 1}, 30, true},
        {{0, 1, 0, 3}, 60, true},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(qb::TimeCodeText(l.tc, l.dropFrame));
        EXPECT_EQ(qb::TimeCodeToFrames(l.tc, l.base, l.dropFrame, &frame), TimeCodeStatus::badTimeCode);
    }
    // The first numbers of a tenth minute are kept.
    ASSERT_EQ(qb::TimeCodeToFrames({0, 10, 0, 0}, 30, true, &frame), TimeCodeStatus::ok);
    // Ten nominal minutes less nine skips: 18000 - 9 * 2.
    EXPECT_EQ(frame, 17982);

    bool drop = false;
    // Exactly four numeric fields are needed, only the last separator may differ from a colon, and
    // neither a sign, trailing text nor an overlong number is accepted.
    for (const char* text : {"", "01:00:00", "01:00:00:00:00", "01;00:00:00", "01:00:00:0x", "a1:00:00:00",
                             "-1:00:00:00", "01:00:00:00 ", "1234567890:00:00:00"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(qb::ParseTimeCode(text, &tc, &drop), TimeCodeStatus::badTimeCode);
    }
    // Single digits are enough, and a dot before the frames marks drop-frame just as a semicolon
    // does.
    ASSERT_EQ(qb::ParseTimeCode("1:2:3.4", &tc, &drop), TimeCodeStatus::ok);
    EXPECT_EQ(tc, (TimeCode{1, 2, 3, 4}));
    EXPECT_TRUE(drop);
}

}  // namespace
