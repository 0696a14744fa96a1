/*
 * Turns values into field text and back; the pattern sets decimals and percent, while the limits
 * act only in parse.
 */
#include "NumberFormatter.h"

#include <cmath>

namespace qb::panels {

NumberFormatter::NumberFormatter(const QString& pattern)
{
    const QString positive = pattern.section(QLatin1Char(';'), 0, 0);
    percent_ = positive.contains(QLatin1Char('%'));
    const int dot = positive.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // Counting stops at the first other character: "0.0%" gives one decimal.
        for (int i = dot + 1; i < positive.size() && positive[i] == QLatin1Char('0'); ++i) ++decimals_;
    }
}

QString NumberFormatter::format(double value) const
{
    double shown = percent_ ? value * 100.0 : value;
    // "-0.000" reads as a fault to users; the pattern's negative part is only for real negatives.
    if (std::abs(shown) < 0.5 * std::pow(10.0, -decimals_)) shown = 0;
    // With "0%", 0.256 has become 25.6 and is rounded to "26%".
    QString text = QString::number(shown, 'f', decimals_);
    if (percent_) text += QLatin1Char('%');
    return text;
}

std::optional<double> NumberFormatter::parse(const QString& text) const
{
    QString t = text.trimmed();
    if (percent_ && t.endsWith(QLatin1Char('%'))) t.chop(1);
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    // Done before the limits are checked, since they are factors: "50%" is compared as 0.5.
    if (percent_) v /= 100.0;
    if (minimum_ && v < *minimum_) return std::nullopt;
    if (maximum_ && v > *maximum_) return std::nullopt;
    return v;
}

}  // namespace qb::panels
