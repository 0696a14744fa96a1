#pragma once
// A preference domain shared between programs: an XML property list
// "$XDG_CONFIG_HOME/<domain>.plist". Every read goes to the file, so a change made by another
// program is seen at the next call; every change is a read-modify-write under an exclusive
// flock on a lock file beside it, and the file is replaced by rename.

#include "libs/common/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qb::platform {

class PreferenceDomain {
public:
    // The file lives in `folder` (default: xdgConfigHome()).
    explicit PreferenceDomain(std::string domain, std::filesystem::path folder = {});

    const std::string& domain() const { return domain_; }
    std::filesystem::path path() const;

    // The stored value, or nothing when the key, the file or a readable file is absent.
    std::optional<Value> copyValue(std::string_view key) const;
    // Stores (or, with a null value, removes) one key. Fails with the system's error; a file
    // that exists but is not a property-list dictionary is not overwritten (EILSEQ).
    bool setValue(std::string_view key, const Value& value, std::error_code& ec);
    // The whole domain; empty when there is no file.
    std::optional<Dictionary> copyAll(std::error_code& ec) const;

private:
    std::string domain_;
    std::filesystem::path folder_;
};

}  // namespace qb::platform
