#pragma once
// The record a program keeps beside a package for as long as one of its windows has the project
// open, so that another program opening it can say so: a hidden file ".<name>.open" in the
// package's folder (never inside the package, which saves replace whole), locked with flock while
// held and naming its holder. The kernel lets the lock go when the holder dies, so that a crash
// leaves a record nobody holds, taken by the next program as if it were not there; a clean
// release removes the file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qb::document {

// Who holds a package's record: the process and the computer it runs on (a package on a shared
// folder may be open on another one). Both unknown (0, empty) while the holder is writing them.
struct PackageRecordHolder {
    std::int64_t process = 0;
    std::string host;
};

class PackageOpenRecord {
public:
    // The file of the record beside `package`.
    static std::filesystem::path pathFor(const std::filesystem::path& package);

    PackageOpenRecord() = default;
    PackageOpenRecord(const PackageOpenRecord&) = delete;
    PackageOpenRecord& operator=(const PackageOpenRecord&) = delete;
    ~PackageOpenRecord() { release(); }

    // Takes the record of `package`, letting go of the one held before. When another program (or
    // another record of this one) holds it, nothing is held and the holder is answered. A folder
    // where no record can be kept (one the person may not write in, holding none) answers no
    // holder and holds nothing: nobody can tell of this opening there.
    std::optional<PackageRecordHolder> take(const std::filesystem::path& package);
    // Removes the record and lets its lock go.
    void release();
    // The package whose record is held; empty when none is.
    const std::filesystem::path& package() const { return package_; }

private:
    int fd_ = -1;
    bool removable_ = false;
    std::filesystem::path package_;
    std::filesystem::path file_;
};

}  // namespace qb::document
