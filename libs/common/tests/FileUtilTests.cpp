/*
 * Drives the whole-file reader, the regular-file opener and the atomic writer against real files
 * in a temporary folder that each test makes for itself. After a write the tests look at the bytes
 * under the target's name and at the names in the folder, where a temporary left behind shows as
 * an extra entry. Two tests stop a write halfway in a forked child, one through ptrace at a chosen
 * system call and one through a file size limit, so the parent can examine what the dead writer
 * left. The parent then writes again, which must succeed and clear the leftover.
 */
#include "libs/common/FileUtil.h"
#include "libs/common/testing/HangBreaker.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <vector>

namespace fs = std::filesystem;
using qb::test::TempDir;

namespace {

std::span<const std::uint8_t> bytes(std::string_view s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A failed read comes back as its message in angle brackets, so a comparison fails showing the
// reason instead of dereferencing an empty result.
std::string contents(const fs::path& file)
{
    std::error_code ec;
    const auto data = qb::readWholeFile(file, ec);
    return data ? std::string(data->begin(), data->end()) : "<" + ec.message() + ">";
}

std::set<std::string> names(const fs::path& dir)
{
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
        out.insert(entry.path().filename().string());
    return out;
}

// Where a write is stopped: at the entry to the `nth` call of one of `calls`.
struct KillPoint {
    const char* what;
    std::vector<long> calls;
    // Counts from 1, over all of `calls` together: with three rename variants listed, 1 means the
    // first of whichever is used.
    int nth;
    bool renamed;  // the new file is in place by then
};

// The exit status of a child that cannot be traced.
constexpr int kNoTracing = 77;

// Writes `bytes` to `file` in a child traced through its system calls, killed at `point`;
// the child's wait status.
int writeKilledAt(const fs::path& file, const std::string& bytes, const KillPoint& point)
{
    // The child stops itself before it writes, so that the parent can set the trace options first.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(kNoTracing);
        ::raise(SIGSTOP);
        std::error_code ec;
        ::_exit(qb::writeFileAtomically(file, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, ec)
                    ? 0
                    : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSTOPPED(status))
        return status;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int seen = 0, signal = 0;
    // Each PTRACE_SYSCALL lets the child run to its next entry to or exit from a system call, or
    // to a signal. The loop ends when the child is gone, by itself or killed at the point.
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, signal);
        ::waitpid(child, &status, 0);
        if (!WIFSTOPPED(status))
            return status;
        signal = 0;
        // PTRACE_O_TRACESYSGOOD adds 0x80 to the SIGTRAP of a system call stop, which tells it
        // from a real signal. A real signal is handed on with the next PTRACE_SYSCALL; without
        // that the child would lose it.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        // The exit from a call stops the child too, so counting entries alone keeps `nth` from
        // counting a call twice. At the entry the call has not run yet, which is why a kill at the
        // rename must leave the old bytes.
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        for (long call : point.calls)
            if (info.entry.nr == static_cast<std::uint64_t>(call) && ++seen == point.nth) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return status;
            }
    }
}

}  // namespace

TEST(FileUtil, AtomicWriteReplacesAndKeepsMode)
{
    TempDir dir{"qbfileutil"};
    const fs::path file = dir.path / "a.bin";
    std::error_code ec;
    ASSERT_TRUE(qb::writeFileAtomically(file, bytes("first"), ec)) << ec.message();
    ::chmod(file.c_str(), 0600);
    // The mode was narrowed to 0600 between the writes, so the check below shows that this write
    // took over the mode of the file it replaced.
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
    // The limit is inclusive: the 100 bytes are refused at 99 and read at 100.
    EXPECT_FALSE(qb::readWholeFile(dir.path / "big", ec, 99));
    EXPECT_EQ(ec, std::errc::file_too_large);
    EXPECT_TRUE(qb::readWholeFile(dir.path / "big", ec, 100));
}

// Names on a card that are not files: a FIFO without a writer must not hang the open, and
// neither it nor a device is read. An alarm breaks a blocking open so that a fault fails here
// instead of hanging the test.
TEST(FileUtil, OnlyRegularFilesAreOpened)
{
    TempDir dir{"qbfileutil"};
    const fs::path fifo = dir.path / "CLIP.XML";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::error_code ec;
    struct Case {
        fs::path path;
        std::error_code expected;
    };
    const Case cases[] = {
        {fifo, qb::FileError::notRegular},
        {"/dev/null", qb::FileError::notRegular},
        {dir.path, std::make_error_code(std::errc::is_a_directory)},
    };
    for (const Case& c : cases) {
        {
            qb::test::HangBreaker breaker;
            EXPECT_FALSE(qb::readWholeFile(c.path, ec)) << c.path;
        }
        // Compared here because the next two calls use the same `ec`.
        EXPECT_EQ(ec, c.expected) << c.path << ": " << ec.message();
        EXPECT_FALSE(qb::isReadableRegularFile(c.path, ec)) << c.path;
        EXPECT_EQ(qb::openRegularFile(c.path, ec), -1) << c.path;
    }

    // A regular file opens blocking, as readers expect.
    std::ofstream(dir.path / "a") << "abc";
    const int fd = qb::openRegularFile(dir.path / "a", ec, 3);
    ASSERT_GE(fd, 0) << ec.message();
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
    EXPECT_EQ(qb::openRegularFile(dir.path / "a", ec, 2), -1);
    EXPECT_EQ(ec, std::errc::file_too_large);
}

