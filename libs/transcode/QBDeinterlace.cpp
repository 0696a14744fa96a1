/*
 * Removes pulldown cadence and interlacing from a stream of frames, one frame per call of
 * processCreateFrame, which passes on, changes, replaces or drops it. Types 1, 2, 3, 7 and 8
 * compare sampled luma with that of the frame before, while types 4, 5 and 6 follow a fixed count.
 * The cadence position, the level kept for each phase and the held frame carry over between calls,
 * so frames must arrive in order, after initParameters has reset the counters. A dropped frame may
 * be held so that the next one can take a field from it.
 */
#include "libs/transcode/QBDeinterlace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libs/runtime/RuntimeLog.h"
#include "libs/runtime/videoFrame.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"

namespace qb::transcode {

using namespace qb::runtime;

namespace {

// Length of the repeating cadence in frames. pullDownFrameCount_ runs from 0 to 4 and selects the
// ratios_ entry of the current phase; -1 means no phase has been set yet.
constexpr int kPhases = 5;

// The floating-point root can be slightly off for large values, so the loops settle on the largest
// r with r * r <= v: 24 gives 4, 25 gives 5.
std::int64_t integerRoot(std::uint64_t v) {
    auto r = std::uint64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return std::int64_t(r);
}

// The luma of pixel x of a row, for the formats the test samples; -1 when the row is too short.
int lumaAt(const std::uint8_t* row, std::uint64_t rowBytes, FourCC format, std::uint32_t x) {
    switch (format) {
    case k2vuy: {
        // Chroma and luma bytes alternate, chroma first, so luma sits at the odd bytes: x = 3
        // reads byte 7.
        const std::uint64_t at = 2 * std::uint64_t{x} + 1;
        return at < rowBytes ? row[at] : -1;
    }
    case kYU64: {
        const std::uint64_t at = 4 * std::uint64_t{x};
        if (at + 2 > (rowBytes & ~std::uint64_t{1})) return -1;
        std::uint16_t v;
        std::memcpy(&v, row + at, 2);
        return v;
    }
    case kV210: {
        // Lands on the first word of a 16-byte group near the pixel, not on the exact pixel, which
        // is enough for comparing frames. For x = 64, 21 * 64 / 32 is 42, rounded down to 40, so
        // the word at byte 160 is read.
        const std::uint64_t at = 4 * ((21 * std::uint64_t{x} / 32) & ~std::uint64_t{3});
        if (at + 4 > rowBytes) return -1;
        const std::uint32_t word = std::uint32_t(row[at]) | std::uint32_t(row[at + 1]) << 8 |
                                   std::uint32_t(row[at + 2]) << 16 | std::uint32_t(row[at + 3]) << 24;
        // The first word of a group carries a 10-bit luma in bits 10 to 19; dropping its two low
        // bits gives the same 8-bit scale as k2vuy.
        return int((word >> 12) & 0xFF);
    }
    default: return -1;
    }
}

// Must hold before rows are addressed through the pitch. The product is taken in 64 bits so that a
// large row size can't wrap and pass the test.
bool holdsRows(const videoFrame& f) {
    return f.height() > 0 && f.rowSize() > 0 &&
           f.imageData().size() >= std::uint64_t{f.rowSize()} * f.height();
}

}  // namespace

QBPipeDeinterlace::QBPipeDeinterlace(const qb::Value& parameters, PipeIn inp, PipeOut outp, int threadsToSpawn)
    : PipeElement(PipePayload::make(parameters), inp, outp, threadsToSpawn, workerClass<QBDeinterlace>(),
                  "QBDeinterlace") {}

void QBDeinterlace::initParameters(const PipePayload& parameters) {
    if (const qb::Value* p = parameters.get<qb::Value>()) convertParameters_ = *p;
    ratios_.fill(0);
    pixelTotal_ = 0;
    doDeinterlace_ = switchOn(convertParameters_, kMOVDeinterlace);
    swapChroma_ = switchOn(convertParameters_, kSwapInterlaceChroma);
    // Clamped before the cast, so a negative entry becomes 0 (no pulldown) instead of wrapping to
    // a huge type number.
    pullDownType_ = std::uint32_t(std::clamp<std::int64_t>(intEntry(convertParameters_, kMOVPulldown).value_or(0), 0,
                                                           UINT32_MAX));
    blendChroma_ = switchOn(convertParameters_, kFilter420To422);
    // Marks that no frame has been seen: processCreateFrame then checks the frame rate and picks
    // the starting phase.
    pullDownFrameCount_ = -1;
    framesTested_ = framesDelivered_ = framesRepeated_ = 0;
    matchFound_ = possibleSceneDetect_ = false;
}

// Sums the squared luma changes on a coarse grid against the values in lastPixels_, then stores
// the new values there, so calling it twice for one frame would lose the real difference. It also
// leaves in pixelTotal_ a measure of how bright the samples are. An unsampled frame gives 0 for
// both.
std::uint64_t QBDeinterlace::sampleDifference(const videoFrame& frame) {
    pixelTotal_ = 0;
    const std::uint32_t w = frame.width(), h = frame.height();
    const FourCC format = frame.getFrameFormat();
    // Below 32 columns or 128 rows the grid's steps are 0: such frames are not sampled.
    if (w < 32 || h < 128 || !holdsRows(frame)) return 0;
    if (format != k2vuy && format != kYU64 && format != kV210) return 0;
    // For 1920 x 1080 the steps are 60 columns and 32 rows, giving 32 columns from x = 30 and 25
    // rows from y = 16. Rounding rowStep to a multiple of 4 keeps y even, so the samples stay
    // within one field.
    const std::uint32_t xStep = w / 32, rowStep = (h / 32) & ~3u;
    const std::uint64_t pitch = frame.rowSize();
    const std::uint8_t* data = frame.getImage();
    // 64-bit sums: 16-bit samples squared overflow 32 bits after a few of them.
    std::uint64_t difference = 0;
    std::size_t i = 0;
    for (std::uint32_t y = rowStep / 2; y < 3 * h / 4; y += rowStep) {
        // Picks the field that mergeField leaves in place: odd rows below 550 lines, even rows in
        // taller frames.
        const std::uint32_t row = h < 550 ? (y | 1) : y;
        if (row + 1 >= h) break;
        const std::uint8_t* line = data + row * pitch;
        for (std::uint32_t x = w / 64; x < w && i < lastPixels_.size(); x += xStep, ++i) {
            const int value = lumaAt(line, pitch, format, x), below = lumaAt(line + pitch, pitch, format, x);
            if (value < 0 || below < 0) break;
            const std::int64_t d = std::int64_t{lastPixels_[i]} - value;
            difference += std::uint64_t(d * d);
            lastPixels_[i] = std::uint16_t(value);
            // Values of 30 or less add nothing, so a nearly black frame leaves pixelTotal_ at 0
            // and adaptiveCadence doesn't ask for deinterlacing on its account.
            const std::int64_t a = std::max(0, value - 30), b = std::max(0, below - 30);
            pixelTotal_ += a * a + b * b;
        }
    }
    return difference;
}

// Keeps a running average of the frame difference for the current phase. A level below 4 counts as
// unset and is replaced by m; otherwise old and new are blended, so level 100 and m = 200 with k =
// 0.75 give 75 + 50 = 125. m must not be 0, which IsRepeatedFrame ensures.
void QBDeinterlace::updateLevels(std::int64_t m) {
    const std::int32_t phase = pullDownFrameCount_;
    if (phase < 0) return;
    const float level = ratios_[phase];
    if (level < 4) {
        ratios_[phase] = float(m);
        return;
    }
    float k = 0.75f;
    // After 200 tested frames the average reacts more slowly: at 1200 frames log10(1000) * 0.04
    // adds 0.12, making k 0.87. The addition stops at 0.16.
    if (pullDownType_ != 8 && framesTested_ > 200)
        k += std::clamp(float(std::log10(double(framesTested_ - 200)) * 0.04), 0.0f, 0.16f);
    float next = level * k;
    // With k = 0.75 a measurement of up to four times the level is blended in. For type 8 a larger
    // one, such as 200 against a level of 40, takes the reset below, unless a scene change is
    // already pending.
    if (1 - k <= level / float(m) || possibleSceneDetect_) {
        next += float(m) * (1 - k);
    } else if (pullDownType_ == 8) {
        // A jump: a scene change starts the cadence search again.
        std::fill(ratios_.begin(), ratios_.begin() + kPhases, 0.0f);
        possibleSceneDetect_ = true;
        framesTested_ = 1;
        return;
    } else {
        next += float(m) * (1 - k);
    }
    ratios_[phase] = next;
}

// On equal levels the earliest phase wins.
int QBDeinterlace::smallestLevel() const {
    int best = 0;
    for (int i = 1; i < kPhases; ++i)
        if (ratios_[i] < ratios_[best]) best = i;
    return best;
}

// Measures the frame, updates the level of the current phase and then decides by pulldown type.
// Types 2 and 3 also advance the phase here; for types 1 and 8 the answer stays false, and
// adaptiveCadence uses only the levels and the scene flag.
bool QBDeinterlace::IsRepeatedFrame(const videoFrame& frame, bool* sceneDetected) {
    const std::uint64_t difference = sampleDifference(frame);
    std::int64_t m;
    if (framesTested_ == 0) {
        std::fill(ratios_.begin(), ratios_.begin() + kPhases, 0.0f);
        m = 5;
    } else {
        m = integerRoot(difference);
        if (m == 0) {
            m = 5;
            // Clearing the level makes updateLevels store the 5 directly. Blending it into a level
            // of 200 would give about 151 and hide the identical frame from the cadence search.
            if (!matchFound_ && (pullDownType_ == 1 || pullDownType_ == 8) && pullDownFrameCount_ >= 0)
                ratios_[pullDownFrameCount_] = 0;
        }
    }
    updateLevels(m);
    ++framesTested_;

    bool repeated = false;
    switch (pullDownType_) {
    case 7: repeated = m < 50; break;
    case 3: {
        const std::int32_t before = pullDownFrameCount_;
        repeated = before == 1 || before == 3 || before == 4;
        ++framesTested_;
        ++pullDownFrameCount_;
        if (m < 6 && !matchFound_) {
            matchFound_ = true;
            pullDownFrameCount_ = 0;
            repeated = true;
        } else if (pullDownFrameCount_ > 4) {
            pullDownFrameCount_ = 0;
            const int i = smallestLevel();
            if (i != 4 && ratios_[i] > 0) {
                float others = 0;
                for (int j = 0; j < kPhases; ++j)
                    if (j != i) others += ratios_[j];
                const std::int64_t a = std::int64_t(others * 0.25f);
                const float least = ratios_[i];
                // The smallest level must lie clearly below the others: if the other four average
                // 100, it has to be under 70 before the phase is moved.
                if (least < float(a * 7 / 10)) {
                    std::fill(ratios_.begin(), ratios_.begin() + kPhases, float(a));
                    ratios_[4] = least;
                    // Shifts the count so that the quietest phase becomes phase 4. With i = 1 the
                    // next frame, which would have been phase 0, becomes phase 3, and the one
                    // after it, formerly phase 1, becomes phase 4.
                    pullDownFrameCount_ = (4 - i) % kPhases;
                }
            }
        }
        break;
    }
    case 2:
        if (++pullDownFrameCount_ > 4) {
            // At the end of each group a frame is dropped only while fewer than a fifth of the
            // tested frames have been. This limits the drops when the count is moved forward below
            // and the next group is shorter.
            repeated = double(framesRepeated_) / framesTested_ < 0.2;
            pullDownFrameCount_ = 0;
            const int i = smallestLevel();
            const float least = ratios_[i];
            if (i != 4 && least > 0 && least < ratios_[4] * 7 / 10) {
                std::fill(ratios_.begin(), ratios_.begin() + kPhases, 0.0f);
                pullDownFrameCount_ = i;
            }
        }
        break;
    default: break;
    }
    if (repeated) ++framesRepeated_;
    if (sceneDetected) *sceneDetected = possibleSceneDetect_;
    return repeated;
}

// Finds the phase with the smallest difference, moves it to phase 1 once it stands out enough, and
// then steps the cadence: phase 1 is dropped, phase 2 is merged and the others pass. The drop,
// merge and confirmedNow flags are only ever set here, so the caller must clear them first.
void QBDeinterlace::adaptiveCadence(const videoFrame& frame, bool& drop, bool& merge, bool& deinterlace,
                                    bool& confirmedNow) {
    bool scene = false;
    IsRepeatedFrame(frame, &scene);
    deinterlace = scene && pullDownType_ == 8;
    if (!matchFound_ && pixelTotal_ >= 1) deinterlace = true;
    const auto& L = ratios_;
    bool allSet = true;
    // No decision is made until each of the five phases has a level, since a cleared one would
    // look like the smallest.
    for (int i = 0; i < kPhases; ++i) allSet = allSet && std::int64_t(L[i]) >= 1;
    if (allSet) {
        int imin = 0, imax = 0;
        for (int i = 1; i < kPhases; ++i) {
            if (L[i] < L[imin]) imin = i;
            if (L[i] > L[imax]) imax = i;
        }
        int u = -1;  // the smallest of the other four, the last on ties
        for (int i = 0; i < kPhases; ++i)
            if (i != imin && (u < 0 || L[i] <= L[u])) u = i;
        const std::int32_t P = pullDownFrameCount_;
        if (P == 1 && !matchFound_ && u != imin && L[u] != L[imin] && L[u] > 5 && L[u] > 2 * L[imin]) {
            matchFound_ = true;
            possibleSceneDetect_ = false;
        }
        if (imin == P) {
            bool confirm;
            if (matchFound_) {
                float avg = 0;
                for (int i = 0; i < kPhases; ++i) avg += L[i];
                avg /= kPhases;
                const float a = (L[P] - avg) / avg, b = (L[u] - avg) / avg;
                // a and b are the distances of the smallest and second smallest level from the
                // average, as fractions of it. Levels 40, 100, 110, 120 and 130 average 100,
                // giving a = -0.6 and b = 0, which confirms by the first test.
                confirm = (b >= 0 && a < -0.2f) || (b != 0 && a / b > 4 && a < -0.4f) ||
                          (50 * L[P] < L[imax] && 2 * L[P] < L[u]);
            } else {
                confirm = u != P && L[P] != L[u] && L[u] > 5 && 2 * L[P] < L[u];
            }
            if (confirm) {
                std::array<float, 6> old = ratios_;
                // Rotates the levels along with the phase, so each keeps describing the same
                // frames of the cadence. With P = 3, old entry 3 moves to 1, entry 2 to 0 and
                // entry 1 to 4.
                for (int j = 0; j < kPhases; ++j) ratios_[j] = old[(P - 1 + j + kPhases) % kPhases];
                pullDownFrameCount_ = 1;
                matchFound_ = true;
                possibleSceneDetect_ = false;
                confirmedNow = true;
            }
        }
        if (pullDownType_ == 8 && imin == 1 && possibleSceneDetect_ && matchFound_) possibleSceneDetect_ = false;
    }
    switch (pullDownFrameCount_) {
    case 1:
        // Moving the phase can bring this drop too close to the last one. If only 7 of 10 tested
        // frames were delivered, the share of 0.7 is below 0.8 and the frame is kept.
        if (!(confirmedNow && double(framesDelivered_) / framesTested_ < 0.8)) drop = true;
        pullDownFrameCount_ = 2;
        break;
    case 2:
        pullDownFrameCount_ = 3;
        merge = true;
        break;
    default: ++pullDownFrameCount_; break;
    }
    if (pullDownFrameCount_ > 4) pullDownFrameCount_ = 0;
}

void QBDeinterlace::mergeField(videoFrame& frame) {
    const videoFrame& held = *pullDownBuffer_;
    // The held field must be of the same picture geometry, or its rows are not this frame's.
    if (held.width() != frame.width() || held.height() != frame.height() || held.rowSize() != frame.rowSize() ||
        held.getFrameFormat() != frame.getFrameFormat() || !holdsRows(held) || !holdsRows(frame)) {
        runtimeLog("QBDeinterlace: the held field does not match the frame; not merged");
        return;
    }
    const std::uint32_t h = frame.height();
    const std::uint64_t pitch = frame.rowSize();
    // Copies the held frame's odd rows above 550 lines and its even rows otherwise; the other
    // field stays the frame's own.
    for (std::uint32_t r = h > 550 ? 1 : 0; r < h - 1; r += 2)
        std::memcpy(frame.getImage() + r * pitch, held.getImage() + r * pitch, pitch);
}

// Overwrites odd rows with the even row above, so the picture comes from one field. Used for the
// first frame of types 1 and 8, which has no held frame to take a field from. Frames of 550 lines
// or fewer are left as they are.
void QBDeinterlace::doubleField(videoFrame& frame) {
    const std::uint32_t h = frame.height();
    if (h <= 550 || !holdsRows(frame)) return;
    const std::uint64_t pitch = frame.rowSize();
    for (std::uint32_t r = 0; r < h - 1; r += 2)
        std::memcpy(frame.getImage() + (r + 1) * pitch, frame.getImage() + r * pitch, pitch);
}

PipePayload QBDeinterlace::processCreateFrame(PipePayload payload) {
    const std::shared_ptr<videoFrame> frame = payload.share<videoFrame>();
    if (!frame) return payload;

    // Material that is already at film or 25 frame rate needs no cadence removal: 24000 / 1001 is
    // about 23.98 and turns everything off, 25 / 1 turns deinterlacing on instead, and 30000 /
    // 1001 keeps the chosen type.
    if (pullDownFrameCount_ < 0 && pullDownType_ != 0 && frame->frameDuration() != 0) {
        const double r = double(frame->timeScale()) / frame->frameDuration();
        if (r >= 23.9 && r <= 24.0) {
            pullDownType_ = 0;
            doDeinterlace_ = false;
        } else if (r >= 24.9 && r <= 25.1) {
            pullDownType_ = 0;
            doDeinterlace_ = true;
        }
    }
    if (swapChroma_) frame->fix420Interlace();
    // Chroma filtering ends the work on the frame: cadence, deinterlacing and renumbering are not
    // reached.
    if (blendChroma_) {
        frame->filter420To422();
        return payload;
    }
    if (pullDownType_ == 0 && !doDeinterlace_) return payload;

    bool drop = false, merge = false, doubleFields = false, deinterlace = false, confirmedNow = false;
    std::uint32_t rateScale = frame->timeScale(), rateDuration = frame->frameDuration();
    const bool lines720 = frame->height() == 720;
    // 720-line video is progressive and has no fields to merge, so the field-based types change to
    // the whole-frame type 3, for the following frames too.
    if (lines720 && (pullDownType_ == 1 || pullDownType_ == 8)) pullDownType_ = 3;
    switch (pullDownType_) {
    case 0:
        if (pullDownFrameCount_ < 0) pullDownFrameCount_ = 0;
        break;
    case 2:
    case 3:
        if (pullDownFrameCount_ < 0) pullDownFrameCount_ = 0;
        drop = IsRepeatedFrame(*frame, nullptr);
        rateScale = 23976;
        rateDuration = pullDownType_ == 2 ? 500 : 1000;
        break;
    case 4:
        rateScale = 30;
        rateDuration = 1;
        // Every second frame goes: the first sets the count to 1, the second is dropped and sets
        // it to 0, and so on.
        if (pullDownFrameCount_ == 1) {
            drop = true;
            pullDownFrameCount_ = 0;
        } else {
            pullDownFrameCount_ = 1;
        }
        break;
    case 5:
    case 6:
        rateScale = 23976;
        rateDuration = 1000;
        if (lines720) break;
        // Fixed cadence of four frames out of five. Starting from -1, the first two frames pass,
        // the third is held and dropped, the fourth takes a field from it, and the fifth and sixth
        // pass; the eighth is the next to go.
        if (pullDownFrameCount_ == 1) {
            pullDownBuffer_ = frame;
            drop = true;
            pullDownFrameCount_ = 2;
        } else if (pullDownFrameCount_ == 2) {
            pullDownFrameCount_ = 3;
            merge = true;
        } else {
            ++pullDownFrameCount_;
        }
        if (pullDownFrameCount_ > 4) pullDownFrameCount_ = 0;
        break;
    case 7: drop = IsRepeatedFrame(*frame, nullptr); break;
    case 1:
    case 8:
        if (pullDownFrameCount_ < 0) {
            // Starting at phase 2 makes adaptiveCadence ask for a merge at once, but nothing is
            // held yet, so the field is doubled instead.
            pullDownFrameCount_ = 2;
            doubleFields = true;
        }
        rateScale = 23976;
        rateDuration = 1000;
        adaptiveCadence(*frame, drop, merge, deinterlace, confirmedNow);
        if (drop) pullDownBuffer_ = frame;
        break;
    default: break;
    }
    if (drop) return droppedFrame();

    // Numbers are given out after the drop test, so delivered frames are numbered without gaps.
    const std::uint32_t number = std::uint32_t(framesDelivered_++);
    if ((merge && pullDownBuffer_) || doubleFields) {
        if (doubleFields) doubleField(*frame);
        if (merge && pullDownBuffer_) mergeField(*frame);
        // Let go after one use, so the same field isn't merged again into a later frame.
        pullDownBuffer_.reset();
    }
    const bool retimed = rateScale != frame->timeScale() || rateDuration != frame->frameDuration();
    if (deinterlace || doDeinterlace_) {
        tVFInfo info;
        frame->getInfo(info, true);
        info.frameNumber = number;
        info.timeScale = rateScale;
        info.frameDuration = rateDuration;
        auto out = std::make_shared<videoFrame>(info);
        if (retimed && rateDuration != 0) out->setTimeScale(double(rateScale) / rateDuration);
        // The result is written to a new frame with the source only read. If this fails, control
        // falls through and the original frame goes on with the same rate and number.
        if (out->deinterlace(*frame)) {
            out->setCompletion(frame->completed());
            return PipePayload(std::move(out));
        }
    }
    if (retimed && rateDuration != 0) frame->setTimeScale(double(rateScale) / rateDuration);
    frame->setFrameNumber(number);
    return payload;
}

// A frame still held here was dropped while waiting for a successor; it is released, not
// delivered.
PipePayload QBDeinterlace::cleanup() {
    pullDownBuffer_.reset();
    return {};
}

}  // namespace qb::transcode
