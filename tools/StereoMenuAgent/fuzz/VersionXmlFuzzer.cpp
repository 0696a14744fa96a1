// libFuzzer: the downloaded version XML as the agent reads it. The reply handler is bound to
// the network and the window, so this repeats its parse and feeds each offered version to the
// component records the window fills.
#include "tools/StereoMenuAgent/ComponentVersionInfo.h"

#include <pugixml.hpp>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pugi::xml_document document;
    if (!document.load_buffer(data, size)) return 0;
    const pugi::xml_node versions = document.select_node("//Versions").node();
    if (!versions) return 0;
    // Names of the components the agent looks for, one with a space to cover the XML name.
    static const char* const kNames[] = {"Codec", "Lodestar", "Maltrex", "Palisade", "Zorvi Studio"};
    for (const char* name : kNames) {
        qb::agent::ComponentVersionInfo info(name, "1.0.0.5");
        const pugi::xml_node offered = versions.child(info.xmlName().c_str());
        if (offered) info.setAvailableVersion(offered.text().get());
        (void)info.outOfDate();
        (void)info.description();
    }
    return 0;
}
