/*
 * Makes random identifiers and spells bytes as hex; uuidString takes its digits from hexString and
 * only adds the dashes.
 */
#include "Uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace qb::platform {

UuidBytes randomUuid()
{
    UuidBytes b{};
    std::size_t got = 0;
    // getrandom may be interrupted or give fewer bytes than asked, so the loop goes on from the
    // first unfilled byte.
    while (got < b.size()) {
        const ssize_t n = ::getrandom(b.data() + got, b.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no entropy source at all: nothing sensible to name things with
        }
        got += static_cast<std::size_t>(n);
    }
    // The low four bits stay random: 0xAB becomes 0x4B.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    // The low six bits stay random and the top two become 10: 0xFF becomes 0xBF.
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return b;
}

std::string hexString(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        s.push_back(kDigits[bytes[i] >> 4]);
        s.push_back(kDigits[bytes[i] & 15]);
    }
    return s;
}

std::string uuidString(const UuidBytes& b)
{
    const std::string hex = hexString(b.data(), b.size());
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
           hex.substr(20, 12);
}

}  // namespace qb::platform
