// The repair of one movie: read three frames' GUIDs, decide, rewrite. A repair that writes
// first leaves a record of its decision beside the movie, so that one killed half-way (its
// frames then naming two clips) is finished by the next run with the same GUID and numbers.
#include "QTRepairMovie.h"

#include "libs/common/FileUtil.h"
#include "platform/Uuid.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace qb::repair {

namespace {

// Closes the movie once; a close that fails is reported, since it can lose written bytes.
struct MovieFd {
    // A descriptor of -1 means there is nothing left to close, either because opening failed or
    // because close() has already run.
    int fd;
    ~MovieFd()
    {
        // Covers the early returns, such as a refused record or a movie that no rule decides. No
        // error can be reported from here, so a run that has written goes through close() instead.
        if (fd >= 0) ::close(fd);
    }
    bool close(std::string& error)
    {
        // The member is cleared before the call, so the destructor cannot close the same number
        // again even when this close fails.
        const int f = fd;
        fd = -1;
        if (::close(f) == 0) return true;
        error = std::string("cannot close the movie: ") + std::strerror(errno);
        return false;
    }
};

// First line of every record. saveRecord writes it and loadRecord compares it exactly, so changing
// the text makes records already on disk refused.
constexpr const char* kRecordHeader = "FrameTagRepair interrupted repair";

// Accepts 32 lower-case hex digits and four dashes, wherever the dashes stand; upper-case digits
// are refused. Each pair becomes one byte, high digit first: "a7" gives 10 * 16 + 7 = 167.
std::optional<GUIDBytes> parseGuid(const std::string& text)
{
    std::string hex;
    for (char c : text)
        if (c != '-') hex += c;
    if (hex.size() != 32 || text.size() != 36) return std::nullopt;
    GUIDBytes g{};
    for (std::size_t i = 0; i < 16; ++i) {
        unsigned v = 0;
        for (char c : hex.substr(2 * i, 2)) {
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return std::nullopt;
            v = v * 16 + unsigned(d);
        }
        g[i] = std::uint8_t(v);
    }
    return g;
}

// Flushes the folder entry, so that the removal of a record survives a power loss. This is best
// effort: a folder that cannot be opened or flushed does not fail the repair.
void syncFolder(const std::filesystem::path& file)
{
    // A bare name such as clip.mov has an empty parent path, which open() would reject.
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

// The suffix goes after the whole name, so clip.mov gives clip.mov.tagrepair and the extension
// stays.
std::filesystem::path QTRepairMovie::recordPathFor(const std::filesystem::path& movie)
{
    return movie.string() + ".tagrepair";
}

std::optional<QTRepairMovie::Plan> QTRepairMovie::loadRecord(const std::filesystem::path& movie)
{
    const std::filesystem::path record = recordPathFor(movie);
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link at this path still counts as
    // a record and is not passed over.
    if (!std::filesystem::exists(std::filesystem::symlink_status(record, ec))) return std::nullopt;
    const auto bytes = qb::readWholeFile(record, ec, 4096);
    // Returns a Refuse plan rather than nullopt, because nullopt would let the caller decide anew
    // on a movie that may be half rewritten.
    auto bad = [&](const std::string& why) {
        error_ = "the record of an interrupted repair, " + record.filename().string() + ", " + why +
                 "; remove it to start a new repair";
        return Plan{Plan::Refuse, {}, std::nullopt};
    };
    if (!bytes) return bad("cannot be read: " + ec.message());
    std::istringstream in(std::string(bytes->begin(), bytes->end()));
    std::string header, key, value;
    Plan plan{Plan::Refuse, {}, std::nullopt};
    bool haveAction = false, haveGuid = false, haveNumber = false;
    if (!std::getline(in, header) || header != kRecordHeader) return bad("is not one");
    // Pairs may come in any order; the three flags below make sure that each key was present.
    while (in >> key >> value) {
        if (key == "action" && (value == "all" || value == "first")) {
            plan.action = value == "all" ? Plan::All : Plan::First;
            haveAction = true;
        } else if (key == "guid" && parseGuid(value)) {
            plan.guid = *parseGuid(value);
            haveGuid = true;
        } else if (key == "ufrm" && value == "none") {
            // An explicit "none" tells a plan without numbers from a record that lost its last
            // line.
            haveNumber = true;
        } else if (key == "ufrm" && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
                   value.size() <= 10 && std::stoull(value) <= 0xFFFFFFFFull) {
            // Ten digits at most keep stoull from overflowing; the second test then turns away
            // values such as 4294967296, which has ten digits but does not fit 32 bits.
            plan.firstNumber = std::uint32_t(std::stoull(value));
            haveNumber = true;
        } else {
            return bad("is damaged");
        }
    }
    if (!haveAction || !haveGuid || !haveNumber) return bad("is incomplete");
    return plan;
}

bool QTRepairMovie::saveRecord(const std::filesystem::path& movie, const Plan& plan)
{
    std::string text = std::string(kRecordHeader) + "\naction " + (plan.action == Plan::All ? "all" : "first") +
                       "\nguid " + platform::uuidString(plan.guid) + "\nufrm " +
                       (plan.firstNumber ? std::to_string(*plan.firstNumber) : std::string("none")) + "\n";
    std::error_code ec;
    if (qb::writeFileAtomically(recordPathFor(movie),
                                {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, ec))
        return true;
    error_ = "cannot record the repair beside the movie (" + recordPathFor(movie).filename().string() +
             "): " + ec.message() + "; nothing was changed";
    return false;
}

bool QTRepairMovie::repairGUIDandUFRMinFile(const std::filesystem::path& path, ProgressBarSupport* progress,
                                            bool forceNewGUID)
{
    SampleTables tables;
    MovieFd movie{openMovie(path, tables, Walk::Repair)};
    if (movie.fd < 0) return false;

    // Looked up before any GUID is read, as a half-rewritten movie would lead to a different
    // decision. A recorded plan also wins over forceNewGUID, so the finished movie carries one
    // GUID.
    std::optional<Plan> recorded = loadRecord(path);
    if (recorded && recorded->action == Plan::Refuse) return false;
    Plan plan{Plan::None, {}, std::nullopt};
    if (recorded) {
        std::fprintf(stderr, "Finishing the interrupted repair of %s\n", path.c_str());
        plan = *recorded;
    } else {
        GUIDBytes g1{}, g2{}, g3{};
        UFRMRec first;
        readGUIDofFirstSample(g1, &first, movie.fd, tables);
        readGUIDofSecondSample(g2, movie.fd, tables);
        readGUIDofLastSample(g3, movie.fd, tables);
        if (forceNewGUID) {
            // Both g1 and g2 take the new GUID, so same12 holds while the last frame differs. That
            // leads to the branch that rewrites every frame and keeps the numbering.
            g1 = platform::randomUuid();
            g2 = g1;
        }
        // With letters for the GUIDs of the first, second and last frame: B A A rewrites the first
        // frame, A A B and A B C rewrite all with A, A A A needs nothing and A B A is refused.
        const bool same12 = GUIDisSameAsGUID(g1, g2), same23 = GUIDisSameAsGUID(g2, g3),
                   same13 = GUIDisSameAsGUID(g1, g3);
        if (!same12 && same23) {
            // Only the first frame strays: it takes the others' GUID.
            plan = {Plan::First, g3, std::nullopt};
        } else if (same12 && !same23) {
            // Numbers are rewritten only when the first frame's could be read; if it is 100, the
            // frames get 100, 101, 102 and so on.
            plan = {Plan::All, g1, first.found ? std::optional(first.ufrm) : std::nullopt};
        } else if (same12 && same23) {
            return movie.close(error_);  // nothing to do
        } else if (!same13) {
            plan = {Plan::All, g1, std::nullopt};
        } else {
            error_ = "the first and last frames agree but the second does not; no rule decides this movie";
            return false;
        }
        // Must come before the first write to the movie, or a run killed in between would leave no
        // trace of its GUID.
        if (!saveRecord(path, plan)) return false;
    }

    // Starts true because only the rewrite of all frames reports it.
    bool changed = true;
    bool ok = plan.action == Plan::First
                  ? repairGUIDOfFirstSample(movie.fd, plan.guid, tables, progress, error_)
                  : repairGUIDSOfAllSamples(movie.fd, plan.guid, plan.firstNumber ? &*plan.firstNumber : nullptr,
                                            tables, progress, error_, &changed);
    // The frames must reach the disk before the record is removed below, or a crash could leave a
    // partial rewrite with no record.
    if (ok && ::fsync(movie.fd) != 0) {
        error_ = std::string("cannot flush the movie: ") + std::strerror(errno);
        ok = false;
    }
    // The close stands on the left so that it also runs after a failed repair.
    ok = movie.close(error_) && ok;
    // Kept while the movie may hold part of a rewrite of every frame, so that the next run
    // finishes it; a first frame alone is decided afresh.
    if (ok || !changed || plan.action == Plan::First) {
        // A failed removal does not change the result: a leftover record makes the next run write
        // the same values again.
        std::error_code ec;
        std::filesystem::remove(recordPathFor(path), ec);
        syncFolder(path);
    }
    return ok;
}

}  // namespace qb::repair
