// The decode stage's order queue: frames leave in number order, gaps are given up after 4 or
// 7 waiting frames, and the end of the stream lets every waiting frame out.
#include <gtest/gtest.h>

#include "plugins/QB_JPG_Transcode/JPEGDecoderWriter.h"

namespace {

using namespace qb::runtime;
using qb::jpg::JPEGDecoderWriter;

// Still i of the source: display time i × 1001 (the number it gets is i + 1).
std::unique_ptr<videoFrame> still(std::int64_t index, std::int64_t nudge = 0) {
    tVFInfo info;
    info.timeScale = 30000;
    info.frameDuration = 1001;
    auto f = std::make_unique<videoFrame>(info);
    f->setDisplayTime(index * 1001 + nudge);
    return f;
}

TEST(JPEGDecoderWriterTest, OrderGapsAndTheEndTable) {
    const struct {
        const char* name;
        std::int64_t start;
        std::vector<std::int64_t> in;  // source indexes in arrival order
        std::vector<std::uint32_t> beforeEnd, atEnd;
    } cases[] = {
        {"in order", 0, {0, 1, 2}, {1, 2, 3}, {}},
        {"out of order", 0, {1, 0, 3, 2}, {1, 2, 3, 4}, {}},
        {"from the start frame", 5, {5, 6}, {6, 7}, {}},
        {"one gap given up at 4 waiting", 0, {0, 2, 3, 4, 5, 6}, {1, 3, 4, 5, 6, 7}, {}},
        {"a wide gap given up at 7 waiting", 0, {0, 3, 4, 5, 6, 7, 8, 9}, {1, 4, 5, 6, 7, 8, 9, 10}, {}},
        // Frames behind a gap at the end of the stream still go out.
        {"waiting at the end", 0, {0, 1, 3, 4}, {1, 2}, {4, 5}},
        {"frames below the start frame go out at once", 3, {0, 1}, {1, 2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JPEGDecoderWriter writer(c.start);
        std::vector<std::uint32_t> out, end;
        for (std::int64_t i : c.in)
            for (auto& f : writer.writeFrame(still(i))) out.push_back(f->getFrameNumber());
        for (auto& f : writer.endStream()) end.push_back(f->getFrameNumber());
        EXPECT_EQ(out, c.beforeEnd);
        EXPECT_EQ(end, c.atEnd);
        EXPECT_EQ(writer.queued(), 0u);
    }
}

TEST(JPEGDecoderWriterTest, ATimeOneTickShortOfABoundaryBelongsToTheNextFrame) {
    JPEGDecoderWriter writer(0);
    auto out = writer.writeFrame(still(1, -1));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(writer.endStream().front()->getFrameNumber(), 2u);
}

}  // namespace
