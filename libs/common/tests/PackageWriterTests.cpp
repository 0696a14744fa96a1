/*
 * Saves small packages, which are folders of files, through the atomic package writer and compares
 * the folder afterwards with a map of names and bytes. Several tests run twice, once letting the
 * writer exchange two names in one step and once refusing that, so that it moves the old package
 * aside first. To see what an interrupted save leaves, a forked child is killed from the writer's
 * hook or held back by a file size limit; the parent then calls restoreInterruptedPackage, as a
 * reader would, before it looks. Each child sets its hook and kill point after the fork, which
 * leaves the parent's unchanged.
 */
#include "libs/common/FileUtil.h"
#include "libs/common/PackageWriter.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;
using qb::PackageWritePoint;
using qb::test::TempDir;

namespace {

// A package as a reader sees it: each relative name, folders as "/".
using Tree = std::map<std::string, std::string>;

// A root that does not exist gives an empty tree, which is what a failed first save must leave. A
// file holding just "/" would read like a folder, so the trees used here contain none.
Tree readTree(const fs::path& root)
{
    Tree out;
    if (!fs::exists(root)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // fs::relative resolves links, so an entry "link" that leads to notes.txt lands under the
        // key "notes.txt", and the link's own name does not appear in the tree.
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            out[name] = "/";
            continue;
        }
        std::error_code ec;
        const auto data = qb::readWholeFile(entry.path(), ec);
        out[name] = data ? std::string(data->begin(), data->end()) : "<" + ec.message() + ">";
    }
    return out;
}

std::set<std::string> names(const fs::path& dir)
{
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename().string());
    return out;
}

// Writes `tree` as `fill` would: plain files through descriptors, so that a file size limit
// shows as a failed write rather than a silently short stream.
bool writeTree(const fs::path& folder, const Tree& tree, std::string& error)
{
    // The map's order puts a folder before what it contains ("Sidecars" before "Sidecars/a.bin"),
    // so the parent exists by the time a file in it is opened.
    for (const auto& [name, bytes] : tree) {
        if (bytes == "/") {
            fs::create_directories(folder / name);
            continue;
        }
        // O_EXCL turns a name that already exists into an error, so the folder must not hold any
        // of the tree's files beforehand.
        const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        std::error_code ec;
        const bool ok = fd >= 0 && qb::writeAll(fd, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, ec);
        if (fd >= 0) ::close(fd);
        if (!ok) {
            error = "cannot write " + name + ": " + (fd < 0 ? std::string(std::strerror(errno)) : ec.message());
            return false;
        }
    }
    return true;
}

// Gives the writer no owned entries and no check before the swap; the tests that need those call
// writePackageAtomically themselves.
bool save(const fs::path& target, const Tree& tree, std::string* error = nullptr)
{
    return qb::writePackageAtomically(
        target, [&](const fs::path& folder, std::string& e) { return writeTree(folder, tree, e); }, error);
}

// The sizes matter below: the 70000 bytes of Sidecars/a.bin decide which file size limits let kNew
// through, and its four entries set the number of syncs expected. main.json and thumb.jpg are in
// both trees with different bytes, so a mixture of the two packages matches neither.
const Tree kOld = {{"main.json", R"({"fileversion":1,"old":true})"}, {"thumb.jpg", std::string(3000, 'o')}};
const Tree kNew = {{"main.json", R"({"fileversion":1,"new":true})"},
                   {"Sidecars", "/"},
                   {"Sidecars/a.bin", std::string(70000, 'n')},
                   {"thumb.jpg", std::string(5000, 'n')}};

// The destructor also runs when an ASSERT leaves the test early, so a hook does not reach the next
// test in the same process.
struct HookReset {
    ~HookReset() { qb::setPackageWriteHookForTesting(nullptr); }
};

int gSynced = 0;

}  // namespace

