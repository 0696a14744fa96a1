// The repair of one movie: read three frames' GUIDs, decide, rewrite.
#include "QTRepairMovie.h"

#include "platform/Uuid.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qb::repair {

namespace {

// Closes the movie once; a close that fails is reported, since it can lose written bytes.
struct MovieFd {
    int fd;
    ~MovieFd()
    {
        if (fd >= 0) ::close(fd);
    }
    bool close(std::string& error)
    {
        const int f = fd;
        fd = -1;
        if (::close(f) == 0) return true;
        error = std::string("cannot close the movie: ") + std::strerror(errno);
        return false;
    }
};

}  // namespace

bool QTRepairMovie::repairGUIDandUFRMinFile(const std::filesystem::path& path, ProgressBarSupport* progress,
                                            bool forceNewGUID)
{
    SampleTables tables;
    MovieFd movie{openMovie(path, tables, Walk::Repair)};
    if (movie.fd < 0) return false;

    GUIDBytes g1{}, g2{}, g3{};
    UFRMRec first;
    readGUIDofFirstSample(g1, &first, movie.fd, tables);
    readGUIDofSecondSample(g2, movie.fd, tables);
    readGUIDofLastSample(g3, movie.fd, tables);
    if (forceNewGUID) {
        g1 = platform::randomUuid();
        g2 = g1;
    }
    const bool same12 = GUIDisSameAsGUID(g1, g2), same23 = GUIDisSameAsGUID(g2, g3),
               same13 = GUIDisSameAsGUID(g1, g3);
    bool ok = true;
    if (!same12 && same23) {
        // Only the first frame strays: it takes the others' GUID.
        ok = repairGUIDOfFirstSample(movie.fd, g3, tables, progress, error_);
    } else if (same12 && !same23) {
        ok = repairGUIDSOfAllSamples(movie.fd, g1, first.found ? &first.ufrm : nullptr, tables, progress, error_);
    } else if (same12 && same23) {
        return movie.close(error_);  // nothing to do
    } else if (!same13) {
        ok = repairGUIDSOfAllSamples(movie.fd, g1, nullptr, tables, progress, error_);
    } else {
        error_ = "the first and last frames agree but the second does not; no rule decides this movie";
        return false;
    }
    if (ok && ::fsync(movie.fd) != 0) {
        error_ = std::string("cannot flush the movie: ") + std::strerror(errno);
        ok = false;
    }
    return movie.close(error_) && ok;
}

}  // namespace qb::repair
