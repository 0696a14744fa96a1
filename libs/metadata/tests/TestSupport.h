#pragma once
// Shared by the metadata tests: byte helpers and a fixture that points the XDG folders at a
// temporary folder, so that preferences and metadata files never touch the user's own.

#include "libs/common/Value.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace qbtest {

// Bytes from hexadecimal text; spaces, newlines and '|' separate nothing but make it readable.
inline qb::Data hex(std::string_view text)
{
    qb::Data out;
    int hi = -1;
    for (char c : text) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) continue;
        if (hi < 0) {
            hi = d;
        } else {
            out.push_back(std::uint8_t(hi << 4 | d));
            hi = -1;
        }
    }
    return out;
}

// ASCII text as bytes (for tags and text payloads).
inline qb::Data ascii(std::string_view s) { return qb::Data(s.begin(), s.end()); }

inline qb::Data cat(std::initializer_list<qb::Data> parts)
{
    qb::Data out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline void writeFile(const std::filesystem::path& p, const qb::Data& bytes)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline qb::Data readFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return qb::Data((std::istreambuf_iterator<char>(f)), {});
}

class XdgFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = root / "config";
        data = root / "data";
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(data);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    qb::test::TempDir tmp{"qbmetadata"};
    const std::filesystem::path& root = tmp.path;
    std::filesystem::path config, data;
};

}  // namespace qbtest