TEST(PackageWriter, MakesAndReplacesAPackageLeavingNothingBeside)
{
    for (const bool refuseExchange : {false, true}) {
        SCOPED_TRACE(refuseExchange ? "names cannot be exchanged" : "renameat2");
        HookReset reset;
        qb::setPackageWriteHookForTesting(
            [](PackageWritePoint p) {
                if (p == PackageWritePoint::fileSynced) ++gSynced;
            },
            refuseExchange);
        TempDir dir{"qbpackage"};
        const fs::path target = dir.path / "Trip.qbproj";
        std::string error;
        ASSERT_TRUE(save(target, kOld, &error)) << error;
        EXPECT_EQ(readTree(target), kOld);
        ::chmod(target.c_str(), 0750);

        // The first save was counted too; from here the count covers the replacement alone.
        gSynced = 0;
        ASSERT_TRUE(save(target, kNew, &error)) << error;
        EXPECT_EQ(readTree(target), kNew);
        // kNew has three files and one folder, so 4 + 1 = 5 syncs are expected.
        EXPECT_EQ(gSynced, static_cast<int>(kNew.size()) + 1) << "every file and folder, and the package itself";
        // The mode set on the old package has to pass to the new folder that takes its place.
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0750));
        EXPECT_EQ(names(dir.path), std::set<std::string>{"Trip.qbproj"});
    }
}

