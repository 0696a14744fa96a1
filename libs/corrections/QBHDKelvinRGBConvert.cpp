/*
 * Converts a temperature and tint to white-balance gains and finds the temperature and tint behind
 * given gains. The forward path goes from temperature to chromaticity, then through a Bradford
 * adaptation to 6500 K in rawGains, which the public methods scale and limit. The way back
 * interpolates in a table that is filled by running the same forward maths through a least-squares
 * solver, so a change to rawGains changes both directions. The table is shared by all converters
 * and built on the first lookup, which therefore takes much longer than later ones.
 */
#include "QBHDKelvinRGBConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qb::corrections {
namespace {

using Mat = std::array<std::array<double, 3>, 3>;
using Vec = std::array<double, 3>;

constexpr Mat Mbradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
// The rounded inverse of the matrix above; the two must change together.
constexpr Mat Mbradford_inv = {
    {{0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}}};
// This matrix gives XYZ with white at about 100 and the next takes it back to RGB with white at 1,
// so their product is nearly the identity.
constexpr Mat Mrgb2xyz = {{{41.24, 35.76, 18.05}, {21.26, 71.52, 7.22}, {1.93, 11.92, 95.05}}};
constexpr Mat Mxyz2rgb = {{{0.03241, -0.015374, -0.004986}, {-0.009692, 0.01876, 0.000416}, {0.000556, -0.00204, 0.01057}}};

Vec arrmult(const Mat& m, const Vec& v)
{
    Vec out{};
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return out;
}

Mat matmult(const Mat& a, const Mat& b)
{
    Mat out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return out;
}

// Luminance is fixed at 100, so only the colour of the white varies; y must not be zero.
Vec whiteXYZ(double x, double y) { return {100 * x / y, 100, 100 * (1 - x - y) / y}; }

// The unscaled, unlimited gains of a temperature and tint.
Vec rawGains(double kelvin, double tint)
{
    double xw, yw, x, y;
    // The target white comes from the same formula as the source, so 6500 K with no tint cancels
    // out and gives gains of about 1, 1, 1.
    QBHDKelvinRGBConvert::k2xy(6500, &xw, &yw);
    const Vec lmsW = arrmult(Mbradford, whiteXYZ(xw, yw));
    QBHDKelvinRGBConvert::k2xy(kelvin, &x, &y);
    // Tint shifts the white off the locus: a tint of 100 adds 0.04 to x and takes 0.08 from y.
    x += 0.04 * tint / 100;
    y -= 0.08 * tint / 100;
    const Vec lmsS = arrmult(Mbradford, whiteXYZ(x, y));
    Mat d{};
    for (int i = 0; i < 3; ++i) d[i][i] = lmsW[i] / lmsS[i];
    // Read from the right: into cone responses, scale each by target over source, and back to XYZ.
    const Mat m = matmult(Mbradford_inv, matmult(d, Mbradford));
    return arrmult(Mxyz2rgb, arrmult(m, arrmult(Mrgb2xyz, {1, 1, 1})));
}

constexpr double kMinKelvin = 1667, kMaxKelvin = 15000, kMinTint = -100, kMaxTint = 100;

// The direction of a temperature's gains (they sum to 1).
Vec direction(double kelvin, double tint)
{
    // Dividing by the sum removes brightness: gains 2, 1, 1 and 4, 2, 2 both become 0.5, 0.25,
    // 0.25.
    const Vec g = rawGains(kelvin, tint);
    const double s = g[0] + g[1] + g[2];
    return {g[0] / s, g[1] / s, g[2] / s};
}

// The temperature and tint whose gains point the way of `want` (also summing to 1), from a
// start nearby: Gauss-Newton in reciprocal temperature, held within the limits.
std::pair<double, double> solve(const Vec& want, double kelvin, double tint)
{
    // Colour changes far more evenly with reciprocal temperature than with kelvin, which suits the
    // linear steps; 6500 K is about 153.8 here.
    double u = 1e6 / kelvin, t = tint;
    for (int it = 0; it < 12; ++it) {
        const Vec d0 = direction(1e6 / u, t);
        // The slopes in u and t are measured by small forward differences of 0.01.
        const Vec du = direction(1e6 / (u + 0.01), t);
        const Vec dt = direction(1e6 / u, t + 0.01);
        Vec r{}, ju{}, jt{};
        for (int i = 0; i < 3; ++i) {
            r[i] = d0[i] - want[i];
            ju[i] = (du[i] - d0[i]) / 0.01;
            jt[i] = (dt[i] - d0[i]) / 0.01;
        }
        // Sums for the two-by-two normal equations, which fit three colour differences with two
        // unknowns.
        double a = 0, b = 0, c = 0, p = 0, q = 0;
        for (int i = 0; i < 3; ++i) {
            a += ju[i] * ju[i], b += ju[i] * jt[i], c += jt[i] * jt[i];
            p += ju[i] * r[i], q += jt[i] * r[i];
        }
        const double det = a * c - b * b;
        // Written as a negation so that a NaN determinant also ends the search, keeping the last
        // values.
        if (!(std::abs(det) > 1e-30)) break;
        const double stepU = (c * p - b * q) / det, stepT = (a * q - b * p) / det;
        u = std::clamp(u - stepU, 1e6 / kMaxKelvin, 1e6 / kMinKelvin);
        t = std::clamp(t - stepT, kMinTint, kMaxTint);
        // The test uses the steps before limiting, so a search pressed against a limit may run all
        // twelve rounds.
        if (std::abs(stepU) < 1e-6 && std::abs(stepT) < 1e-6) break;
    }
    return {1e6 / u, t};
}

// The table, made once: for every grid point the temperature and tint whose gains point the
// same way. Each row along blue starts from a coarse search and then from its neighbour.
struct Table {
    std::unique_ptr<QBHDKelvinRGBConvert::Entry[]> e{
        new QBHDKelvinRGBConvert::Entry[std::size_t(QBHDKelvinRGBConvert::kGrid) * QBHDKelvinRGBConvert::kGrid *
                                        QBHDKelvinRGBConvert::kGrid]};
    Table()
    {
        constexpr int n = QBHDKelvinRGBConvert::kGrid;
        struct Coarse {
            double k, t;
            Vec dir;
        };
        // Starting points for the solver: 54 temperatures by 21 tints, 1134 directions computed
        // once and reused for every row.
        std::vector<Coarse> coarse;
        for (double k = 1700; k <= kMaxKelvin; k += 250)
            for (double t = kMinTint; t <= kMaxTint; t += 10) coarse.push_back({k, t, direction(k, t)});
        for (int r = 0; r < n; ++r)
            for (int g = 0; g < n; ++g) {
                // These carry over from one blue step to the next, so the blue loop must run in
                // order.
                double k = 6500, t = 0;
                for (int b = 0; b < n; ++b) {
                    const Vec grid = {QBHDKelvinRGBConvert::gridValue(r), QBHDKelvinRGBConvert::gridValue(g),
                                      QBHDKelvinRGBConvert::gridValue(b)};
                    // Grid values start at 0.25, so the sum is at least 0.75 and the division is
                    // sound.
                    const double sum = grid[0] + grid[1] + grid[2];
                    const Vec want = {grid[0] / sum, grid[1] / sum, grid[2] / sum};
                    if (b == 0) {
                        double best = 1e300;
                        for (const auto& c : coarse) {
                            double d = 0;
                            for (int i = 0; i < 3; ++i) d += (c.dir[i] - want[i]) * (c.dir[i] - want[i]);
                            if (d < best) best = d, k = c.k, t = c.t;
                        }
                    }
                    std::tie(k, t) = solve(want, k, t);
                    // The third number is the average gain, which the direction alone would lose.
                    e[(std::size_t(r) * n + g) * n + b] = {float(k), float(t), float(sum / 3)};
                }
            }
    }
};

}  // namespace

