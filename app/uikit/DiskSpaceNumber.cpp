#include "app/uikit/DiskSpaceNumber.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qb {
namespace {

// The count as a signed 64-bit integer, saturating rather than overflowing.
std::int64_t wholeBytes(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(v);
}

}  // namespace

QString DiskSpaceNumber::stringValue() const
{
    const std::int64_t n = wholeBytes(rawValue_);
    if (n <= 999) {
        // A number's own text: whole numbers without a fraction.
        if (std::isfinite(rawValue_) && std::floor(rawValue_) == rawValue_ && std::fabs(rawValue_) < 1e15)
            return QString::number(qint64(rawValue_));
        return QString::number(rawValue_, 'g', 17);
    }
    if (n <= 999'999) return QString::asprintf("%3.2fKB", rawValue_ / 1e3);
    if (n <= 999'999'999) return QString::asprintf("%3.2fMB", rawValue_ / 1e6);
    if (n <= 999'999'999'999) return QString::asprintf("%3.2fGB", rawValue_ / 1e9);
    return QString::asprintf("%3.2fTB", rawValue_ / 1e12);
}

}  // namespace qb
