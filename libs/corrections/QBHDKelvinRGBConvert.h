#pragma once
// Colour temperature and tint to white-balance gains and back. The forward direction is a
// chromatic adaptation (Bradford) from the temperature's white to 6500 K; the way back reads a
// 40 × 40 × 40 table over gains 0.25 … 10 that is made once by inverting the forward maths.

#include <array>
#include <cstddef>

namespace qb::corrections {

// Fields 2, 3 and 4 are red, green and blue; 0 and 1 are not read.
struct kelvinRGB {
    double v[5] = {0, 0, 1, 1, 1};
    double& red() { return v[2]; }
    double& green() { return v[3]; }
    double& blue() { return v[4]; }
};

class QBHDKelvinRGBConvert {
public:
    static constexpr int kGrid = 40;

    // Writes the gains for the temperature and tint, keeping the average of the gains the
    // record held; each limited to 0.4 … 10. Always true.
    bool getRGBfromKelvinTint(double kelvin, double tint, kelvinRGB& rgb) const;
    // Whole-number temperature and tint of the gains; false (nothing written) when the table
    // gives no number.
    bool getKelvinTintFromRGB(kelvinRGB rgb, double* kelvin, double* tint) const;
    // Whether the gains are what getRGBfromKelvinTint makes of this temperature and tint from
    // some average (single precision, as the gains are stored). The way back through the table
    // cannot tell this: gains at their limits have lost what set them, and the table is coarse.
    bool gainsComeFrom(double kelvin, double tint, kelvinRGB rgb) const;

    // Chromaticity of a temperature on the Planckian locus (0.33, 0.33 outside 1667 … 25000).
    static void k2xy(double kelvin, double* x, double* y);
    // The grid cell of a gain and the (unlimited) fraction within it.
    static int find_interp_index(double v, double* fraction);
    static double gridValue(int i) { return 0.25 * (i + 1); }

    // Kelvin, tint and intensity of one table entry.
    using Entry = std::array<float, 3>;
    static const Entry& lut(int r, int g, int b);
};

}  // namespace qb::corrections