void QBHDKelvinRGBConvert::k2xy(double T, double* x, double* y)
{
    // Outside the range the fits below do not hold, so a fixed near-white point is returned.
    if (T < 1667 || T > 25000) {
        *x = *y = 0.33;
        return;
    }
    const double t2 = T * T, t3 = t2 * T;
    const double X = T <= 4000 ? -266123900 / t3 - 234358 / t2 + 877.6956 / T + 0.17991
                               : -3025846900 / t3 + 2107037.9 / t2 + 222.6347 / T + 0.24039;
    // Y is a cubic in X, so X must be found first; 6500 K gives about 0.3135 and 0.3237.
    double Y;
    if (T <= 2222)
        Y = -1.1063814 * X * X * X - 1.3481102 * X * X + 2.18555832 * X - 0.20219683;
    else if (T <= 4000)
        Y = -0.9549476 * X * X * X - 1.37418593 * X * X + 2.09137015 * X - 0.16748867;
    else
        Y = 3.081758 * X * X * X - 5.8733867 * X * X + 3.75112997 * X - 0.37001483;
    *x = X;
    *y = Y;
}

int QBHDKelvinRGBConvert::find_interp_index(double v, double* fraction)
{
    // The limited value only picks the cell, keeping i + 1 on the grid. A gain of 1.1 gives cell 3
    // and fraction 0.4; a gain of 12 gives cell 38 and fraction 9.
    const double limited = std::clamp(v, 0.25, 10.0);
    int i = 0;
    for (int c = 0; c < kGrid - 1; ++c)
        if (gridValue(c) <= limited && limited <= gridValue(c + 1)) {
            i = c;
            break;
        }
    // The unlimited value: gains outside the grid extrapolate from the edge cell.
    *fraction = (v - gridValue(i)) / (gridValue(i + 1) - gridValue(i));
    return i;
}

