/*
 * Loads a card's XML file into a pugixml document and looks up elements and attributes by name
 * without their namespace prefix. A node or attribute search without a match returns an empty
 * handle, on which further lookups come back empty too, so callers can chain them and test the end
 * result.
 */
#include "libs/sources/mxf/CardXml.h"

#include <cstring>

#include "libs/common/AvFormatOpen.h"
#include "libs/common/FileUtil.h"

namespace qb::sources {

namespace {

// Compares what follows the last colon, so ns:Device and Device both match "Device"; case counts.
bool localNameIs(const char* qualified, const char* name) {
    const char* colon = std::strrchr(qualified, ':');
    return std::strcmp(colon ? colon + 1 : qualified, name) == 0;
}

}  // namespace

pugi::xml_node firstDescendant(pugi::xml_node node, const char* name) {
    // Walked without recursion: a hostile file may nest deeply.
    pugi::xml_node n = node.first_child();
    // Goes to the first child, else the next sibling, else the sibling of the nearest ancestor
    // that has one. Climbing back to node ends the search, which keeps it inside that subtree.
    while (n && n != node) {
        if (n.type() == pugi::node_element && localNameIs(n.name(), name)) return n;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != node && !n.next_sibling()) n = n.parent();
        if (n && n != node) n = n.next_sibling();
    }
    return {};
}

std::vector<pugi::xml_node> allDescendants(pugi::xml_node node, const char* name) {
    // pugixml walks the tree without recursion.
    struct Walker : pugi::xml_tree_walker {
        const char* name;
        std::vector<pugi::xml_node> found;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_element && localNameIs(n.name(), name)) found.push_back(n);
            // False would stop the traversal at this node.
            return true;
        }
    } walker;
    walker.name = name;
    node.traverse(walker);
    return walker.found;
}

pugi::xml_node firstChild(pugi::xml_node node, const char* name) {
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_element && localNameIs(c.name(), name)) return c;
    return {};
}

std::optional<std::string> childText(pugi::xml_node node, const char* name) {
    const pugi::xml_node c = firstChild(node, name);
    if (!c) return std::nullopt;
    // An element without text gives an empty string, unlike a missing element.
    return std::string(c.text().get());
}

pugi::xml_attribute attributeNamed(pugi::xml_node node, const char* name) {
    for (pugi::xml_attribute a : node.attributes())
        if (localNameIs(a.name(), name)) return a;
    return {};
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || qb::namesAProtocol(name)) return false;
    // Unsigned, because the bytes of a UTF-8 name could be negative as plain char and would then
    // fall below 0x20.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

bool loadCardXml(pugi::xml_document& document, const std::string& path) {
    std::error_code ec;
    const auto bytes = qb::readWholeFile(path, ec, kMaxCardXmlBytes);
    if (!bytes) return false;
    // load_buffer parses its own copy, so the document outlives bytes. Trimming drops the white
    // space around element text.
    return bool(document.load_buffer(bytes->data(), bytes->size(), pugi::parse_default | pugi::parse_trim_pcdata));
}

}  // namespace qb::sources