TEST(FileUtil, AKilledWriteLeavesAWholeFileAndTheNextWriteNoTemporary)
{
    const std::vector<long> renames = {
#ifdef SYS_rename
        SYS_rename,
#endif
        SYS_renameat, SYS_renameat2};
    // The two fsync rows differ by count: the first fsync is the temporary's, before the rename,
    // and the second is the folder's, after it.
    const KillPoint points[] = {
        {"temporary made", {SYS_fchmod}, 1, false},
        {"bytes written, not synced", {SYS_fsync}, 1, false},
        {"synced, not renamed", renames, 1, false},
        {"renamed, folder not synced", {SYS_fsync}, 2, true},
    };
    const std::string before(100000, 'o'), after(300000, 'n');
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.what);
        TempDir dir{"qbfileutil"};
        const fs::path file = dir.path / "settings.plist";
        std::error_code ec;
        ASSERT_TRUE(qb::writeFileAtomically(file, bytes(before), ec)) << ec.message();
        const int status = writeKilledAt(file, after, point);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kNoTracing)
            GTEST_SKIP() << "system calls cannot be traced here";
        // A child that exits normally got past the point without meeting it, and the checks below
        // would say nothing about a stopped write.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the write was not stopped there";
        EXPECT_TRUE(contents(file) == (point.renamed ? after : before));
        EXPECT_EQ(names(dir.path).size(), point.renamed ? 1u : 2u);

        // The kernel dropped the dead child's lock, so this write can tell that the temporary is
        // abandoned.
        ASSERT_TRUE(qb::writeFileAtomically(file, bytes("third"), ec)) << ec.message();
        EXPECT_EQ(contents(file), "third");
        EXPECT_EQ(names(dir.path), std::set<std::string>{"settings.plist"});
    }
}

TEST(FileUtil, AWriteStoppedByTheFileSizeLimitLeavesTheOldFile)
{
    TempDir dir{"qbfileutil"};
    const fs::path file = dir.path / "project.qbp";
    std::error_code ec;
    ASSERT_TRUE(qb::writeFileAtomically(file, bytes("old"), ec)) << ec.message();
    const pid_t child = ::fork();
    if (child == 0) {
        // Limits hold per process, so the parent keeps writing freely. Of the 1048576 bytes 8192
        // fit; the write after them raises SIGXFSZ, whose default action ends the child, and the
        // core limit of 0 suppresses the dump.
        const rlimit size{8192, 8192}, core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        ::setrlimit(RLIMIT_FSIZE, &size);
        const std::string big(1 << 20, 'b');
        std::error_code childError;
        ::_exit(qb::writeFileAtomically(file, bytes(big), childError) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    EXPECT_EQ(contents(file), "old");
    EXPECT_EQ(names(dir.path).size(), 2u);  // the cut temporary
    ASSERT_TRUE(qb::writeFileAtomically(file, bytes("new"), ec)) << ec.message();
    EXPECT_EQ(contents(file), "new");
    EXPECT_EQ(names(dir.path), std::set<std::string>{"project.qbp"});
}

TEST(FileUtil, OnlyStaleTemporariesOfTheTargetAreRemoved)
{
    TempDir dir{"qbfileutil"};
    const auto make = [&](const std::string& name) { std::ofstream(dir.path / name) << "x"; };
    // Near misses: five or seven letters after the dash, a dash among the six, another target, a
    // longer name with the same end, capitals, another marker. Live00, Dir000 and Link00 fit the
    // pattern and stay for what they are: locked, a folder, a link.
    const std::set<std::string> kept = {
        "a.bin.backup",         "a.bin.qbsave-Ab12C",   "a.bin.qbsave-Ab12Cde", "a.bin.qbsave-Ab-2Cd",
        "b.bin.qbsave-Ab12Cd",  "xa.bin.qbsave-Ab12Cd", "a.bin.QBSAVE-Ab12Cd",  "a.bin.qbsave-Live00",
        "a.bin.qbsave-Dir000",  "a.bin.qbsave-Link00",  "a.bin.XYZ123"};
    for (const std::string& name : kept)
        if (name != "a.bin.qbsave-Dir000" && name != "a.bin.qbsave-Link00")
            make(name);
    fs::create_directory(dir.path / "a.bin.qbsave-Dir000");
    fs::create_symlink("b.bin.qbsave-Ab12Cd", dir.path / "a.bin.qbsave-Link00");
    make("a.bin.qbsave-Ab12Cd");
    make("a.bin.qbsave-000000");
    // A temporary whose write is still running holds its lock.
    const int live = ::open((dir.path / "a.bin.qbsave-Live00").c_str(), O_RDONLY | O_CLOEXEC);
    // A flock lock belongs to the open file description, so it holds against the writer's own open
    // of this file even within one process.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    std::error_code ec;
    ASSERT_TRUE(qb::writeFileAtomically(dir.path / "a.bin", bytes("new"), ec)) << ec.message();
    ::close(live);
    std::set<std::string> expected = kept;
    expected.insert("a.bin");
    EXPECT_EQ(names(dir.path), expected);
    EXPECT_EQ(contents(dir.path / "b.bin.qbsave-Ab12Cd"), "x");
}
