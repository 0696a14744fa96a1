#pragma once
// Integer square roots of 0 … 65535 (0 … 255), made once and shared read-only by the threads
// of a frame blend stage.

#include <cstdint>
#include <memory>
#include <vector>

namespace qb::runtime {

class InverseLookupTable {
public:
    InverseLookupTable();
    const std::int32_t* BlendValues() const { return table_.data(); }
    std::int32_t BlendInverseOf(std::uint16_t index) const { return table_[index]; }

private:
    std::vector<std::int32_t> table_;
};

// Integer square root, rounded down.
std::uint32_t sqrt3(std::uint64_t value);

}  // namespace qb::runtime
