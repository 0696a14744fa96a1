#pragma once
// The grouping of an import: the card parsers make clips of the import's work list, pass after
// pass, until a pass takes nothing. Each file is read once: a file a parse read and could not
// describe leaves the list with the files the parse took, so that a card of junk beside one movie
// is read in time that grows with its files, not with their square. No window here, and nothing
// of the document: it runs on a worker, and tells what it finds through its watch.

#include <functional>
#include <string>
#include <vector>

#include "app/document/import/ImportRefusals.h"
#include "libs/common/Value.h"

namespace qb::importflow {

// One parse's clips: pairs {"right", "left"} and mono clips under the parse's keys, and the
// parse's own right-eye clips.
struct GroupedClips {
    qb::Value pairs, mono, right;
};

struct GroupingWatch {
    // Before each file a parser reads, with its path.
    std::function<void(const std::string& path)> reading;
    // Whether to stop (the person pressed Cancel); asked before each file.
    std::function<bool()> cancelled;
    // Each parse's clips, in the order found.
    std::function<void(GroupedClips clips)> found;
};

struct GroupingResult {
    // Files read that became no clip, with why (none when cancelled).
    std::vector<Refusal> refused;
    bool cancelled = false;
};

// `work` holds file URLs (empty entries are passed over). With `limitToJPG` only still sequences
// count.
GroupingResult groupWorkList(std::vector<std::string> work, bool limitToJPG, const GroupingWatch& watch);

}  // namespace qb::importflow
