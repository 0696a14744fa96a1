/*
 * Creates, parses, prints and compares 16-byte UUIDs. Parsing sets the bytes and the valid flag
 * together at the end, so rejected text leaves an invalid GUID with zero bytes.
 */
#include "QBMediaPlayerCrossPlatformGUID.h"

#include "platform/Uuid.h"

const QBMediaPlayerCrossPlatformGUID QBMediaPlayerCrossPlatformGUID::NULLGUID(
    std::string("00000000-0000-0000-0000-000000000000"));

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

QBMediaPlayerCrossPlatformGUID::QBMediaPlayerCrossPlatformGUID() : bytes_(qb::platform::randomUuid()), valid_(true) {}

QBMediaPlayerCrossPlatformGUID::QBMediaPlayerCrossPlatformGUID(const std::string& textIn)
{
    // Without a zero byte find returns npos, and substr then takes the whole string.
    const std::string text = textIn.substr(0, textIn.find('\0'));
    if (text.size() != 36) return;
    Bytes parsed{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return;
            ++i;
            continue;
        }
        const int hi = hexDigit(text[i]);
        // Reading i + 1 stays inside the text because each group has an even number of digits; the
        // last pair is at 34 and 35.
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return;
        // For example, "7f" gives 7 << 4 | 15, which is 127.
        parsed[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    bytes_ = parsed;
    valid_ = true;
}

std::string QBMediaPlayerCrossPlatformGUID::Get() const
{
    return valid_ ? qb::platform::uuidString(bytes_) : std::string();
}

bool QBMediaPlayerCrossPlatformGUID::operator==(const QBMediaPlayerCrossPlatformGUID& other) const
{
    if (valid_ != other.valid_) return false;
    return !valid_ || bytes_ == other.bytes_;
}
