/*
 * Keeps a list of folder names in memory beside the folders on disk and changes the two together.
 * An action that changes the list checks its row or name, does the disk work, updates names_ once
 * that has succeeded and then posts the notification; a failure returns early and leaves names_ as
 * it was. Callers address databases by row, so new names go at the end and a rename stays in its
 * place.
 */
#include "app/corrections/dialogs/ColorDatabaseList.h"

#include "libs/common/FileUtil.h"
#include "libs/common/Utf8.h"
#include "libs/metadata/CodecPreferences.h"
#include "platform/PreferenceDomain.h"
#include "platform/notify/NotificationCenter.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace qb::corrections {

namespace {

std::string inQuotes(const std::string& name) { return "\"" + name + "\""; }

DatabaseOutcome failed(std::string message) { return {false, {}, std::move(message)}; }

void announce() { platform::NotificationCenter::defaultCenter().post(kColorDatabaseImportedNotification); }

// The note starts with a space so that it can follow another sentence: two skipped records give "
// Some of the file is damaged: 2 record(s) could not be read." Undamaged contents give an empty
// string.
std::string damageNote(const ContainerContents& contents)
{
    if (!contents.damaged()) return {};
    std::string note = " Some of the file is damaged";
    if (contents.skipped) note += ": " + std::to_string(contents.skipped) + " record(s) could not be read";
    return note + ".";
}

}  // namespace

ColorDatabaseList::ColorDatabaseList() { reload(); }

fs::path ColorDatabaseList::root() const { return CodecPreferences().lutsPath(); }

std::string ColorDatabaseList::current() const { return CodecPreferences().currentDBPath(); }

void ColorDatabaseList::reload()
{
    names_.clear();
    // The error_code forms do not throw: a root that cannot be opened skips the loop, and an error
    // while stepping ends it with the names found so far.
    std::error_code ec;
    fs::directory_iterator it(root(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // is_directory follows links, so a link to a folder is listed too; an entry whose type
        // cannot be read is left out.
        if (it->is_directory(typeError)) names_.push_back(it->path().filename().string());
    }
}

fs::path ColorDatabaseList::folder(std::size_t row) const
{
    return row < names_.size() ? root() / names_[row] : fs::path();
}

bool ColorDatabaseList::isValidName(const std::string& name)
{
    // The name becomes one path component under the root: a slash would lead into another folder,
    // "." and ".." would mean the root and its parent, and a NUL would cut the name short in
    // system calls.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && isUtf8(name);
}

// Any entry counts, a file or a dangling link included: the folder could not take its name.
bool ColorDatabaseList::taken(const std::string& name) const
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link still has a type. A lookup that
    // fails for another reason than absence also counts as taken.
    return fs::symlink_status(root() / name, ec).type() != fs::file_type::not_found;
}

bool ColorDatabaseList::setCurrent(const std::string& name, std::string& message)
{
    platform::PreferenceDomain domain{std::string(CodecPreferences::kDomain)};
    std::error_code ec;
    if (domain.setValue(CodecPreferences::kCurrentDBPathKey, Value(name), ec)) return true;
    message = "The current database could not be set to " + inQuotes(name) + ": " + ec.message() + ".";
    return false;
}

DatabaseOutcome ColorDatabaseList::add()
{
    std::string name;
    // With two databases listed the first try is "Untitled 2", then "Untitled 3"; the plain
    // "Untitled" is tried when none is listed.
    for (std::size_t n = names_.size();; ++n) {
        name = n == 0 ? "Untitled" : "Untitled " + std::to_string(n);
        if (!taken(name)) break;
    }
    std::error_code ec;
    fs::create_directories(root() / name, ec);
    if (ec) return failed("The database " + inQuotes(name) + " could not be made: " + ec.message() + ".");
    names_.push_back(name);
    announce();
    return {true, name, {}};
}

DatabaseOutcome ColorDatabaseList::duplicate(std::size_t row)
{
    if (row >= names_.size()) return failed("Choose a database to copy.");
    // A reference into names_, valid until the push_back below; the failure message uses it before
    // then.
    const std::string& source = names_[row];
    std::string name = source + " Copy";
    for (int n = 1; taken(name); ++n) name = source + " Copy " + std::to_string(n);
    const fs::path target = root() / name;
    std::error_code ec;
    fs::copy(folder(row), target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // A half copy would pass for a whole database.
        std::error_code ignored;
        fs::remove_all(target, ignored);
        return failed("The database " + inQuotes(source) + " could not be copied: " + ec.message() + ".");
    }
    names_.push_back(name);
    announce();
    return {true, name, {}};
}

