#include "libs/common/FileUtil.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace fs = std::filesystem;
using qb::test::TempDir;

namespace {


std::span<const std::uint8_t> bytes(std::string_view s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

TEST(FileUtil, AtomicWriteReplacesAndKeepsMode)
{
    TempDir dir{"qbfileutil"};
    const fs::path file = dir.path / "a.bin";
    std::error_code ec;
    ASSERT_TRUE(qb::writeFileAtomically(file, bytes("first"), ec)) << ec.message();
    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(qb::writeFileAtomically(file, bytes("second!"), ec)) << ec.message();
    auto back = qb::readWholeFile(file, ec);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), "second!");
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(FileUtil, FailuresAreReportedAndLeaveNothing)
{
    TempDir dir{"qbfileutil"};
    std::error_code ec;
    EXPECT_FALSE(qb::writeFileAtomically(dir.path / "missing" / "a", bytes("x"), ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(qb::readWholeFile(dir.path / "nope", ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(qb::readWholeFile(dir.path, ec));
    {
        std::ofstream(dir.path / "big") << std::string(100, 'x');
    }
    EXPECT_FALSE(qb::readWholeFile(dir.path / "big", ec, 99));
    EXPECT_EQ(ec, std::errc::file_too_large);
    EXPECT_TRUE(qb::readWholeFile(dir.path / "big", ec, 100));
}
