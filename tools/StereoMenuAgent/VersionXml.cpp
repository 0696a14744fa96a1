/*
 * Reads a version reply into a document the caller owns, then copies one component's offered
 * version from its Versions element.
 */
#include "tools/StereoMenuAgent/VersionXml.h"

namespace qb::agent {

std::unique_ptr<pugi::xml_document> parseVersionXml(const void* data, std::size_t size)
{
    auto document = std::make_unique<pugi::xml_document>();
    if (!document->load_buffer(data, size) || !document->select_node("//Versions")) return nullptr;
    return document;
}

void applyOfferedVersion(const pugi::xml_document& document, ComponentVersionInfo& info)
{
    const pugi::xml_node versions = document.select_node("//Versions").node();
    // A component the reply does not name keeps the available version it had.
    if (const pugi::xml_node offered = versions.child(info.xmlName().c_str()))
        info.setAvailableVersion(offered.text().get());
}

}  // namespace qb::agent
