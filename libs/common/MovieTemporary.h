#pragma once
// Movies being written by conversions and exports: hidden files beside their destination,
// locked by their writer, so that a killed job leaves nothing named like a finished movie and
// what it left can be told from a living job's file and removed.

#include <filesystem>
#include <string>
#include <string_view>

namespace qb {

// The job writing a movie, named in its temporary (".<name>.qbconv-" or ".<name>.qbexport-",
// then six letters or digits).
enum class MovieJob { conversion, exportMovie };

class MovieTemporary {
public:
    MovieTemporary() = default;
    // A temporary nobody kept is removed.
    ~MovieTemporary();
    MovieTemporary(MovieTemporary&& other) noexcept;
    MovieTemporary& operator=(MovieTemporary&& other) noexcept;
    MovieTemporary(const MovieTemporary&) = delete;
    MovieTemporary& operator=(const MovieTemporary&) = delete;

    // Removes what dead jobs left in the folder of `destination` (a full disk may be full of
    // it), then makes the temporary for `destination` there and locks it for as long as this
    // object holds it; the folder is recorded as a running job's (setRunningJobRecords). An
    // empty object with `error` set when the folder does not let a file be made.
    static MovieTemporary create(const std::string& destination, MovieJob job, int* error);

    bool valid() const { return lock_ >= 0; }
    const std::string& path() const { return path_; }
    // Sends the movie's bytes to the disk: done before it takes its final name.
    bool sync(int* error) const;
    // Has the disk start on what was written since the last call, without waiting for it, once
    // there is enough of it (16 MB): called as a movie is written, so that the sync before its
    // rename finds little left, where it would wait for the whole movie with the job's work
    // done (a quarter of a second of a five-second 1080p export of the intermediate codec).
    void startWriteback();
    // The movie was renamed to its final name: the folder is synced, the lock and the record go.
    void keep();
    // The movie is removed, then the lock and the record go.
    void discard();

private:
    void release();

    std::string path_;
    int lock_ = -1;
    long long sent_ = 0;  // bytes the disk was asked to start on
    std::string record_;
    int recordLock_ = -1;
};

// Whether `name` (a file name, no folder) is a movie temporary of either job.
bool isMovieTemporaryName(std::string_view name);
// Removes the movie temporaries of `folder` that no living writer locks: what killed jobs left.
// Only regular files named exactly as temporaries are named are looked at.
void removeDeadMovieTemporaries(const std::string& folder);

// Where running jobs record the folders they write into (one small file each, locked while the
// job runs), so that a start after a kill knows where to look. Empty (the default) records
// nothing; the program sets it as it starts.
void setRunningJobRecords(const std::filesystem::path& folder);
// At start-up: the folders of jobs whose process died are cleaned, and their records removed.
// Records of jobs that still run (in another instance of the program) are left alone.
void removeTemporariesOfDeadJobs();

}  // namespace qb
