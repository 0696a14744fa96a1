/*
 * Turns a tree into pretty JSON and either compares it with a stored file or, in update mode,
 * overwrites that file.
 */
#include "engine/foundation/testing/Baseline.h"

#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "libs/common/FileUtil.h"

#include <cstdlib>
#include <filesystem>

namespace {
// Relative, so it is resolved against the working directory of the test run.
std::filesystem::path baselinePath(const std::string& name) { return std::filesystem::path("baselines") / name; }
}  // namespace

std::string readBaseline(const std::string& name)
{
    std::error_code ec;
    const auto bytes = qb::readWholeFile(baselinePath(name), ec);
    if (!bytes) return {};
    return std::string(bytes->begin(), bytes->end());
}

std::string compareWithBaseline(const QBMediaPlayerSerializationObject* node, const std::string& name)
{
    const auto json = SerializationObjectToJson(node, true);
    if (!json) return "tree cannot be written";
    const std::string text = *json + "\n";
    // Being set is enough, whatever the value. Nothing is compared in this mode: a successful
    // write counts as a match.
    if (std::getenv("QB_UPDATE_BASELINES")) {
        std::error_code ec;
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        if (!qb::writeFileAtomically(baselinePath(name), {p, text.size()}, ec)) return "cannot write baseline";
        return {};
    }
    const std::string stored = readBaseline(name);
    // An unreadable file and an empty one both read as an empty string, so both are reported as
    // missing.
    if (stored.empty()) return "baseline " + name + " missing";
    if (stored != text) return "differs from baseline " + name + ":\n" + text;
    return {};
}