const QBHDKelvinRGBConvert::Entry& QBHDKelvinRGBConvert::lut(int r, int g, int b)
{
    // Initialised once even when threads race for the first call. The indices are not checked and
    // must each be 0 to 39.
    static const Table table;
    return table.e[(std::size_t(r) * kGrid + g) * kGrid + b];
}

bool QBHDKelvinRGBConvert::getRGBfromKelvinTint(double kelvin, double tint, kelvinRGB& rgb) const
{
    // The record is both input and output, so its sum must be taken before the loop overwrites it.
    // Limiting comes after scaling, so a limited gain shifts the average.
    const double sum = rgb.red() + rgb.green() + rgb.blue();
    const Vec g = rawGains(kelvin, tint);
    const double scale = (sum / 3) / ((g[0] + g[1] + g[2]) / 3);
    double* out[] = {&rgb.red(), &rgb.green(), &rgb.blue()};
    for (int i = 0; i < 3; ++i) *out[i] = std::clamp(g[i] * scale, 0.4, 10.0);
    return true;
}

bool QBHDKelvinRGBConvert::gainsComeFrom(double kelvin, double tint, kelvinRGB rgb) const
{
    if (!std::isfinite(kelvin) || !std::isfinite(tint)) return false;
    const Vec raw = rawGains(kelvin, tint);
    const double got[] = {rgb.red(), rgb.green(), rgb.blue()};
    constexpr double kTolerance = 1e-5, kLow = 0.4, kHigh = 10;
    // The scale comes from a gain the limits left alone; the others must follow from it.
    double scale = 0;
    // For gains 0.4, 1.2, 2.4 red sits at the limit and is passed over, so green sets the scale.
    // If all three are at limits, no scale is found and the answer is false.
    for (int i = 0; i < 3 && scale == 0; ++i)
        if (got[i] > kLow * (1 + kTolerance) && got[i] < kHigh * (1 - kTolerance) && raw[i] > 0)
            scale = got[i] / raw[i];
    if (!(scale > 0) || !std::isfinite(scale)) return false;
    // The limits are applied again here so that a gain cut off at 0.4 or 10 still matches.
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(std::clamp(raw[i] * scale, kLow, kHigh) - got[i]) <= kTolerance * std::abs(got[i])))
            return false;
    return true;
}

bool QBHDKelvinRGBConvert::getKelvinTintFromRGB(kelvinRGB rgb, double* kelvin, double* tint) const
{
    double f[3];
    const int i = find_interp_index(rgb.red(), &f[0]);
    const int j = find_interp_index(rgb.green(), &f[1]);
    const int k = find_interp_index(rgb.blue(), &f[2]);
    double kti[3] = {0, 0, 0};
    // The bits of c choose a corner of the cell: 5 takes the upper red, lower green and upper
    // blue. The eight weights sum to 1, though outside the grid some are negative.
    for (int c = 0; c < 8; ++c) {
        const int dr = c >> 2 & 1, dg = c >> 1 & 1, db = c & 1;
        const double w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
        const Entry& e = lut(i + dr, j + dg, k + db);
        for (int n = 0; n < 3; ++n) kti[n] += w * e[n];
    }
    // A NaN gain ends up here, because it makes its fraction and so the weights NaN.
    if (std::isnan(kti[0]) || std::isnan(kti[1]) || std::isnan(kti[2])) {
        std::fprintf(stderr, "%s, %s, %s is NAN\n", std::isnan(kti[0]) ? "kti[0]" : "",
                     std::isnan(kti[1]) ? "kti[1]" : "", std::isnan(kti[2]) ? "kti[2]" : "");
        return false;
    }
    *kelvin = std::trunc(kti[0]);
    *tint = std::trunc(kti[1]);
    // The results were cut toward zero, not rounded: 5499.8 becomes 5499 and a tint of -3.7
    // becomes -3.
    return true;
}

}  // namespace qb::corrections
