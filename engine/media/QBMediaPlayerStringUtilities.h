#pragma once
// The UTF-8 decoder shared by everything that walks title text.

#include <cstdint>

struct QBMediaPlayerStringUtilities {
    // Decodes the character at `bytes` and writes the number of bytes used to `count`. Answers the
    // low 16 bits of the character; 0 with count 0 for invalid or truncated input (a NUL byte
    // gives 0 with count 1). Overlong forms are accepted.
    static std::uint16_t UTF8CharacterToUTF16Character(const unsigned char* bytes, unsigned* count);
};
