#pragma once
// The maker's version XML: the answer to a version check, and the version it offers for a
// component. One reading for the network reply, the version window and the fuzz target.
#include "tools/StereoMenuAgent/ComponentVersionInfo.h"

#include <pugixml.hpp>

#include <cstddef>
#include <memory>

namespace qb::agent {

// The parsed answer, or null when it is no XML or holds no Versions element.
std::unique_ptr<pugi::xml_document> parseVersionXml(const void* data, std::size_t size);

// Sets the version `document` offers for `info`'s component, where it offers one.
void applyOfferedVersion(const pugi::xml_document& document, ComponentVersionInfo& info);

}  // namespace qb::agent
