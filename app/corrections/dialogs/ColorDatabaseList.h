#pragma once
// The colour databases as the database manager shows them: the folders under the codec's
// database root, in listing order, and the actions on them. Every action says what went wrong
// in words for the user; a folder that could not be made is never listed, and renaming or
// removing the current database keeps "CurrentDBPath" naming a folder that exists.

#include "libs/corrections/ColorDatabaseRecord.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qb::corrections {

// Posted on the default notification centre after a database is added, copied, imported,
// renamed or removed.
inline constexpr const char* kColorDatabaseImportedNotification = "StudioColorDatabaseImported";

struct DatabaseOutcome {
    bool ok = false;
    // The database made or renamed by the action.
    std::string name;
    // What the user is told; empty when there is nothing to say.
    std::string message;
};

class ColorDatabaseList {
public:
    // Lists the root at once.
    ColorDatabaseList();

    // The root folder, looked up afresh in the codec's preferences.
    std::filesystem::path root() const;
    // The current database's name ("db" when none is set).
    std::string current() const;

    // Every folder in the root, in listing order; a root that cannot be listed gives none.
    void reload();
    const std::vector<std::string>& names() const { return names_; }
    std::filesystem::path folder(std::size_t row) const;

    // A name a database folder may take: UTF-8, not empty, no "/" or NUL, not "." or "..".
    static bool isValidName(const std::string& name);

    // A new empty database: "Untitled" for the first, else "Untitled n" from n = the number
    // listed, counting up to the first free name.
    DatabaseOutcome add();
    // A copy of the database in `row` with all its files: "name Copy", else "name Copy n" from 1.
    DatabaseOutcome duplicate(std::size_t row);
    // Nothing happens, and the user is told why, when the name is not valid or taken.
    DatabaseOutcome rename(std::size_t row, const std::string& newName);
    // Deletes the folder and all in it; refused while fewer than two are listed. When it was the
    // current database, its neighbour becomes current (row 1 for row 0, else the row above).
    DatabaseOutcome remove(std::size_t row);

    // Writes the archive of the database in `row`; a database without clip files writes nothing.
    DatabaseOutcome exportArchive(std::size_t row, const std::filesystem::path& archive);
    // A new database named after the archive ("base", else "base n" from 1) holding its records.
    DatabaseOutcome importArchive(const std::filesystem::path& archive);
    // The sidecar's records into the database in `row`; newer files are replaced only when
    // `askNewer` says so.
    DatabaseOutcome importSidecar(std::size_t row, const std::filesystem::path& sidecar,
                                  const OverwriteNewerQuestion& askNewer);

private:
    bool taken(const std::string& name) const;
    bool setCurrent(const std::string& name, std::string& message);
    std::optional<ContainerContents> readContainerFile(const std::filesystem::path& file, std::string& message) const;

    std::vector<std::string> names_;
};

}  // namespace qb::corrections
