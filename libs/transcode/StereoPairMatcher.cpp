#include "libs/transcode/StereoPairMatcher.h"

#include <cstring>
#include <new>

struct StereoMatcher {
    uint32_t pairs = 0;
    uint32_t bad = 0;
};

namespace {

constexpr uint32_t kGUID = uint32_t('G') | uint32_t('U') << 8 | uint32_t('I') << 16 | uint32_t('D') << 24;

// FF A4, the channel count, as walkers look tags up: by absolute value.
constexpr uint16_t kChannelCountTag = uint16_t(-int16_t(0xFFA4));

}  // namespace

extern "C" {

int StereoMatchCreate(StereoMatcher** matcher) {
    if (!matcher) return -1;
    *matcher = new (std::nothrow) StereoMatcher;
    return *matcher ? 0 : -1;
}

int StereoMatch(StereoMatcher* matcher, unsigned char* sample, uint32_t length, uint32_t) {
    if (!matcher) return -1;
    ++matcher->pairs;
    uint16_t channels = 0;
    uint32_t size = 0;
    uint8_t type = 0;
    const unsigned char* guid =
        sample && length <= INT32_MAX ? MetaDataFindInSample(sample, int32_t(length), kGUID, &size, &type) : nullptr;
    // The second channel starts with its own header (the codec's magic segment) after the
    // first channel's chunk; its identifier is looked up from there.
    bool ok = guid && GetTuplet(sample, int32_t(length), kChannelCountTag, &channels) && channels == 2;
    if (ok) {
        const std::ptrdiff_t past = guid + size - sample;
        const unsigned char* second = nullptr;
        uint32_t secondSize = 0;
        for (std::ptrdiff_t at = (past + 3) / 4 * 4; at + 4 <= std::ptrdiff_t(length) && !second; at += 4)
            if (sample[at] == 0x00 && sample[at + 1] == 0x01 && sample[at + 2] == 0x51 && sample[at + 3] == 0x42)
                second = MetaDataFindInSample(sample + at, int32_t(length - at), kGUID, &secondSize, &type);
        ok = second && secondSize == size && std::memcmp(second, guid, size) == 0;
    }
    if (!ok) ++matcher->bad;
    return ok ? 0 : -1;
}

void StereoMatchCounts(const StereoMatcher* matcher, uint32_t* pairs, uint32_t* bad) {
    if (pairs) *pairs = matcher ? matcher->pairs : 0;
    if (bad) *bad = matcher ? matcher->bad : 0;
}

void StereoMatchClose(StereoMatcher* matcher) { delete matcher; }

}  // extern "C"
