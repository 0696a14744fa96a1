// libFuzzer: the downloaded version XML as the agent reads it, and each offered version fed to
// the component records the version window fills.
#include "tools/StereoMenuAgent/VersionXml.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto document = qb::agent::parseVersionXml(data, size);
    if (!document) return 0;
    // Names of the components the agent looks for, one with a space to cover the XML name.
    static const char* const kNames[] = {"Codec", "Lodestar", "Maltrex", "Palisade", "Zorvi Studio"};
    for (const char* name : kNames) {
        qb::agent::ComponentVersionInfo info(name, "1.0.0.5");
        qb::agent::applyOfferedVersion(*document, info);
        (void)info.outOfDate();
        (void)info.description();
    }
    return 0;
}
