/*
 * Checks the answers about files and folders named by plain paths, paths under ~ and file URLs:
 * whether they exist, their size and entry count, and the real path behind their links. Each
 * fixture test gets a temporary folder that stands in as HOME, so a leading ~ leads into a known
 * tree with good, dangling and looping links. HOME is process-wide and is restored after each
 * test; the conversion between paths and URLs needs no such tree.
 */
#include "libs/utilities/ZV_FileStatus.h"

#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using qb::ZV_FileStatus;

namespace {

// A home folder of the test's own, with files, folders and good and bad links.
class FileStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("HOME")) oldHome_ = old;
        // Canonical, because the resolving test compares whole paths: a link above the temporary
        // folder would otherwise stay in the expected text but not in the resolved one.
        home_ = fs::canonical(dir_.path);
        ::setenv("HOME", home_.c_str(), 1);
        std::ofstream(home_ / "file.txt") << "12345";
        std::ofstream(home_ / "with space") << "x";
        fs::create_directories(home_ / "folder" / "sub");
        std::ofstream(home_ / "folder" / "a") << "a";
        std::ofstream(home_ / "folder" / ".hidden") << "h";
        fs::create_directory(home_ / "emptyFolder");
        fs::create_symlink("file.txt", home_ / "linkToFile");
        fs::create_symlink(home_ / "folder", home_ / "linkToFolder");
        fs::create_symlink("missing", home_ / "dangling");
        // A link can be made before its target exists, which lets these two point at each other;
        // following either never reaches a file.
        fs::create_symlink("loopB", home_ / "loopA");
        fs::create_symlink("loopA", home_ / "loopB");
    }
    void TearDown() override
    {
        if (oldHome_.empty()) ::unsetenv("HOME");
        else ::setenv("HOME", oldHome_.c_str(), 1);
    }

    qb::test::TempDir dir_{"filestatus"};
    fs::path home_;
    std::string oldHome_;
    ZV_FileStatus status_;
};

}  // namespace

TEST_F(FileStatusTest, ExistenceSizeAndCount)
{
    struct Case {
        const char* path;
        bool exists, folder;
        std::int64_t size;  // -1: a folder's size, not checked
        std::int64_t count;
    };
    // Counts take in direct entries only, hidden ones and links too. Home has 9: two files, two
    // folders and five links, the dangling and looping ones included. The folder has 3: sub, a and
    // .hidden.
    const Case cases[] = {
        {"", false, false, 0, 0},
        {"~", true, true, -1, 9},
        {"~/file.txt", true, false, 5, 0},
        {"~/folder", true, true, -1, 3},
        {"~/folder/", true, true, -1, 3},
        {"~/emptyFolder", true, true, -1, 0},
        {"~/linkToFile", true, false, 5, 0},
        {"~/linkToFolder", true, true, -1, 3},
        {"~/folder/../file.txt", true, false, 5, 0},
        {"~/dangling", false, false, 0, 0},
        {"~/loopA", false, false, 0, 0},
        {"~/missing", false, false, 0, 0},
        {"~qb-no-such-user-here/file.txt", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(status_.fileExists(c.path), c.exists);
        EXPECT_EQ(status_.folderExists(c.path), c.folder);
        if (c.size >= 0) {
            EXPECT_EQ(status_.fileSize(c.path), c.size);
        }
        EXPECT_EQ(status_.fileCountInFolder(c.path), c.count);
        // A symbolic link does not count as an alias, whether it resolves or not.
        EXPECT_FALSE(status_.isFileAlias(c.path));
    }
    EXPECT_TRUE(status_.fileExists((home_ / "file.txt").string()));
}

TEST_F(FileStatusTest, UnreadableFolderCountsNothing)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
    // Existence needs only access to the parent folder, while counting must read the folder
    // itself, so the first still answers yes and the second falls to 0.
    fs::permissions(home_ / "folder", fs::perms::none);
    EXPECT_TRUE(status_.folderExists("~/folder"));
    EXPECT_EQ(status_.fileCountInFolder("~/folder"), 0);
    // The checks above are EXPECTs, which go on after a failure, so the permissions come back and
    // the tree can be removed.
    fs::permissions(home_ / "folder", fs::perms::owner_all);
}

