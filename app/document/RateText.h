#pragma once
// The frame-rate text the import panel and the export options both show: "29.97p", "24p",
// "12.00p" for a rate of no common name.

#include <cmath>
#include <cstdio>
#include <string>

namespace qb::document {

// Empty for a rate that is not a positive finite number.
inline std::string frameRateText(double rate)
{
    if (!std::isfinite(rate) || rate <= 0) return {};
    const auto fixed = [](double r) {
        char text[64];
        std::snprintf(text, sizeof text, "%2.2fp", r);
        return std::string(text);
    };
    struct Row {
        double below;
        const char* text;  // null: the rate itself
    };
    static constexpr Row rows[] = {{15, nullptr},     {15.1, "15p"},  {24, "23.98p"}, {24.1, "24p"},
                                   {25.1, "25p"},     {30.1, "29.97p"}, {48, nullptr}, {48.1, "48p"},
                                   {50.1, "50p"},     {60.01, "59.94p"}};
    for (const Row& row : rows)
        if (rate < row.below) return row.text ? row.text : fixed(rate);
    return fixed(rate);
}

}  // namespace qb::document
