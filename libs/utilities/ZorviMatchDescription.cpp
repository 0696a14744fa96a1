/*
 * Reads a clip description into plain fields once, so that sorting and pairing compare members
 * instead of looking up keys again. The constructor fills what the description holds and leaves
 * series number, time gap and partner at their defaults for the matcher to set. The functions
 * after it compare two records: whether they can belong to one series, which comes first, and how
 * far apart they were created.
 */
#include "libs/utilities/ZorviMatchDescription.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "libs/runtime/FourCC.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/utilities/CardNames.h"

namespace qb::utilities {

using namespace qb::transcode;

namespace {

// A number entry as a 32-bit integer (saturated); 0 when absent or not a number.
int intOf(const qb::Value& d, std::string_view key) {
    const qb::Value* v = d.find(key);
    const auto i = v ? v->toInt64() : std::nullopt;
    if (!i) return 0;
    // Clamped before narrowing, so 3000000000 gives 2147483647 instead of wrapping to a negative
    // number.
    return int(std::clamp<std::int64_t>(*i, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// Anything but a dictionary is replaced by an empty one, so the lookups below find nothing and the
// defaults stay.
ZorviMatchDescription::ZorviMatchDescription(const qb::Value& clipDescription)
    : fileDataFormat_(qb::runtime::fourCC("avc1")),
      originalFile_(clipDescription.isDictionary() ? clipDescription : qb::Value(qb::Dictionary{})) {
    const qb::Value& d = originalFile_;
    if (const qb::Value* paths = d.find(kSourceFilePath); paths && paths->array() && !paths->array()->empty())
        if (const std::string* p = paths->array()->front().text()) filePath_ = *p;
    directoryLevel_ = pathComponentCount(filePath_);
    frameWidth_ = intOf(d, kRDCFrameWidth);
    frameHeight_ = intOf(d, kRDCFrameHeight);
    frameCount_ = intOf(d, kClipFrameCount);
    if (const qb::Value* rate = d.find(kClipSourceFrameRate)) frameRate_ = rate->toDouble().value_or(0);
    if (const qb::Value* meta = d.find(kClipMetadata))
        if (const qb::Value* created = meta->find("NSFileCreationDate"); created && created->date())
            fileCreationDate_ = *created->date();
    // Only the number 1 counts as valid; an absent entry or another number gives false.
    if (const qb::Value* valid = d.find(kFileIsValidZorvi)) isValidZorviFile_ = valid->toInt64() == 1;
    if (const qb::Value* format = d.find(kClipDataFormat))
        if (const auto f = format->toInt64()) fileDataFormat_ = std::uint32_t(*f);
    const std::string name = std::filesystem::path(filePath_).filename().string();
    // A bare L or R at the start is enough, so "Lake.mp4" passes as well as "3D_L0001.mp4".
    possible3D_ = beginsIgnoringCase(name, "3D_") || beginsIgnoringCase(name, "L") || beginsIgnoringCase(name, "R");
}

bool ZorviMatchDescription::isSeries(const ZorviMatchDescription& other) const {
    return directoryLevel_ == other.directoryLevel_ && frameWidth_ == other.frameWidth_ &&
           frameHeight_ == other.frameHeight_ && frameRate_ == other.frameRate_ &&
           !sameIgnoringCase(filePath_, other.filePath_);
}

int FileCreateTimeCompare(const ZorviMatchDescription& a, const ZorviMatchDescription& b) {
    const std::string fa = std::filesystem::path(a.filePath()).parent_path().string();
    const std::string fb = std::filesystem::path(b.filePath()).parent_path().string();
    // The folder decides before the date, which keeps each folder's files together for a matcher
    // that chains neighbours only.
    if (const int c = fa.compare(fb)) return c < 0 ? -1 : 1;
    const auto da = a.fileCreationDate(), db = b.fileCreationDate();
    // Two missing dates are equal, and an empty optional sorts before any date.
    if (da == db) return 0;
    return da < db ? -1 : 1;
}

double secondsBetweenCreations(const ZorviMatchDescription& from, const ZorviMatchDescription& to) {
    const auto a = from.fileCreationDate(), b = to.fileCreationDate();
    if (!a || !b) return 0;
    // 2500000 microseconds give 2.5; the result is negative when `to` is the older file, which
    // neighbours from different folders can be.
    return (double(b->microseconds) - double(a->microseconds)) / 1e6;
}

}  // namespace qb::utilities
