// The bounded folder walk: how deep it goes, what it answers, and folders that fight back
// (link loops, unreadable or vanished folders).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "libs/movie/testing/TestTools.h"
#include "libs/utilities/QBLimitedDirectoryEnumerator.h"

namespace {

namespace fs = std::filesystem;
using qb::utilities::QBLimitedDirectoryEnumerator;

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

std::vector<std::string> walkAll(QBLimitedDirectoryEnumerator& walk) {
    std::vector<std::string> out;
    while (auto item = walk.nextObject()) {
        out.push_back(*item);
        if (out.size() > 10000) break;  // a walk that does not end fails below, not by hanging
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> walkAll(const fs::path& root, int limit) {
    QBLimitedDirectoryEnumerator walk(root, limit);
    return walkAll(walk);
}

class DirectoryWalkTest : public ::testing::Test {
protected:
    qbtest::ScratchDir scratch;
    fs::path root = scratch.file("card");
};

TEST_F(DirectoryWalkTest, StopsAtItsDepthAndAnswersOnlyFiles) {
    for (const char* f : {"a", "b", ".hidden", "s/c", "s/t/d", "s/t/u/e", "s/t/u/v/f"}) touch(root / f);
    fs::create_directories(root / "empty");
    const std::vector<std::string> level0{".hidden", "a", "b"};
    struct Case {
        int limit;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {-1, level0},
        {0, level0},
        {1, {".hidden", "a", "b", "s/c"}},
        {2, {".hidden", "a", "b", "s/c", "s/t/d"}},
        {3, {".hidden", "a", "b", "s/c", "s/t/d", "s/t/u/e"}},
    };
    for (const auto& c : cases) EXPECT_EQ(walkAll(root, c.limit), c.expected) << "limit " << c.limit;
}

// Links are followed while they stay inside the walk's folder: a loop answers each file once,
// and a link out of the folder (to "/", to a folder or a file beside it) answers nothing.
TEST_F(DirectoryWalkTest, LinksAreFollowedOnlyInsideTheWalksFolderAndLoopsOnce) {
    touch(root / "a");
    touch(root / "s/b");
    touch(scratch.file("elsewhere") + "/c");
    fs::create_directory_symlink("..", root / "s/up");          // back to the walk's own folder
    fs::create_directory_symlink(".", root / "s/self");         // onto itself
    fs::create_directory_symlink(root / "s", root / "s/again");  // onto the folder above
    fs::create_directory_symlink("s", root / "inner");          // to a folder of the walk: followed
    fs::create_symlink("a", root / "alias");                     // to a file of the walk: answered
    fs::create_directory_symlink(scratch.file("elsewhere"), root / "away");
    fs::create_directory_symlink("../../elsewhere", root / "s/sibling");
    fs::create_symlink(scratch.file("elsewhere") + "/c", root / "outside.MP4");
    fs::create_directory_symlink("/", root / "s/everything");
    fs::create_symlink(root / "gone", root / "dangling");
    EXPECT_EQ(walkAll(root, 3), (std::vector<std::string>{"a", "alias", "dangling", "inner/b", "s/b"}));

    // Walked from a link to the folder, the folder's own files are inside all the same.
    fs::create_directory_symlink(root, scratch.file("card-link"));
    EXPECT_EQ(walkAll(scratch.file("card-link"), 3),
              (std::vector<std::string>{"a", "alias", "dangling", "inner/b", "s/b"}));
}

TEST_F(DirectoryWalkTest, UnreadableAndMissingFoldersCountAsEmpty) {
    EXPECT_TRUE(walkAll(scratch.file("missing"), 3).empty());
    touch(root / "a");
    EXPECT_EQ(walkAll(root / "a", 3), std::vector<std::string>{});  // a file is no folder to list

    touch(root / "locked/b");
    fs::permissions(root / "locked", fs::perms::none);
    // The superuser reads every folder: the walk then runs in a child as nobody.
    const pid_t child = geteuid() == 0 ? fork() : 0;
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
        if (access(root.c_str(), R_OK | X_OK) != 0) _exit(3);  // the scratch folder is closed to nobody
        const bool ok = walkAll(root, 3) == std::vector<std::string>{"a"};
        if (geteuid() == 65534) _exit(ok ? 0 : 1);
        EXPECT_TRUE(ok);
    } else {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            fs::permissions(root / "locked", fs::perms::owner_all);
            GTEST_SKIP() << "nobody cannot reach the scratch folder";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    fs::permissions(root / "locked", fs::perms::owner_all);
}

TEST_F(DirectoryWalkTest, AFolderRemovedDuringTheWalkEndsItsPartQuietly) {
    touch(root / "s/b");
    touch(root / "z");
    QBLimitedDirectoryEnumerator walk(root, 1);
    fs::remove_all(root / "s");
    // The listing was taken at the start: the vanished folder is answered as a name.
    EXPECT_EQ(walkAll(walk), (std::vector<std::string>{"s", "z"}));
}

TEST_F(DirectoryWalkTest, ResetWalksAnotherFolderWithTheSameLimit) {
    touch(root / "a");
    touch(root / "s/t/deep");
    const fs::path other = scratch.file("other");
    touch(other / "x/y");
    touch(other / "x/z/deep");
    QBLimitedDirectoryEnumerator walk(root, 1);
    ASSERT_TRUE(walk.nextObject());  // part way through
    walk.resetWithPath(other);
    EXPECT_EQ(walkAll(walk), std::vector<std::string>{"x/y"});
}

}  // namespace
