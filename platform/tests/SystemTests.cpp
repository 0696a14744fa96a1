/*
 * Checks the small system helpers against inputs the tests control: a made-up CPU topology tree,
 * environment variables, a back-dated file and semaphores with known counts. The Xdg tests change
 * the environment of the whole process, so each one sets or clears the variables it depends on
 * before it asks for a folder.
 */
#include "platform/ProcessorInfo.h"
#include "platform/Semaphore.h"
#include "platform/Uuid.h"
#include "platform/FileTimes.h"
#include "platform/Xdg.h"

#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace qb::platform;
using namespace std::chrono_literals;
using qb::test::TempDir;

namespace {


// Lays out one CPU the way Linux sysfs does: cpuN/topology with the package and core ids in two
// small files.
void addCpu(const fs::path& root, int cpu, int package, int core)
{
    const fs::path topo = root / ("cpu" + std::to_string(cpu)) / "topology";
    fs::create_directories(topo);
    std::ofstream(topo / "physical_package_id") << package << "\n";
    std::ofstream(topo / "core_id") << core << "\n";
}

}  // namespace

TEST(Uuid, RandomVersion4AndTextForms)
{
    std::set<UuidBytes> seen;
    for (int i = 0; i < 100; ++i) {
        const UuidBytes u = randomUuid();
        // The high four bits of byte 6 hold the UUID version.
        EXPECT_EQ(u[6] >> 4, 4);
        // The top two bits of byte 8 must be binary 10, so the byte lies between 0x80 and 0xBF.
        EXPECT_EQ(u[8] & 0xC0, 0x80);
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 100u);
    const UuidBytes fixed{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                          0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(uuidString(fixed), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(hexString(fixed.data(), 3), "001122");
}

TEST(ProcessorInfo, CountsPhysicalCoresOnce)
{
    TempDir dir{"qbsys"};
    // Two packages of two cores with two threads each, plus entries that are not CPUs.
    int cpu = 0;
    // Core ids repeat in both packages, so a core is identified by package and core together: 8
    // CPUs give 4 pairs, while core ids alone would give 2.
    for (int package = 0; package < 2; ++package)
        for (int thread = 0; thread < 2; ++thread)
            for (int core = 0; core < 2; ++core) addCpu(dir.path, cpu++, package, core);
    // These names begin with "cpu" but have no number after it, and must not be counted.
    fs::create_directories(dir.path / "cpufreq");
    fs::create_directories(dir.path / "cpuidle");
    EXPECT_EQ(physicalProcessorCount(dir.path), 4u);

    // No topology at all: the online count, never 0.
    EXPECT_GE(physicalProcessorCount(dir.path / "missing"), 1u);
    EXPECT_GE(physicalProcessorCount(), 1u);
    EXPECT_GT(residentMemoryBytes(), 0u);
    EXPECT_GE(virtualMemoryBytes(), residentMemoryBytes());
}

TEST(Xdg, FoldersFollowTheEnvironment)
{
    ::setenv("XDG_DATA_HOME", "/tmp/qb-data", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_DIRS", "/a:relative:/b", 1);
    EXPECT_EQ(xdgDataHome(), fs::path("/tmp/qb-data"));
    // A relative XDG_CONFIG_HOME is ignored, which leaves .config under HOME.
    EXPECT_EQ(xdgConfigHome(), fs::path("/home/someone/.config"));
    // The relative entry is dropped and the others keep their order.
    EXPECT_EQ(xdgDataDirs(), (std::vector<fs::path>{"/a", "/b"}));
}

TEST(Xdg, DesktopFromEnvironmentThenUserDirsThenHome)
{
    TempDir dir;
    ::setenv("HOME", dir.path.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path / "cfg").c_str(), 1);
    ::unsetenv("XDG_DESKTOP_DIR");
    // With neither the variable nor a user-dirs.dirs file, the answer is Desktop under HOME.
    EXPECT_EQ(xdgDesktopDir(), dir.path / "Desktop");

    fs::create_directories(dir.path / "cfg");
    std::ofstream(dir.path / "cfg" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    // The file is found through XDG_CONFIG_HOME, and the $HOME inside it is expanded.
    EXPECT_EQ(xdgDesktopDir(), dir.path / "Schreibtisch");

    ::setenv("XDG_DESKTOP_DIR", "/srv/desk", 1);
    // The variable wins although the file is still there.
    EXPECT_EQ(xdgDesktopDir(), fs::path("/srv/desk"));
    ::unsetenv("XDG_DESKTOP_DIR");
}

TEST(FileTimes, CreationIsTheEarlierOfBirthAndModification)
{
    TempDir dir;
    const fs::path file = dir.path / "clip.mov";
    std::ofstream(file) << "x";
    // Back-date the contents, as a copy that keeps its recorded time does.
    const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    // utimensat sets access and modification times but not the birth time, which stays at the
    // present, so the modification time is the earlier of the two.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const auto created = fileCreationTime(file);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->tv_sec, 1'000'000'000);
    EXPECT_FALSE(fileCreationTime(dir.path / "missing"));
}

TEST(Semaphore, UnnamedCountsAndTimesOut)
{
    std::error_code ec;
    auto s = Semaphore::createUnnamed(1, ec);
    ASSERT_TRUE(s) << ec.message();
    EXPECT_TRUE(s->tryWait());
    EXPECT_FALSE(s->tryWait());
    EXPECT_FALSE(s->waitFor(10ms));
    s->signal();
    s->signal();
    // The count was 0 and two signals made it 2: this call takes one without waiting and the next
    // takes the other.
    EXPECT_TRUE(s->waitFor(0ms));
    EXPECT_TRUE(s->tryWait());
}

TEST(Semaphore, NamedWakesAnotherThreadAndLeavesNoName)
{
    const UuidBytes name = randomUuid();
    std::error_code ec;
    // Starts at 0, so the waiter blocks until it is signalled.
    auto s = Semaphore::createNamed(name, 0, ec);
    ASSERT_TRUE(s) << ec.message();
    // Unlinked at once: nothing is left in the shared-memory folder.
    EXPECT_FALSE(fs::exists("/dev/shm/sem." + hexString(name.data(), name.size())));

    std::atomic<int> woken{0};
    std::thread waiter([&] {
        for (int i = 0; i < 3; ++i) {
            s->wait();
            ++woken;
        }
    });
    // One signal for each wait: with fewer, join would never return. Signals sent before the
    // waiter reaches wait are counted, not lost.
    for (int i = 0; i < 3; ++i) s->signal();
    waiter.join();
    EXPECT_EQ(woken.load(), 3);
}