DatabaseOutcome ColorDatabaseList::rename(std::size_t row, const std::string& newName)
{
    if (row >= names_.size()) return failed("Choose a database to rename.");
    const std::string old = names_[row];
    // An unchanged name must return before taken(), which would find the database's own folder and
    // refuse it.
    if (newName == old) return {true, old, {}};
    if (!isValidName(newName))
        return failed(inQuotes(newName) + " cannot name a database: use a name without \"/\".");
    // Checked before the rename because POSIX rename replaces an existing empty folder.
    if (taken(newName)) return failed("A database or file named " + inQuotes(newName) + " already exists.");
    std::error_code ec;
    fs::rename(root() / old, root() / newName, ec);
    if (ec) return failed("The database " + inQuotes(old) + " could not be renamed: " + ec.message() + ".");
    names_[row] = newName;
    DatabaseOutcome outcome{true, newName, {}};
    // The folder has its new name by now, so a preference that cannot be written leaves the action
    // ok and adds a message.
    if (old == current()) setCurrent(newName, outcome.message);
    announce();
    return outcome;
}

DatabaseOutcome ColorDatabaseList::remove(std::size_t row)
{
    if (names_.size() < 2 || row >= names_.size()) return failed("The last database cannot be removed.");
    const std::string name = names_[row];
    std::error_code ec;
    fs::remove_all(root() / name, ec);
    if (ec) return failed("The database " + inQuotes(name) + " could not be removed: " + ec.message() + ".");
    DatabaseOutcome outcome{true, name, {}};
    // The neighbour is picked before the erase, while the rows still match: of three databases,
    // removing row 2 makes row 1 current, and so does removing row 0.
    if (name == current()) setCurrent(names_[row == 0 ? 1 : row - 1], outcome.message);
    names_.erase(names_.begin() + long(row));
    announce();
    return outcome;
}

DatabaseOutcome ColorDatabaseList::exportArchive(std::size_t row, const fs::path& archive)
{
    if (row >= names_.size()) return failed("Choose a database to export.");
    std::error_code ec;
    const auto result = exportDatabase(folder(row), archive, ec);
    if (!result) return failed("The database " + inQuotes(names_[row]) + " could not be exported: " + ec.message() + ".");
    if (result->records == 0)
        return failed("The database " + inQuotes(names_[row]) + " holds no clip files; nothing was exported.");
    return {true, names_[row], {}};
}

// Nothing is returned when the file cannot be read; damaged contents still come back, and the
// callers describe the damage with damageNote().
std::optional<ContainerContents> ColorDatabaseList::readContainerFile(const fs::path& file, std::string& message) const
{
    std::error_code ec;
    const auto bytes = readWholeFile(file, ec);
    if (!bytes) {
        message = "The file " + inQuotes(file.filename().string()) + " could not be read: " + ec.message() + ".";
        return std::nullopt;
    }
    return readContainer(*bytes);
}

DatabaseOutcome ColorDatabaseList::importArchive(const fs::path& archive)
{
    std::string message;
    const auto contents = readContainerFile(archive, message);
    if (!contents) return failed(message);

    const std::string base = archive.stem().string();
    if (!isValidName(base)) return failed(inQuotes(base) + " cannot name a database.");
    std::string name = base;
    for (int n = 1; taken(name); ++n) name = base + " " + std::to_string(n);
    std::error_code ec;
    fs::create_directories(root() / name, ec);
    if (ec) return failed("The database " + inQuotes(name) + " could not be made: " + ec.message() + ".");

    // The folder was just made under a free name, so there is no newer file to ask about and the
    // question is left empty.
    const ImportResult written = importRecords(contents->records, root() / name, {});
    names_.push_back(name);
    announce();
    DatabaseOutcome outcome{true, name, {}};
    if (written.failed)
        outcome.message = std::to_string(written.failed) + " clip file(s) could not be written to " + inQuotes(name) + ".";
    if (contents->damaged())
        outcome.message += (outcome.message.empty() ? "The archive was imported." : "") + damageNote(*contents);
    return outcome;
}

DatabaseOutcome ColorDatabaseList::importSidecar(std::size_t row, const fs::path& sidecar,
                                                 const OverwriteNewerQuestion& askNewer)
{
    if (row >= names_.size()) return failed("Choose the database to import into.");
    std::string message;
    const auto contents = readContainerFile(sidecar, message);
    if (!contents) return failed(message);
    if (contents->records.empty())
        return failed("The file " + inQuotes(sidecar.filename().string()) + " holds no clip files." + damageNote(*contents));
    // The set of databases does not change here, so names_ stays and no notification is posted.
    // Files that could not be written are counted in the message while ok stays true.
    const ImportResult written = importRecords(contents->records, folder(row), askNewer);
    DatabaseOutcome outcome{true, names_[row], {}};
    if (written.failed)
        outcome.message = std::to_string(written.failed) + " clip file(s) could not be written to " +
                          inQuotes(names_[row]) + ".";
    if (contents->damaged())
        outcome.message += (outcome.message.empty() ? "The clip files were imported." : "") + damageNote(*contents);
    return outcome;
}

}  // namespace qb::corrections
