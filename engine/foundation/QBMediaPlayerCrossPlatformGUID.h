#pragma once
// A 16-byte UUID with a valid flag; its text form (36 lower-case characters) names images,
// requests and entries and is the key of the engine's keyed queues.

#include <array>
#include <cstdint>
#include <string>

class QBMediaPlayerCrossPlatformGUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // A fresh random UUID, valid.
    QBMediaPlayerCrossPlatformGUID();
    // Valid only when the text (up to its first zero byte) is exactly a 36-character UUID in
    // 8-4-4-4-12 hexadecimal form, in either letter case.
    explicit QBMediaPlayerCrossPlatformGUID(const std::string& text);

    // The 36-character lower-case form; empty for an invalid GUID.
    std::string Get() const;
    bool IsValid() const { return valid_; }
    const Bytes& GetBytes() const { return bytes_; }

    // Compares the text forms: all invalid GUIDs are equal to one another.
    bool operator==(const QBMediaPlayerCrossPlatformGUID& other) const;
    bool operator!=(const QBMediaPlayerCrossPlatformGUID& other) const { return !(*this == other); }

    // "00000000-0000-0000-0000-000000000000": valid, all bytes zero.
    static const QBMediaPlayerCrossPlatformGUID NULLGUID;

private:
    Bytes bytes_{};
    bool valid_ = false;
};
