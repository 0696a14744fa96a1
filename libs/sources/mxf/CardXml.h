#pragma once
// The card makers' clip XML files as our own small views: element lookups by local name
// (the files carry a default namespace that differs between card generations), first match
// taken, as the clip descriptions need them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace qb::sources {

// The first element below `node` (any depth) whose local name is `name`.
pugi::xml_node firstDescendant(pugi::xml_node node, const char* name);
// Every element below `node` whose local name is `name`, in document order.
std::vector<pugi::xml_node> allDescendants(pugi::xml_node node, const char* name);
// The first child element of `node` whose local name is `name`.
pugi::xml_node firstChild(pugi::xml_node node, const char* name);
// The text of the child element, or nothing when there is no such child.
std::optional<std::string> childText(pugi::xml_node node, const char* name);
// An attribute by local name.
pugi::xml_attribute attributeNamed(pugi::xml_node node, const char* name);

// Whether `name` names a file in the folder it is looked up in and nothing else: not empty,
// no separator, not "." or "..", no control characters, nothing libavformat would read as a
// protocol.
bool isPlainFileName(const std::string& name);

// A clip file describes one clip in a few kilobytes; a larger one is refused unread.
inline constexpr std::uint64_t kMaxCardXmlBytes = std::uint64_t{4} << 20;

// Loads a clip file; false when it is not a regular file of at most kMaxCardXmlBytes readable
// as XML.
bool loadCardXml(pugi::xml_document& document, const std::string& path);

}  // namespace qb::sources
