#pragma once
// Random (version 4) UUIDs from the kernel's generator.

#include <array>
#include <cstdint>
#include <string>

namespace qb::platform {

using UuidBytes = std::array<std::uint8_t, 16>;

UuidBytes randomUuid();
// 36 characters, lower case, grouped 8-4-4-4-12.
std::string uuidString(const UuidBytes& bytes);
// Two lower-case hex digits per byte, nothing between: safe in file and semaphore names.
std::string hexString(const std::uint8_t* bytes, std::size_t count);

}  // namespace qb::platform
