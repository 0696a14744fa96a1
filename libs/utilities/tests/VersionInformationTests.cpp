/*
 * Checks how the system version is read from an os-release file and split into major, minor and
 * bug-fix numbers. Two tests write small files and pass their paths as a list to try in order; the
 * last lets the class pick the system's own file and compares the result with what a shell reads.
 */
#include "libs/utilities/ZV_Mac_OSX_Version_Information.h"

#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;
using qb::ZV_Mac_OSX_Version_Information;

TEST(VersionInformation, ReadsVersionIdOfOsRelease)
{
    struct Case {
        const char* text;
        std::optional<std::string> full;
        std::optional<int> major, minor, bugFix;
    };
    const std::optional<int> none;
    // Numbers exist only when the text has a dot: 12 gives none, while 12.x gives 12 and 0, since
    // a part that is no number counts as 0. A part beyond the int range is missing by itself:
    // 2147483647 still fits, 2147483648 does not. The last VERSION_ID wins.
    const Case cases[] = {
        {"NAME=\"Debian\"\nVERSION_ID=\"10.8.2\"\n", "10.8.2", 10, 8, 2},
        {"VERSION_ID='10.9'\n", "10.9", 10, 9, none},
        {"VERSION_ID=\"12\"\n", "12", none, none, none},
        {"VERSION_ID=10.7.5.1\r\n", "10.7.5.1", 10, 7, 5},
        {"VERSION_ID=\"12.x\"\n", "12.x", 12, 0, none},
        {"VERSION_ID=\"99999999999.1.2147483648\"\n", "99999999999.1.2147483648", none, 1, none},
        {"VERSION_ID=\"2147483647.0\"\n", "2147483647.0", 2147483647, 0, none},
        {"VERSION_ID=\"22.04\"\nVERSION_ID=\"24.10\"\n", "24.10", 24, 10, none},
        {"VERSION_ID=\"a\\\"b.3\"\n", "a\"b.3", 0, 3, none},
        {"NAME=Debian\n", std::nullopt, none, none, none},
        {"VERSION_ID=\"\"\n", std::nullopt, none, none, none},
        {"", std::nullopt, none, none, none},
    };
    qb::test::TempDir dir("osrelease");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(dir.path / "os-release", std::ios::trunc) << c.text;
        const ZV_Mac_OSX_Version_Information info({dir.path / "os-release"});
        EXPECT_EQ(info.fullVersion(), c.full);
        EXPECT_EQ(info.majorNumber(), c.major);
        EXPECT_EQ(info.minorNumber(), c.minor);
        EXPECT_EQ(info.bugFixNumber(), c.bugFix);
    }
}

TEST(VersionInformation, FallsBackOnlyWhenTheFirstFileCannotBeRead)
{
    qb::test::TempDir dir("osrelease");
    std::ofstream(dir.path / "second") << "VERSION_ID=\"10.8.2\"\n";
    std::ofstream(dir.path / "noversion") << "NAME=x\n";
    fs::create_directory(dir.path / "folder");
    // Opening a pipe that has no writer normally blocks, so this entry also checks that the reader
    // does not hang.
    ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
    // A file this large counts as unreadable: its 1.2 is not reported and the second file answers.
    std::ofstream(dir.path / "huge") << std::string(100000, '#') << "\nVERSION_ID=1.2\n";

    EXPECT_EQ(ZV_Mac_OSX_Version_Information({dir.path / "missing", dir.path / "second"}).fullVersion(), "10.8.2");
    EXPECT_EQ(ZV_Mac_OSX_Version_Information({dir.path / "folder", dir.path / "second"}).fullVersion(), "10.8.2");
    EXPECT_EQ(ZV_Mac_OSX_Version_Information({dir.path / "fifo", dir.path / "second"}).fullVersion(), "10.8.2");
    EXPECT_EQ(ZV_Mac_OSX_Version_Information({dir.path / "huge", dir.path / "second"}).fullVersion(), "10.8.2");
    // A file that can be read settles the answer even without a version; the second one's 10.8.2
    // is not used.
    EXPECT_FALSE(ZV_Mac_OSX_Version_Information({dir.path / "noversion", dir.path / "second"}).fullVersion());
    const ZV_Mac_OSX_Version_Information nothing({dir.path / "missing"});
    EXPECT_FALSE(nothing.fullVersion());
    EXPECT_FALSE(nothing.majorNumber());

}

TEST(VersionInformation, AgreesWithTheShellOnThisMachine)
{
    // os-release is meant to be sourced by a shell: the shell is the judge of its values.
    FILE* pipe = ::popen("sh -c '. /etc/os-release 2>/dev/null || . /usr/lib/os-release; printf %s \"$VERSION_ID\"'", "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    ::pclose(pipe);
    const std::string expected(buffer, n);
    const ZV_Mac_OSX_Version_Information system;
    // The shell prints nothing for an unset VERSION_ID, so a missing version is compared as empty
    // text.
    EXPECT_EQ(system.fullVersion().value_or(""), expected);
}
