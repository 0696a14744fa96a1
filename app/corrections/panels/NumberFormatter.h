#pragma once
// The number format of a panel's value field: a pattern as "0.000;-0.000" (three decimals),
// "0;-0" (whole numbers) or "0%;-0%" (a factor shown as a percentage), with optional limits.
// Text outside the limits, or not a number, is refused, and the field shows the value again.

#include <QString>

#include <optional>

namespace qb::panels {

class NumberFormatter {
public:
    explicit NumberFormatter(const QString& pattern = QStringLiteral("0.000;-0.000"));

    int decimals() const { return decimals_; }
    bool percent() const { return percent_; }
    std::optional<double> minimum() const { return minimum_; }
    std::optional<double> maximum() const { return maximum_; }
    void setMinimum(std::optional<double> v) { minimum_ = v; }
    void setMaximum(std::optional<double> v) { maximum_ = v; }

    QString format(double value) const;
    // The value the text stands for (a percentage as its factor); nothing for other text or a
    // value outside the limits.
    std::optional<double> parse(const QString& text) const;

private:
    int decimals_ = 0;
    bool percent_ = false;
    std::optional<double> minimum_;
    std::optional<double> maximum_;
};

}  // namespace qb::panels
