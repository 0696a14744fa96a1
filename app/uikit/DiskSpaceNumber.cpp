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

QString diskSpaceString(double bytes)
{
    const std::int64_t n = wholeBytes(bytes);
    if (n <= 999) {
        // A number's own text: whole numbers without a fraction.
        if (std::isfinite(bytes) && std::floor(bytes) == bytes && std::fabs(bytes) < 1e15)
            return QString::number(qint64(bytes));
        return QString::number(bytes, 'g', 17);
    }
    if (n <= 999'999) return QString::asprintf("%3.2fKB", bytes / 1e3);
    if (n <= 999'999'999) return QString::asprintf("%3.2fMB", bytes / 1e6);
    if (n <= 999'999'999'999) return QString::asprintf("%3.2fGB", bytes / 1e9);
    return QString::asprintf("%3.2fTB", bytes / 1e12);
}

}  // namespace qb