TEST_F(FileStatusTest, UrlsAnswerForTheirPath)
{
    const std::string home = home_.string();
    struct Case {
        std::string url;
        bool exists;
    };
    // The scheme matches in any case, and the host may be left out, empty or localhost. Escapes
    // are decoded, query and fragment dropped; a cut-off or non-hex escape or an encoded zero byte
    // makes the answer no.
    const Case cases[] = {
        {"file://" + home + "/file.txt", true},
        {"FILE://localhost" + home + "/file.txt", true},
        {"file:" + home + "/folder", true},
        {"file://" + home + "/with%20space", true},
        {"file://" + home + "/file.txt?query#fragment", true},
        {"file://" + home + "/missing", false},
        {"file://" + home + "/dangling", false},
        {"file://otherhost" + home + "/file.txt", false},
        {"http://localhost" + home + "/file.txt", false},
        {"file://", false},
        {"file:///bad%2", false},
        {"file:///bad%zz", false},
        {"file://" + home + "/file.txt%00", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(status_.urlPathExists(c.url), c.exists);
        EXPECT_FALSE(status_.isURLAlias(c.url));
    }
}

// Paths that a URL must escape come back whole; what has no URL gives none.
TEST(FileURL, RoundTripsEveryByteOfAPath)
{
    for (const std::string& path : {std::string("/plain/file.MP4"), std::string("/with space/100%/a?b#c"),
                                   std::string("/caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.jpg"),
                                   std::string("/ctrl\x01\x7f/x"), std::string("/")}) {
        SCOPED_TRACE(path);
        const auto url = qb::ZV_FileStatus::fileURLOfPath(path);
        ASSERT_TRUE(url);
        // The percent sign is not in this list because the escapes themselves contain it; the
        // round trip of 100% below covers it.
        EXPECT_EQ(url->find_first_of(" ?#\x01\x7f"), std::string::npos) << *url;
        EXPECT_EQ(qb::ZV_FileStatus::pathOfFileURL(*url), path);
    }
    EXPECT_EQ(qb::ZV_FileStatus::fileURLOfPath("/with space"), "file:///with%20space");
    // The explicit length 9 keeps the zero byte and what follows it; without it the string would
    // end at /nul, an ordinary absolute path.
    for (const std::string& bad : {std::string(), std::string("relative/file"), std::string("/nul\0byte", 9)})
        EXPECT_FALSE(qb::ZV_FileStatus::fileURLOfPath(bad));
}

TEST_F(FileStatusTest, ResolvesLinksAndRefusesBadOnes)
{
    const std::string home = home_.string();
    struct Case {
        std::string path;
        std::string resolved;  // empty: an error
        int error;
    };
    // Names that do not exist are no error in themselves: new/name is kept behind the resolved
    // folder, and missing/.. cancels out. A link whose target is gone still fails, and so does a
    // name below a regular file.
    const Case cases[] = {
        {"~/file.txt", home + "/file.txt", 0},
        {"~/linkToFile", home + "/file.txt", 0},
        {"~/linkToFolder/a", home + "/folder/a", 0},
        {"~/linkToFolder/../file.txt", home + "/file.txt", 0},
        {"~/linkToFolder/new/name", home + "/folder/new/name", 0},
        {"~/missing/../file.txt", home + "/file.txt", 0},
        {"~/dangling", "", ENOENT},
        {"~/dangling/below", "", ENOENT},
        {"~/loopA", "", ELOOP},
        {"~/file.txt/below", "", ENOTDIR},
        {"", "", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::error_code ec;
        const auto resolved = status_.resolveFilePath(c.path, ec);
        if (c.resolved.empty()) {
            EXPECT_FALSE(resolved);
            EXPECT_EQ(ec.value(), c.error) << ec.message();
        } else {
            EXPECT_EQ(resolved.value_or("<none>"), c.resolved);
            EXPECT_FALSE(ec);
        }
    }
    std::error_code ec;
    EXPECT_EQ(status_.resolveURLPath("file://" + home + "/linkToFile", ec).value_or(""), home + "/file.txt");
    EXPECT_FALSE(status_.resolveURLPath("http://example/x", ec));
    EXPECT_TRUE(ec);

    // A relative path is taken from the working folder.
    const fs::path cwd = fs::current_path();
    // The working folder belongs to the whole process, so it is put back below for the tests that
    // follow.
    fs::current_path(home_ / "folder");
    EXPECT_EQ(status_.resolveFilePath("../linkToFile", ec).value_or(""), home + "/file.txt");
    fs::current_path(cwd);
}
