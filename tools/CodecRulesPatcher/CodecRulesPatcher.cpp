/*
 * Loads the rules file into memory, parses it into a pugixml tree, checks the tree, appends one
 * entry per row of a fixed table and writes the result back. Each check comes before the first
 * change to the tree, and the disk is touched only by the last step, so an early return leaves the
 * file as it was.
 */
#include "CodecRulesPatcher.h"

#include "libs/common/FileUtil.h"
#include "platform/Xdg.h"

#include <pugixml.hpp>

#include <sstream>

namespace qb::rules {
namespace {

constexpr const char* kRoot = "MediaCoreQTCodecRules";
// A rules file is a few kilobytes; anything near this is not one.
constexpr std::uint64_t kMaxRulesFile = std::uint64_t{16} << 20;

// The rules file is flat (root, entries, their children). A deeper document is refused:
// saving it indented costs the square of its depth.
constexpr int kMaxDepth = 32;

struct DepthProbe : pugi::xml_tree_walker {
    bool tooDeep = false;
    bool for_each(pugi::xml_node&) override
    {
        // The root element has depth 0, so a node at depth 31 passes and one at 32 stops the walk.
        // Returning false ends the traversal at once; otherwise the next, shallower node would set
        // tooDeep back to false.
        tooDeep = depth() >= kMaxDepth;
        return !tooDeep;
    }
};

struct Entry {
    const char* platform;
    const char* direction;
};
// Entries reach the file in this order, and the tests compare them by position.
constexpr Entry kEntries[] = {{"mactel", "encode"}, {"mactel", "decode"}, {"windows", "encode"}, {"windows", "decode"}};

void appendEntry(pugi::xml_node root, const Entry& e)
{
    pugi::xml_node codec = root.append_child("QTCodec");
    codec.append_attribute("codec") = "QBHD";
    codec.append_attribute("platform") = e.platform;
    codec.append_attribute("direction") = e.direction;
    codec.append_attribute("vendor") = "****";
    codec.append_attribute("versionlow") = "0x00000";
    codec.append_attribute("versionhigh") = "*";
    codec.append_attribute("gammatag") = "false";
    codec.append_attribute("cvbuffertag") = "2.2";
    codec.append_attribute("deepdecodefourcc") = "b64a";
    codec.append_attribute("decodefourcc") = "argb";
}

}  // namespace

std::filesystem::path codecRulesPath()
{
    return platform::xdgDataHome() / "Adobe" / "Common" / "MediaCoreQTCodecRulesCS5.xml";
}

int registerCodec(const std::filesystem::path& rulesFile, std::string& message)
{
    std::error_code ec;
    const auto bytes = readWholeFile(rulesFile, ec, kMaxRulesFile);
    if (!bytes) {
        message = rulesFile.string() + ": " + ec.message();
        return 1;
    }
    pugi::xml_document doc;
    // Comments, processing instructions and the doctype are kept; pugixml expands no
    // external entities, so a doctype cannot make it read anything else.
    const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype |
                             pugi::parse_comments | pugi::parse_pi;
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes->data(), bytes->size(), options);
    if (!parsed) {
        message = rulesFile.string() + ": not XML (" + parsed.description() + " at byte " +
                  std::to_string(parsed.offset) + ")";
        return 1;
    }
    DepthProbe probe;
    doc.traverse(probe);
    if (probe.tooDeep) {
        message = rulesFile.string() + ": elements nested deeper than " + std::to_string(kMaxDepth) +
                  " levels; not a rules file";
        return 1;
    }
    // The search covers every depth, not just the root's children. Returning here also skips the
    // save, which would lay out the whole file anew: the parser drops whitespace between elements.
    for (const pugi::xpath_node& n : doc.select_nodes("//QTCodec"))
        if (std::string_view(n.node().attribute("codec").value()) == "QBHD") return 0;

    pugi::xml_node root = doc.child(kRoot);
    if (!root) {
        message = rulesFile.string() + ": the root element is not " + kRoot;
        return 1;
    }
    for (const Entry& e : kEntries) appendEntry(root, e);

    // The full text is built in memory first, because the atomic write takes all its bytes in one
    // span.
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string text = out.str();
    if (!writeFileAtomically(rulesFile, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                             ec)) {
        message = rulesFile.string() + ": cannot write: " + ec.message();
        return 1;
    }
    return 0;
}

}  // namespace qb::rules
