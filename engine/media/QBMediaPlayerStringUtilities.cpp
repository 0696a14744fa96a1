/*
 * Turns one UTF-8 sequence into a single 16-bit code: the lead byte fixes how many continuation
 * bytes follow, each adds six bits, and a bad sequence gives count 0.
 */
#include "engine/media/QBMediaPlayerStringUtilities.h"

std::uint16_t QBMediaPlayerStringUtilities::UTF8CharacterToUTF16Character(const unsigned char* bytes,
                                                                         unsigned* count)
{
    if (!bytes) {
        if (count) *count = 0;
        return 0;
    }
    // Without count a caller could not tell a NUL from a failure, so nothing is decoded.
    if (!count) return 0;
    const unsigned lead = bytes[0];
    if (lead < 0x80) {
        *count = 1;
        return std::uint16_t(lead);
    }
    unsigned more;
    std::uint32_t value;
    if (lead >= 0xC0 && lead <= 0xDF) {
        more = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        more = 3;
        value = lead & 0x07;
    } else {
        *count = 0;
        return 0;
    }
    // Stops at the first byte that is not a continuation, so a NUL terminator is never passed.
    for (unsigned i = 1; i <= more; ++i) {
        const unsigned b = bytes[i];
        if (b < 0x80 || b > 0xBF) {
            *count = 0;
            return 0;
        }
        // For E2 82 AC the value goes from 2 to 130 to 8364, which is U+20AC.
        value = value * 64 + (b & 0x3F);
        if ((value >= 0xD800 && value <= 0xDFFF) || value >= 0x110000) {
            *count = 0;
            return 0;
        }
    }
    *count = more + 1;
    return std::uint16_t(value & 0xFFFF);
}
