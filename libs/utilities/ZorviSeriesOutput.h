#pragma once
// The last step of every camera-clip import: matched right-eye (or single) and left-eye records
// become two dictionaries of clip descriptions under the same keys "0000", "0001", … in output
// order, right records first. A pair's left description sits under its right one's key; a
// right file without a partner of its own may have one found on its card. Callers differ in
// which records search, whether left files must be H.264 too, and what description a record
// gives, so those are passed in.

#include <functional>
#include <string>

#include "libs/common/Value.h"
#include "libs/utilities/ZorviFileMatcher.h"

namespace qb::utilities {

// "%04d" of the running clip number.
std::string clipKey(int n);

// Only H.264 clips are converted; a record without a data format is taken as one.
bool isAvc1(const ZorviMatchDescription& record);

struct SeriesOutputRules {
    // What goes into a dictionary for a record.
    std::function<qb::Value(const ZorviMatchDescription&)> describe;
    // Whether a right record takes a partner at all (its link, or one found on its card).
    std::function<bool(const ZorviMatchDescription&)> rightTakesPartner;
    // Whether an unlinked left record looks for its partner on its card.
    std::function<bool(const ZorviMatchDescription&)> leftSearches;
    // The other eye's description found on the card, or null.
    std::function<qb::Value(const ZorviMatchDescription&)> searchPartner;
    bool leftMustBeAvc1 = false;
};

struct SeriesOutput {
    qb::Dictionary right, left;
    int clips = 0;  // keys used
};

SeriesOutput outputSeries(const MatchRecords& right, const MatchRecords& left, const SeriesOutputRules& rules);

}  // namespace qb::utilities
