#pragma once

// For tests only: a fresh folder under the system's temporary folder, removed with everything
// in it when the object goes. Tests run in parallel processes, so each gets its own name.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qb::test {

struct TempDir {
    std::filesystem::path path;

    explicit TempDir(const std::string& prefix = "qbtest")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder: " + pattern);
        path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace qb::test