TEST(PackageWriter, AFailedFillLeavesTheOldPackageAndNoTemporary)
{
    TempDir dir{"qbpackage"};
    const fs::path target = dir.path / "Trip.qbproj";
    ASSERT_TRUE(save(target, kOld));
    // Two ways to fail: the first fills the folder completely and then reports an error, the
    // second throws. Both must come out as a false return with exactly the given text, so the
    // exception may not escape the writer.
    const std::function<bool(const fs::path&, std::string&)> fills[] = {
        [](const fs::path& folder, std::string& e) {
            std::string ignored;
            writeTree(folder, kNew, ignored);
            e = "the storyboard cannot be serialized";
            return false;
        },
        [](const fs::path&, std::string&) -> bool { throw std::runtime_error("the storyboard cannot be serialized"); },
    };
    for (const auto& fill : fills) {
        std::string error;
        EXPECT_FALSE(qb::writePackageAtomically(target, fill, &error));
        EXPECT_EQ(error, "the storyboard cannot be serialized");
        EXPECT_EQ(readTree(target), kOld);
        EXPECT_EQ(names(dir.path), std::set<std::string>{"Trip.qbproj"});
    }
    std::string error;
    EXPECT_FALSE(save(dir.path / "missing" / "Trip.qbproj", kNew, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// Under a file size limit the largest file of the new package cannot be written: the save
// fails and the old package stays, or, with room for every file, the new one is whole.
TEST(PackageWriter, AFileSizeLimitLeavesTheWholeOldOrTheWholeNewPackage)
{
    // The values straddle the sizes in kNew: 4096 lets main.json through but not the 5000 bytes of
    // thumb.jpg, 69999 is one byte short of Sidecars/a.bin, and 70000 just fits it.
    const rlim_t limits[] = {0, 1, 4096, 69999, 70000, 1 << 20};
    for (const rlim_t limit : limits) {
        for (const bool fresh : {false, true}) {
            SCOPED_TRACE(std::to_string(limit) + (fresh ? " bytes, new package" : " bytes, over an old one"));
            TempDir dir{"qbpackage"};
            const fs::path target = dir.path / "Trip.qbproj";
            if (!fresh) {
                ASSERT_TRUE(save(target, kOld));
            }
            // The limit goes into a child because an unprivileged process cannot raise a lowered
            // hard limit again, and the parent has more packages to write. With SIGXFSZ ignored
            // the oversized write returns EFBIG, so the writer's own failure path runs instead of
            // the process dying.
            const pid_t child = ::fork();
            if (child == 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit size{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &size);
                ::_exit(save(target, kNew) ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            const bool saved = WEXITSTATUS(status) == 0;
            EXPECT_EQ(saved, limit >= 70000);
            qb::restoreInterruptedPackage(target);
            // A failed save of a new package leaves no target, which reads as an empty tree; over
            // an old one it leaves kOld.
            EXPECT_EQ(readTree(target), saved ? kNew : fresh ? Tree{} : kOld);
            EXPECT_EQ(names(dir.path), saved || !fresh ? std::set<std::string>{"Trip.qbproj"} : std::set<std::string>{});
        }
    }
}

namespace {

PackageWritePoint gKillAt;
int gKillNth = 0;

// Counts down the reports of gKillAt and dies at the last: with gKillNth 3 the first two pass and
// the third raises SIGKILL. That signal cannot be caught, so no destructor or cleanup of the
// writer runs.
void killAtPoint(PackageWritePoint point)
{
    if (point == gKillAt && --gKillNth == 0) ::raise(SIGKILL);
}

}  // namespace

// A writer killed anywhere leaves, once readers have restored what it set aside, the whole
// old package or the whole new one, and no copy beside it.
TEST(PackageWriter, AWriterKilledAtAnyPointLeavesTheWholeOldOrTheWholeNewPackage)
{
    struct Point {
        const char* what;
        PackageWritePoint point;
        int nth;
        // Marks a point that is reached when names cannot be exchanged. An exchange has no moment
        // with the old package set aside, so there the child would finish without being killed.
        bool fallbackOnly;
        // Says on which side of the swap the kill falls, and so which of the two packages a reader
        // must find.
        bool newInPlace;
    };
    const Point points[] = {
        {"after the first file", PackageWritePoint::fileSynced, 1, false, false},
        {"after the third file", PackageWritePoint::fileSynced, 3, false, false},
        {"before the swap", PackageWritePoint::beforeSwap, 1, false, false},
        {"with the old one aside", PackageWritePoint::oldMovedAside, 1, true, false},
        {"swapped, folder not synced", PackageWritePoint::swapped, 1, false, true},
        {"before removing the old one", PackageWritePoint::beforeRemovingOld, 1, false, true},
    };
    for (const bool refuseExchange : {false, true}) {
        for (const Point& p : points) {
            if (p.fallbackOnly && !refuseExchange) continue;
            SCOPED_TRACE(std::string(p.what) + (refuseExchange ? ", names cannot be exchanged" : ", renameat2"));
            TempDir dir{"qbpackage"};
            const fs::path target = dir.path / "Trip.qbproj";
            ASSERT_TRUE(save(target, kOld));
            const pid_t child = ::fork();
            if (child == 0) {
                gKillAt = p.point;
                gKillNth = p.nth;
                qb::setPackageWriteHookForTesting(killAtPoint, refuseExchange);
                ::_exit(save(target, kNew) ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer was not stopped there";

            // After a kill with the old package set aside, the target does not exist until this
            // call puts it back.
            qb::restoreInterruptedPackage(target);
            EXPECT_EQ(readTree(target), p.newInPlace ? kNew : kOld);
            // Opening is enough: no copy of the killed write is left for a later save to find.
            EXPECT_EQ(names(dir.path), std::set<std::string>{"Trip.qbproj"});

            HookReset reset;
            // The child's setting ended with the child, so the refusal is asked for again here to
            // make this save take the same way.
            qb::setPackageWriteHookForTesting(nullptr, refuseExchange);
            std::string error;
            // An ordinary save must still work after the kill and the restore: nothing the dead
            // writer left, a lock included, may stand in its way.
            ASSERT_TRUE(save(target, kOld, &error)) << error;
            EXPECT_EQ(readTree(target), kOld);
            EXPECT_EQ(names(dir.path), std::set<std::string>{"Trip.qbproj"});
        }
    }
}

// Every name the file system takes for a package can be saved and replaced, however long: two
// of the longest sharing all but their last letters keep apart, and a write stopped with the old
// one aside is put back under its own name.
TEST(PackageWriter, NamesUpToTheFileSystemsLongestAreSaved)
{
    const std::string shared(250, 'n');
    // The loop stops at 250 bytes, since another two-byte letter would make 252; with ".zqs" the
    // name has 254.
    std::string accented;
    while (accented.size() + 2 <= 251) accented += "\xc3\xa9";  // é, cut only between letters
    // A temporary spelled as a dot, the name, ".qbpkg-" and six letters is 14 bytes longer than
    // its package. The shortest name here has 242 bytes and would give 256, past the 255 that
    // common Linux file systems take, and the two that share their start have 255 themselves. So
    // none of the five leaves room for a temporary of that form.
    const std::string packages[] = {std::string(241, 'a') + ".zqs", std::string(238, 'b') + ".zqs",
                                 shared + "1.zqs", shared + "2.zqs", accented + ".zqs"};
    for (const bool refuseExchange : {false, true}) {
        SCOPED_TRACE(refuseExchange ? "names cannot be exchanged" : "renameat2");
        HookReset reset;
        qb::setPackageWriteHookForTesting(nullptr, refuseExchange);
        TempDir dir{"qbpackage"};
        std::set<std::string> saved;
        for (const std::string& name : packages) {
            SCOPED_TRACE(std::to_string(name.size()) + " bytes");
            const fs::path target = dir.path / name;
            std::string error;
            ASSERT_TRUE(save(target, kOld, &error)) << error;
            ASSERT_TRUE(save(target, kNew, &error)) << error;
            EXPECT_EQ(readTree(target), kNew);
            saved.insert(name);
            // Earlier packages stay in the folder, so this also shows that a save left its
            // neighbours in place.
            EXPECT_EQ(names(dir.path), saved);
        }
        if (!refuseExchange) continue;
        // Stopped with the old package aside: the reader of the same name puts it back, and the
        // package whose name shares its start is left alone.
        const fs::path first = dir.path / packages[2], second = dir.path / packages[3];
        // The child replaces kNew with kOld in `first` and dies while kNew is aside, so kNew is
        // what has to come back.
        const pid_t child = ::fork();
        if (child == 0) {
            gKillAt = PackageWritePoint::oldMovedAside;
            gKillNth = 1;
            qb::setPackageWriteHookForTesting(killAtPoint, true);
            ::_exit(save(first, kOld) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not stopped with the old one aside";
        // Restoring `second` must not bring back the copy set aside for `first`, although the
        // first 250 bytes of their names agree.
        qb::restoreInterruptedPackage(second);
        EXPECT_FALSE(fs::exists(first));
        EXPECT_EQ(readTree(second), kNew);
        qb::restoreInterruptedPackage(first);
        EXPECT_EQ(readTree(first), kNew);
        EXPECT_EQ(names(dir.path), saved);
    }
}

TEST(PackageWriter, OnlyUnlockedTemporariesOfThePackageAreRemoved)
{
    TempDir dir{"qbpackage"};
    // Each stays for a reason of its own: five letters instead of six, another package's name, a
    // lock, no leading dot, or no likeness at all.
    const std::set<std::string> kept = {".Trip.qbproj.qbpkg-Ab12C", ".Other.qbproj.qbpkg-Ab12Cd",
                                        ".Trip.qbproj.qbpkg-Live00", "Trip.qbproj.qbpkg-Ab12Cd", "Notes"};
    for (const std::string& name : kept) fs::create_directory(dir.path / name);
    fs::create_directory(dir.path / ".Trip.qbproj.qbpkg-Stale0");
    // With a file inside, the stale folder cannot be removed by a plain rmdir.
    std::ofstream(dir.path / ".Trip.qbproj.qbpkg-Stale0" / "main.json") << "{}";
    // A running write holds the lock on its temporary.
    const int live = ::open((dir.path / ".Trip.qbproj.qbpkg-Live00").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // flock works on a folder's descriptor too, and two opens in one process exclude each other,
    // so the save below meets this lock as it would another program's.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    ASSERT_TRUE(save(dir.path / "Trip.qbproj", kNew));
    ::close(live);
    std::set<std::string> expected = kept;
    expected.insert("Trip.qbproj");
    EXPECT_EQ(names(dir.path), expected);
}

// What the writer does not write again and does not own stays in the package: another package
// somebody saved inside it, a note, a link. Whatever stops the write, it is in the old package or
// the new one; what the writer owns (a stale main file) goes.
TEST(PackageWriter, KeepsWhatItDidNotWriteThroughAnyStop)
{
    const Tree kForeign = {{"Inner.qbproj", "/"},
                           {"Inner.qbproj/main.json", R"({"inner":true})"},
                           {"Inner.qbproj/Sidecars", "/"},
                           {"Inner.qbproj/Sidecars/b.bin", std::string(9000, 'b')},
                           {"notes.txt", "keep me"}};
    // (A link reads as what it leads to, under that name: it is looked at apart.)
    const auto withForeign = [&](Tree tree) {
        // insert keeps an entry that the tree already has; no foreign name occurs in kNew, so all
        // five are added.
        tree.insert(kForeign.begin(), kForeign.end());
        return tree;
    };
    // Names what may be dropped although it is not written again. stale.json is therefore part of
    // `before` but missing from the tree expected once the new package is in place.
    const qb::OwnedEntry owned = [](const std::string& name) { return name == "stale.json"; };
    const auto saveOwning = [&](const fs::path& target, const Tree& tree, std::string* error = nullptr) {
        return qb::writePackageAtomically(
            target, [&](const fs::path& folder, std::string& e) { return writeTree(folder, tree, e); }, error, owned);
    };
    struct Stop {
        const char* what;
        PackageWritePoint point;
        int nth;
        bool newInPlace;
    };
    // An nth of 0 stands for an undisturbed write: the child sets no hook, and the point in that
    // row has no effect.
    const Stop stops[] = {
        {"not stopped", PackageWritePoint::swapped, 0, true},
        {"after the first file", PackageWritePoint::fileSynced, 1, false},
        {"before the swap", PackageWritePoint::beforeSwap, 1, false},
        {"with the old one aside", PackageWritePoint::oldMovedAside, 1, false},
        {"swapped", PackageWritePoint::swapped, 1, true},
        {"before removing the old one", PackageWritePoint::beforeRemovingOld, 1, true},
    };
    for (const bool refuseExchange : {false, true}) {
        for (const Stop& s : stops) {
            if (s.point == PackageWritePoint::oldMovedAside && !refuseExchange) continue;
            SCOPED_TRACE(std::string(s.what) + (refuseExchange ? ", names cannot be exchanged" : ", renameat2"));
            TempDir dir{"qbpackage"};
            const fs::path target = dir.path / "Trip.qbproj";
            ASSERT_TRUE(save(target, kOld));
            std::string error;
            // Written straight into the finished package, past the writer, as another program
            // would do it.
            ASSERT_TRUE(writeTree(target, kForeign, error)) << error;
            fs::create_symlink("notes.txt", target / "link");
            std::ofstream(target / "stale.json") << "{}";
            ::chmod((target / "Inner.qbproj" / "Sidecars").c_str(), 0750);
            const Tree before = readTree(target);

            const pid_t child = ::fork();
            if (child == 0) {
                gKillAt = s.point;
                gKillNth = s.nth;
                qb::setPackageWriteHookForTesting(s.nth ? killAtPoint : nullptr, refuseExchange);
                ::_exit(saveOwning(target, kNew) ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            if (s.nth) {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer was not stopped there";
            } else {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            qb::restoreInterruptedPackage(target);
            EXPECT_EQ(readTree(target), s.newInPlace ? withForeign(kNew) : before);
            // readTree shows neither links nor modes, so both are checked apart: the link must
            // still be a link with its relative target, not a copy of notes.txt, and the inner
            // folder must keep its 0750.
            EXPECT_EQ(fs::read_symlink(target / "link"), "notes.txt");
            EXPECT_EQ(fs::status(target / "Inner.qbproj" / "Sidecars").permissions(), fs::perms(0750));
            EXPECT_EQ(names(dir.path), std::set<std::string>{"Trip.qbproj"});
        }
    }
}

// An entry it cannot carry over (a pipe) fails the write and leaves the old package whole.
TEST(PackageWriter, AnEntryItCannotKeepFailsTheWrite)
{
    TempDir dir{"qbpackage"};
    const fs::path target = dir.path / "Trip.qbproj";
    ASSERT_TRUE(save(target, kOld));
    ASSERT_EQ(::mkfifo((target / "pipe").c_str(), 0600), 0);
    std::string error;
    // The owner test denies every name, so the pipe may not be dropped and has to be carried over,
    // which fails.
    EXPECT_FALSE(qb::writePackageAtomically(
        target, [&](const fs::path& folder, std::string& e) { return writeTree(folder, kNew, e); }, &error,
        [](const std::string&) { return false; }));
    EXPECT_NE(error.find("cannot keep " + (target / "pipe").string()), std::string::npos) << error;
    EXPECT_EQ(names(target), (std::set<std::string>{"main.json", "pipe", "thumb.jpg"}));
    EXPECT_EQ(names(dir.path), std::set<std::string>{"Trip.qbproj"});
}

// Writers of one package started at one moment, each replacing only the package it read (another
// instance's save asks first): one saves, every other is told, and the package is the one whose
// writer was told it saved. Nothing is left beside it, the save lock included.
TEST(PackageWriter, WritersRacingForOnePackageTakeTurnsAtTheSwap)
{
    for (const bool refuseExchange : {false, true}) {
        SCOPED_TRACE(refuseExchange ? "names cannot be exchanged" : "renameat2");
        TempDir dir{"qbpackage"};
        const fs::path target = dir.path / "Trip.qbproj";
        ASSERT_TRUE(save(target, kOld));
        constexpr int kWriters = 4, kRounds = 4;
        for (int round = 0; round < kRounds; ++round) {
            // The two pipes form a starting gate: a writer sends a byte on `ready` once it has
            // looked at the package, then waits on `go`.
            int ready[2], go[2];
            ASSERT_EQ(::pipe(ready), 0);
            ASSERT_EQ(::pipe(go), 0);
            std::map<pid_t, std::string> writers;
            for (int w = 0; w < kWriters; ++w) {
                // Differs by writer and by round, so bytes left from an earlier round cannot pass
                // for this round's winner.
                const std::string mine = "writer " + std::to_string(w) + " of round " + std::to_string(round);
                const pid_t child = ::fork();
                if (child == 0) {
                    ::close(ready[0]);
                    ::close(go[1]);
                    qb::setPackageWriteHookForTesting(nullptr, refuseExchange);
                    struct stat read {};
                    // Exit status 2 means that the set-up failed, which the parent tells apart
                    // from 1, a save that was refused.
                    if (::stat(target.c_str(), &read) != 0) ::_exit(2);
                    char c = 0;
                    // The read returns 0, end of file, once no process holds the write end of
                    // `go`. For that each child has closed its inherited copy, so the parent's
                    // close releases all the waiting writers together.
                    if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 0) ::_exit(2);
                    const bool saved = qb::writePackageAtomically(
                        target,
                        [&](const fs::path& folder, std::string& e) {
                            return writeTree(folder, {{"main.json", mine}}, e);
                        },
                        nullptr, {}, [&](std::string&) {
                            // The inode number tells whether the target is still the folder this
                            // writer looked at. After the winner's swap the name leads to another
                            // folder, and the writer gives up instead of replacing it.
                            struct stat now {};
                            return ::stat(target.c_str(), &now) == 0 && now.st_ino == read.st_ino;
                        });
                    ::_exit(saved ? 0 : 1);
                }
                ASSERT_GT(child, 0);
                writers[child] = mine;
            }
            ::close(ready[1]);
            ::close(go[0]);
            // Every writer has read the package before any of them starts.
            char c = 0;
            // One byte comes from each writer, so the gate opens after all four have taken their
            // inode number from the same package.
            for (int w = 0; w < kWriters; ++w) ASSERT_EQ(::read(ready[0], &c, 1), 1);
            ::close(ready[0]);
            ::close(go[1]);
            std::vector<std::string> saved;
            for (const auto& [pid, mine] : writers) {
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << mine << " failed otherwise";
                if (WEXITSTATUS(status) == 0) saved.push_back(mine);
            }
            // If the check and the swap of one writer could overlap with another's, two could both
            // find the old inode and both be told that they saved.
            ASSERT_EQ(saved.size(), 1u) << "round " << round << ": each writer that saved replaced the package it read";
            EXPECT_EQ(readTree(target), (Tree{{"main.json", saved.front()}}));
            EXPECT_EQ(names(dir.path), std::set<std::string>{"Trip.qbproj"});
        }
    }
}
