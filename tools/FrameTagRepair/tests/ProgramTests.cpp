// The repair program as the user starts it: paths on the command line, its window offscreen.
#include "MovieFixture.h"

#include "libs/movie/testing/TestTools.h"

#include <gtest/gtest.h>

namespace {

using namespace qbtest;

// A file that fails in the middle must not keep the later ones from being repaired, yet the exit
// code has to report it.
TEST(FrameTagRepairProgram, RepairsInOrderAndFailsOnANonMovie)
{
    ScratchDir dir;
    const std::string a = dir.file("a.mov"), notMovie = dir.file("notes.txt"), b = dir.file("b.mov");
    ASSERT_TRUE(writeWithMovieWriter64(a, encodeFrames({guidOf(1), guidOf(2), guidOf(2)}, 1, false)));
    ASSERT_TRUE(writeWithMovieWriter64(b, encodeFrames({guidOf(3), guidOf(3)}, 1, true)));
    writeFile(notMovie, {'n', 'o', 't', 'e', 's'});
    const Bytes aBefore = readFile(a);

    int status = 0;
    const std::string log = run("QT_QPA_PLATFORM=offscreen '" QB_FRAME_TAG_REPAIR "' '" + a + "' '" + notMovie +
                                    "' '" + b + "' 2>&1",
                                &status);
    // The text file alone causes the 1, as both movies are repaired.
    EXPECT_EQ(status, 1) << log;
    std::size_t at = 0;
    // Each search starts behind the previous match, so the lines must come in this order. A failed
    // file logs "Failed" and then "Done" as well.
    for (const std::string& line : {"Start " + a, "Done " + a, "Start " + notMovie, "Failed " + notMovie,
                                   "Done " + notMovie, "Start " + b, "Done " + b}) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = found + line.size();
    }
    EXPECT_NE(readFile(a), aBefore);
    EXPECT_EQ(readFile(notMovie), (Bytes{'n', 'o', 't', 'e', 's'}));

    // The same movies, now already repaired, and no bad file among them: a second run must succeed
    // too.
    run("QT_QPA_PLATFORM=offscreen '" QB_FRAME_TAG_REPAIR "' '" + a + "' '" + b + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
}

}  // namespace
