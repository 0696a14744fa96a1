#include "app/import/SetupSorvaneMetadata.h"

#include <array>

namespace qb {

namespace {

constexpr std::int64_t kSorvaneCurve = 0x17101;
constexpr std::int64_t kLookCRC = 0x3F6F5788;  // of "CStyleLUT"
constexpr float kBlurSharpen = 0.5f;

// Three rows of four, as the cameras' colour science gives them; selector 2's last row sums to
// 0.834 and is kept as given.
constexpr std::array<double, 12> kMatrix1 = {1.9483, -0.7832, -0.1631, 0, -0.334, 1.2959, 0.0381, 0,
                                             -0.0723, -0.9277, 2.0, 0};
constexpr std::array<double, 12> kMatrix2 = {1.375, -0.29, -0.085, 0, -0.224, 1.415, -0.191, 0,
                                             -0.083, -0.509, 1.426, 0};

qb::Value matrixValue(const std::array<double, 12>& m) {
    qb::Array out;
    for (double v : m) out.emplace_back(v);
    return out;
}

}  // namespace

void SetupSorvaneMetadata(qb::Value& metadata, std::int32_t matrixSelector) {
    if (!metadata.isDictionary()) metadata = qb::Dictionary{};
    qb::Dictionary& d = *metadata.dictionary();
    d["DCRV"] = kSorvaneCurve;
    d["ECRV"] = kSorvaneCurve;
    d["LOOK"] = "CStyleLUT";
    d["LCRC"] = kLookCRC;
    d["BLSH"] = kBlurSharpen;
    if (matrixSelector == 2) d["COLM"] = matrixValue(kMatrix2);
    else if (matrixSelector == 1) d["COLM"] = matrixValue(kMatrix1);
    else return;
    d["BMTX"] = 1;
}

}  // namespace qb
