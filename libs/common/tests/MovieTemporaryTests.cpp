#include "libs/common/MovieTemporary.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;
using qb::test::TempDir;

namespace {

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::set<std::string> names(const fs::path& folder)
{
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) found.insert(e.path().filename().string());
    return found;
}

// Whether another process (or open file) could lock `path` now: nobody living holds it.
bool lockable(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// A job in a process of its own: it makes the temporary for `destination` and writes part of a
// movie to it, then lives until it is killed, as the program does in the middle of a job.
struct ChildJob {
    pid_t pid = -1;
    fs::path temporary;

    ChildJob(const fs::path& destination, qb::MovieJob job)
    {
        int channel[2];
        if (::pipe(channel) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(channel[0]);
            int error = 0;
            qb::MovieTemporary t = qb::MovieTemporary::create(destination.string(), job, &error);
            if (t.valid()) write(t.path(), "part of a movie");
            const std::string said = t.valid() ? t.path() : std::string();
            if (::write(channel[1], said.data(), said.size()) < 0) ::_exit(1);
            ::close(channel[1]);
            for (;;) ::pause();
        }
        ::close(channel[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
        ::close(channel[0]);
        temporary = said;
    }
    void kill()
    {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }
    ~ChildJob() { kill(); }
};

class MovieTemporaryTest : public testing::Test {
protected:
    void SetUp() override
    {
        videos_ = dir_.path / "Videos";
        records_ = dir_.path / "data" / "Running Jobs";
        fs::create_directories(videos_);
        qb::setRunningJobRecords(records_);
    }
    void TearDown() override { qb::setRunningJobRecords({}); }

    TempDir dir_;
    fs::path videos_, records_;
};

}  // namespace

TEST_F(MovieTemporaryTest, AMovieBeingWrittenIsHiddenLockedAndRecordedUntilItIsKept)
{
    const fs::path movie = videos_ / "Surf Clip.mov";
    for (const qb::MovieJob job : {qb::MovieJob::exportMovie, qb::MovieJob::conversion}) {
        const std::string marker = job == qb::MovieJob::exportMovie ? ".qbexport-" : ".qbconv-";
        int error = 0;
        qb::MovieTemporary t = qb::MovieTemporary::create(movie.string(), job, &error);
        ASSERT_TRUE(t.valid()) << std::strerror(error);
        const fs::path made = t.path();
        const std::string name = made.filename().string();
        EXPECT_EQ(made.parent_path(), videos_);
        EXPECT_EQ(name.rfind(".Surf Clip.mov" + marker, 0), 0u) << name;
        EXPECT_EQ(name.size(), std::string(".Surf Clip.mov").size() + marker.size() + 6) << name;
        EXPECT_TRUE(qb::isMovieTemporaryName(name)) << name;
        EXPECT_FALSE(lockable(made)) << "a running job's movie is not locked";
        // Another job into the folder leaves it.
        qb::removeDeadMovieTemporaries(videos_.string());
        EXPECT_TRUE(fs::exists(made));
        // The folder is recorded for the next start while the job runs.
        ASSERT_EQ(names(records_).size(), 1u);
        EXPECT_EQ(contents(records_ / *names(records_).begin()), videos_.string());

        // Written in pieces, the disk asked to start on them as they come: the movie is whole.
        std::string whole;
        {
            std::ofstream out(made, std::ios::binary);
            for (int piece = 0; piece < 20; ++piece) {  // past one 16 MB step
                const std::string bytes(std::size_t(1) << 20, char('a' + piece % 26));
                out << bytes << std::flush;
                whole += bytes;
                t.startWriteback();
            }
        }
        ASSERT_TRUE(t.sync(&error));
        fs::rename(made, movie);
        t.keep();
        EXPECT_TRUE(contents(movie) == whole) << fs::file_size(movie);
        EXPECT_TRUE(names(records_).empty()) << "an ended job's record stays";
        EXPECT_EQ(names(videos_), std::set<std::string>{"Surf Clip.mov"});
        fs::remove(movie);
    }
    {
        // Discarded, or dropped without being kept: the movie and the record go.
        int error = 0;
        qb::MovieTemporary t = qb::MovieTemporary::create(movie.string(), qb::MovieJob::exportMovie, &error);
        qb::MovieTemporary moved = std::move(t);
        EXPECT_FALSE(t.valid());
        ASSERT_TRUE(moved.valid());
        qb::MovieTemporary dropped = qb::MovieTemporary::create(movie.string(), qb::MovieJob::conversion, &error);
        EXPECT_EQ(names(videos_).size(), 2u);
        moved.discard();
        dropped = {};
        EXPECT_TRUE(names(videos_).empty());
        EXPECT_TRUE(names(records_).empty());
    }
    // A folder where nothing can be made ends at once with the reason.
    int error = 0;
    EXPECT_FALSE(qb::MovieTemporary::create((videos_ / "gone" / "a.mov").string(), qb::MovieJob::exportMovie, &error)
                     .valid());
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(names(records_).empty());
}

// What killed jobs left goes when the next job into the folder starts; a living job's movie, a
// finished movie and whatever only looks like a temporary stay.
TEST_F(MovieTemporaryTest, TheNextJobIntoAFolderRemovesOnlyWhatDeadJobsLeft)
{
    write(videos_ / "clip.mov", "the earlier movie");
    ChildJob living(videos_ / "clip.mov", qb::MovieJob::exportMovie);
    ASSERT_FALSE(living.temporary.empty()) << "the other process made no temporary";
    ChildJob killed(videos_ / "clip.mov", qb::MovieJob::conversion);
    ASSERT_FALSE(killed.temporary.empty());
    killed.kill();
    fs::create_directory(videos_ / ".folder.mov.qbconv-Ab3xY9");
    fs::create_symlink("clip.mov", videos_ / ".link.mov.qbexport-Ab3xY9");
    const struct {
        const char* name;
        bool dead;  // left by a dead job: removed
    } cases[] = {
        {".clip.mov.qbexport-Ab3xY9", true},
        {".clip.mov.qbconv-Zz09aQ", true},
        {".x.qbconv-000000", true},
        {"clip.mov.qbexport-Ab3xY9", false},     // not hidden
        {"clip.mov.qbexport-1a2b3c4d", false},   // not ours: no lock tells whether it is dead
        {".clip.mov.qbexport-short", false},     // five letters
        {".clip.mov.qbexport-Ab3x!9", false},    // not a letter
        {".clip.mov.qbexport-Ab3xY9.mov", false},
        {".qbexport-Ab3xY9", false},             // no movie's name
        {".clip.mov.qbsave-Ab3xY9", false},      // another kind of temporary
        {".clip.mov.QBEXPORT-Ab3xY9", false},
    };
    for (const auto& c : cases) write(videos_ / c.name, "bytes");

    int error = 0;
    qb::MovieTemporary next = qb::MovieTemporary::create((videos_ / "clip.mov").string(), qb::MovieJob::exportMovie,
                                                         &error);
    ASSERT_TRUE(next.valid());
    EXPECT_FALSE(fs::exists(killed.temporary)) << "the killed conversion's movie stays";
    EXPECT_TRUE(fs::exists(living.temporary)) << "a living export's movie was taken";
    EXPECT_EQ(contents(living.temporary), "part of a movie");
    for (const auto& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(videos_ / c.name)), !c.dead) << c.name;
    EXPECT_TRUE(fs::is_directory(videos_ / ".folder.mov.qbconv-Ab3xY9"));
    EXPECT_TRUE(fs::is_symlink(videos_ / ".link.mov.qbexport-Ab3xY9"));
    EXPECT_EQ(contents(videos_ / "clip.mov"), "the earlier movie");

    // Once its process is killed, the other export's movie is dead too.
    living.kill();
    qb::removeDeadMovieTemporaries(videos_.string());
    EXPECT_FALSE(fs::exists(living.temporary));
    EXPECT_TRUE(fs::exists(next.path())) << "this job's own movie was taken";
    EXPECT_EQ(contents(videos_ / "clip.mov"), "the earlier movie");
}

// A start after a job was killed cleans the folder the job wrote into, from its record, though
// no job goes there again; a job still running in another instance of the program keeps its
// movie and its record.
TEST_F(MovieTemporaryTest, AStartAfterAKilledJobCleansTheFolderItWroteInto)
{
    const fs::path other = dir_.path / "Elsewhere";
    fs::create_directories(other);
    write(videos_ / "clip.mov", "the earlier movie");
    ChildJob killed(videos_ / "clip.mov", qb::MovieJob::exportMovie);
    ChildJob running(other / "clip.mov", qb::MovieJob::conversion);
    ASSERT_FALSE(killed.temporary.empty());
    ASSERT_FALSE(running.temporary.empty());
    killed.kill();
    EXPECT_EQ(names(records_).size(), 2u);
    // Records nobody wrote as we write them: a relative folder, nothing, a name not ours.
    write(records_ / "job-AAAAAA", "Videos");
    write(records_ / "job-BBBBBB", "");
    write(records_ / "notes.txt", videos_.string());
    write(videos_ / ".clip.mov.qbconv-CCCCCC", "older");

    qb::removeTemporariesOfDeadJobs();
    EXPECT_FALSE(fs::exists(killed.temporary)) << "the killed export's movie stays after the start";
    EXPECT_FALSE(fs::exists(videos_ / ".clip.mov.qbconv-CCCCCC"));
    EXPECT_EQ(contents(videos_ / "clip.mov"), "the earlier movie");
    EXPECT_EQ(names(videos_), std::set<std::string>{"clip.mov"});
    EXPECT_TRUE(fs::exists(running.temporary)) << "a running job's movie was taken";
    EXPECT_EQ(names(records_).size(), 2u) << "the running job's record and the stranger's file stay";
    EXPECT_TRUE(fs::exists(records_ / "notes.txt"));

    running.kill();
    qb::removeTemporariesOfDeadJobs();
    EXPECT_FALSE(fs::exists(running.temporary));
    EXPECT_EQ(names(records_), std::set<std::string>{"notes.txt"});
}
