#include "libs/utilities/ZorviSeriesOutput.h"

#include <cstdio>
#include <set>

#include "libs/runtime/FourCC.h"

namespace qb::utilities {

std::string clipKey(int n) {
    char key[16];
    std::snprintf(key, sizeof key, "%04d", n);
    return key;
}

bool isAvc1(const ZorviMatchDescription& record) { return record.fileDataFormat() == qb::runtime::fourCC("avc1"); }

SeriesOutput outputSeries(const MatchRecords& right, const MatchRecords& left, const SeriesOutputRules& rules) {
    SeriesOutput out;
    // The left files the right ones took, by their paths: a partner found on the card is a
    // description of its own.
    std::set<std::string> taken;
    for (const auto& r : right) {
        if (!isAvc1(*r)) continue;
        const std::string key = clipKey(out.clips++);
        out.right[key] = rules.describe(*r);
        if (!rules.rightTakesPartner(*r)) continue;
        if (const auto partner = r->matchingFile()) {
            out.left[key] = rules.describe(*partner);
            taken.insert(partner->filePath());
        } else if (qb::Value found = rules.searchPartner(*r); !found.isNull()) {
            taken.insert(ZorviMatchDescription(found).filePath());
            out.left[key] = std::move(found);
        }
    }
    // Left files the right ones did not take: with a partner found on the card, or alone. A left
    // file matched to a right one that takes no partner (not the camera's, or not H.264) is one
    // of these: both eyes then come out alike, neither is lost.
    for (const auto& l : left) {
        if (taken.count(l->filePath()) || (rules.leftMustBeAvc1 && !isAvc1(*l))) continue;
        const std::string key = clipKey(out.clips++);
        qb::Value partner = rules.leftSearches(*l) ? rules.searchPartner(*l) : qb::Value();
        if (partner.isNull()) {
            out.right[key] = rules.describe(*l);
        } else {
            out.right[key] = std::move(partner);
            out.left[key] = rules.describe(*l);
        }
    }
    return out;
}

}  // namespace qb::utilities
