/*
 * Builds a table of truncated square roots and computes single roots of wider values.
 */
#include "libs/runtime/InverseLookupTable.h"

#include <cmath>

namespace qb::runtime {

InverseLookupTable::InverseLookupTable() : table_(65536) {
    for (std::uint32_t i = 0; i < table_.size(); ++i) table_[i] = static_cast<std::int32_t>(std::sqrt(static_cast<float>(i)));
}

std::uint32_t sqrt3(std::uint64_t value) {
    // A large value can round when converted to double, so this is an estimate that the loops then
    // correct.
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(value)));
    while (r * r > value) --r;
    while ((r + 1) * (r + 1) <= value) ++r;
    return static_cast<std::uint32_t>(r);
}

}  // namespace qb::runtime
