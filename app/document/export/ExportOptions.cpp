/*
 * Turns a source's numbers and a chosen preset into what an export writes and the texts shown
 * about it. Control centres on configure: it limits the source's rate, maps that to a rate tag,
 * overwrites the choice with the preset's values, and passes the result to the rate, size and
 * duration calculations. Tags tie the steps together, and one without an exact rate falls back to
 * the source's. No state is kept here between calls; restore and store work on the settings they
 * are handed.
 */
#include "app/document/export/ExportOptions.h"
#include "app/document/RateText.h"
#include "libs/transcode/IntermediateFrameSize.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qb::document {

namespace {

// Frames per second are scale / duration, so 30000 / 1001 is 29.97. Rows with zeros carry only the
// approximate figure, and rateAndScale answers them with the source's own pair.
struct RateRow {
    unsigned scale = 0, duration = 0;  // 0: the source's
    double approximate = 0;
};
// By frame-rate tag 1..17; tag 0 is the source's own.
constexpr RateRow kRates[] = {
    {24000, 1001, 23}, {24000, 1000, 24}, {25, 1, 25},  {30000, 1001, 29}, {0, 0, 30},   {50, 1, 50},
    {60000, 1001, 59}, {600, 40, 15},     {600, 50, 12}, {600, 60, 10},     {0, 0, 1},    {0, 0, 0.5},
    {0, 0, 0.2},       {0, 0, 47},        {0, 0, 119},   {0, 0, 5},         {0, 0, 2},
};

const RateRow* rateRow(int tag)
{
    // The table starts at tag 1, so tag 17 is its last element; tag 0 and anything outside the
    // range must not reach the index.
    if (tag < 1 || tag > 17) return nullptr;
    return &kRates[tag - 1];
}

// The rate the estimate divides by: the source's, or 30 when it is unknown.
double workingRate(const ExportSource& source) { return source.rateKnown() ? double(source.rate()) : 30.0; }

// The export's sound: 48 kHz, two channels of 16 bits, whatever the source has.
constexpr double kSoundBytesPerSecond = 48000.0 * 2 * 2;

// The rate texts the import panel uses for the same rates.
QString rateText(double rate) { return QString::fromStdString(frameRateText(rate)); }

// A rate as people read it: "30", "29.97", "23.976".
QString exactRateText(double rate)
{
    // Three decimals, then trimmed: 29.97 goes from "29.970" to "29.97", and 30 from "30.000" to
    // "30." to "30". The point stops the zero trimming before it can eat into the whole number.
    QString text = QString::number(rate, 'f', 3);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

}  // namespace

float ExportSource::rate() const
{
    // A zero frame duration gives infinity here, which the options treat as an unknown rate.
    return float(playScale) / float(playRate);
}

bool ExportSource::rateKnown() const
{
    // The zero duration is caught before dividing; a zero scale gives rate 0 and fails the second
    // test.
    const float r = playRate == 0 ? 0.0f : rate();
    return std::isfinite(r) && r > 0;
}

ExportChoice ExportOptions::restore(QSettings& settings)
{
    ExportChoice c;
    // Without a kept preset the other keys are not read at all, so leftovers of a partial save
    // cannot mix with the defaults.
    if (settings.value(kPresetKey, 0).toInt() == 0) return c;
    c.preset = settings.value(kPresetKey).toInt();
    c.size = settings.value(kResolutionKey, c.size).toInt();
    c.codec = settings.value(kFormatKey, c.codec).toInt();
    c.quality = settings.value(kQualityKey, c.quality).toDouble();
    c.rateTag = settings.value(kFrameRateKey, c.rateTag).toInt();
    c.mode3D = settings.value(k3DModeKey, c.mode3D).toInt();
    return c;
}

// A choice stored with preset 0 would come back from restore as the defaults.
void ExportOptions::store(QSettings& settings, const ExportChoice& choice)
{
    settings.setValue(kPresetKey, choice.preset);
    settings.setValue(kResolutionKey, choice.size);
    settings.setValue(kFormatKey, choice.codec);
    settings.setValue(kQualityKey, choice.quality);
    settings.setValue(kFrameRateKey, choice.rateTag);
    settings.setValue(k3DModeKey, choice.mode3D);
}

// Halves rather than clamps, so that evenly spaced source frames can be dropped: with a maximum of
// 30, 50 becomes 25, 59.94 becomes 29.97 and 120 becomes 30.
double ExportOptions::limitExportFrameRate(double rate, double maximum)
{
    // Halving infinity never ends; an unknown rate is left for the caller to treat as unknown.
    if (!std::isfinite(rate) || rate <= 0 || !(maximum > 0)) return rate;
    while (rate > maximum) rate /= 2;
    return rate;
}

// The first matching bound wins, so the tests must stay in ascending order. The gaps from 11.98 to
// 12 and from 12.4 to 15 give 0, which keeps the source's rate.
int ExportOptions::frameRateTagFrom(double rate)
{
    if (!std::isfinite(rate)) return 0;
    if (rate < 0.4) return 13;
    if (rate < 1) return 12;
    if (rate < 2) return 11;
    if (rate < 5) return 17;
    if (rate < 10) return 16;
    if (rate < 11.98) return 10;
    if (rate < 12) return 0;
    if (rate < 12.4) return 9;
    if (rate < 15) return 0;
    if (rate < 23) return 8;
    if (rate < 24) return 1;
    if (rate < 24.01) return 2;
    if (rate < 25.01) return 3;
    // An exact 30 lands here too and is therefore written as 30000 / 1001, which configure reports
    // as a rate change.
    if (rate < 30.01) return 4;
    if (rate < 48.1) return 14;
    if (rate < 50.01) return 6;
    // Above 50.01 only this band is set apart; everything else, 100 or 240 included, falls through
    // to tag 7.
    if (rate > 110 && rate < 120.1) return 15;
    return 7;
}

QSize ExportOptions::outputSize(int sizeTag, const ExportSource& source)
{
    switch (sizeTag) {
    case 1: return {640, 360};
    case 2: return {1280, 720};
    case 3: return {1920, 1080};
    default: return {int(source.width), int(source.height)};
    }
}

// The pair comes back as frame duration first, time scale second: tag 4 gives {1001, 30000}.
// Callers unpack it in that order, and swapping it would invert the rate.
std::pair<unsigned, unsigned> ExportOptions::rateAndScale(int rateTag, const ExportSource& source)
{
    const RateRow* row = rateRow(rateTag);
    if (!row || row->scale == 0) return {source.playRate, source.playScale};
    return {row->duration, row->scale};
}

double ExportOptions::approximateRate(int rateTag, double sourceRate)
{
    const RateRow* row = rateRow(rateTag);
    // A rounded-down figure for some tags, such as 29 for tag 4; the exact rate comes from
    // rateAndScale.
    return row ? row->approximate : sourceRate;
}

std::int64_t ExportOptions::seconds(const ExportSource& source)
{
    // The fraction is cut, not rounded: 299 frames at 30 a second give 9.
    if (source.rateKnown()) return std::int64_t(float(source.frames) / source.rate());
    return std::int64_t(source.frames / 30);
}

std::int64_t ExportOptions::estimatedBytes(const ExportSource& source, const ExportChoice& choice)
{
    // The whole length, not whole seconds: a short clip's fraction counts.
    const double sourceRate = workingRate(source);
    // Ten seconds at the default H.264 quality of 7 come to 8,750,000 bytes of picture and
    // 1,920,000 of sound, shown as "~10.7MB".
    const double s = double(source.frames) / sourceRate;
    double video = 0;
    if (choice.codec == kH264) {
        // The encoder keeps to the average rate it is given, in bytes a second.
        video = double(h264Bitrate(choice.quality)) * s;
    } else {
        // The frames written at the rate the writer is given, each as the codec codes it.
        const QSize size = outputSize(choice.size, source);
        const auto [duration, scale] = rateAndScale(choice.rateTag, source);
        // Ten seconds at tag 4 count as about 299.7 frames whatever the source's rate. With a zero
        // in the pair, the source's frame count stands in.
        const double frames = duration && scale ? s * double(scale) / double(duration) : double(source.frames);
        const double pixels = double(std::max(size.width(), 0)) * double(std::max(size.height(), 0));
        video = frames * qb::transcode::intermediateFrameBytes(pixels, intermediateQuality(choice.quality));
        // Both eyes only when the stereo pair is written; the other 3D modes make one picture.
        if (source.stereo() && renderRequirements(choice.mode3D, choice.codec) == 2) video *= 2;
    }
    const double bytes = s * kSoundBytesPerSecond + video;
    // Capped before the cast, because converting a double beyond the 64-bit range is undefined.
    return bytes < 9.0e18 ? std::int64_t(bytes) : std::int64_t(9.0e18);
}

QString ExportOptions::sizeText(std::int64_t bytes)
{
    // Units are decimal and the test is strict: exactly 1,000,000,000 bytes still reads
    // "~1000.0MB".
    if (bytes > 1000000000) return QString::asprintf("~%3.1f%s", double(bytes) / 1000000000.0, "GB");
    return QString::asprintf("~%3.1f%s", double(bytes) / 1000000.0, "MB");
}

QString ExportOptions::durationText(std::int64_t s)
{
    // 3725 seconds give "01:02:05"; from 100 hours on the first field simply grows wider.
    return QString::asprintf("%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
}

QString ExportOptions::summaryText(const ExportSource& source, std::optional<unsigned> storyboardCuts,
                                   const ExportChoice& next)
{
    QStringList parts;
    parts << durationText(seconds(source));
    if (storyboardCuts) parts << (*storyboardCuts == 1 ? QStringLiteral("1 cut") : QStringLiteral("%1 cuts").arg(*storyboardCuts));
    parts << QStringLiteral("%1 x %2").arg(source.width).arg(source.height);
    if (source.rateKnown()) parts << QStringLiteral("%1 fps").arg(exactRateText(double(source.playScale) / double(source.playRate)));
    if (source.stereo()) {
        // Asks configure instead of reading next.mode3D, since a preset may replace the kept mode:
        // preset 2 shows the left eye even after a side-by-side export.
        const int mode = configure(source, next).choice.mode3D;
        // A flat clip has one picture for both eyes: side by side it is written twice, which the
        // user would otherwise find only in the movie.
        parts << QStringLiteral("3D output: %1").arg(mode3DTitle(mode)) +
                     (mode == k3DSideBySide ? QStringLiteral(" (2D clips show twice, side by side)") : QString());
    }
    const QString what = storyboardCuts ? QStringLiteral("Storyboard") : QStringLiteral("Selected clip");
    return what + QStringLiteral(": ") + parts.join(QStringLiteral(" \u00b7 "));
}

QString ExportOptions::mode3DTitle(int mode3D)
{
    switch (mode3D) {
    case 1: return QStringLiteral("2D (left eye)");
    case k3DSideBySide: return QStringLiteral("Side by side");
    case 3: return QStringLiteral("Anaglyph");
    case 4: return QStringLiteral("Rows averaged");
    case 5: return QStringLiteral("Stereo pair");
    default: return QString();
    }
}

int ExportOptions::renderRequirements(int mode3D, int codec)
{
    switch (mode3D) {
    case 1: return 8;
    case 2: return 0x10000;
    case 3: return 0x20;
    case 4: return 0x8000;
    // This is the one case that yields 2, and estimatedBytes doubles the picture on that value;
    // change both together.
    case 5: return codec == kH264 ? 0 : 2;
    default: return codec == kH264 ? 0 : 1;
    }
}

int ExportOptions::intermediateQuality(double slider)
{
    // The fraction is dropped first, so 2.7 becomes 2, while 0.5 becomes 0 and so gives 4.
    const int q = int(slider);
    return (q == 1 || q == 2 || q == 3 || q == 5) ? q : 4;
}

// One Mbit/s is 125,000 bytes a second, so 7.0 gives 875,000. The test also keeps negative values
// and NaN out of the unsigned conversion.
unsigned ExportOptions::h264Bitrate(double slider) { return slider > 0 ? unsigned(slider * 125000.0) : 0; }

std::optional<StillSize> ExportOptions::stillSize(int sizeTag, unsigned width, unsigned height)
{
    if (width == 0 || height == 0) return std::nullopt;
    const auto scaled = [&](std::uint64_t h) {
        // Keeps the source's proportions in steps of 16 pixels, going up only when within about a
        // sixteenth of the next step: 1920x1080 at 480 lines gives 53 steps, 848 wide. The 64-bit
        // product cannot overflow.
        return unsigned(16 * ((std::uint64_t(width / 16) * h + height / 16) / height));
    };
    // These widths get a fixed 16:9 frame at 720 and 1080 lines; 4096x2160 would otherwise scale
    // to 1360x720.
    const bool cameraWide = width == 2704 || width == 4096;
    StillSize s;
    switch (sizeTag) {
    case 1: s = {scaled(480), 480, 0.9}; break;
    case 2: s = {cameraWide ? 1280u : scaled(720), 720, 0.9}; break;
    case 3: s = {cameraWide ? 1920u : scaled(1080), 1080, 0.9}; break;
    default: s = {width, height, 0.99}; break;
    }
    // A source narrower than 16 pixels has no whole step, so every scaled size comes out 0 wide;
    // full size still works.
    if (s.width == 0) return std::nullopt;
    return s;
}

ExportOptionsLayout ExportOptions::configure(const ExportSource& source, const ExportChoice& chosen)
{
    ExportOptionsLayout v;
    ExportChoice c = chosen;
    const bool stereo = source.stereo();
    // NaN passes through limitExportFrameRate unchanged and becomes tag 0, so an unknown rate ends
    // as the source's own.
    const double rate = source.rateKnown() ? double(source.rate()) : std::nan("");
    v.sourceSizeTitle = QString::asprintf("Source (%dx%d)", int(source.width), int(source.height));
    v.sourceRateTitle = QStringLiteral("Source (%1)").arg(source.rateKnown() ? rateText(rate) : QStringLiteral("?"));

    // The person sees the 3D output each preset writes: a preset fixes it as it fixes the size, so
    // none carries over unseen from an earlier export's choice (a side-by-side export before a web
    // one). Presets that name no 3D output write one eye, flat.
    v.show3D = stereo;
    v.choose3D = stereo && c.preset == 7;
    if (stereo) v.height = 182;
    // Custom keeps the chosen mode, so a stereo mode left from an earlier export has to be cleared
    // for a flat source.
    if (!stereo) c.mode3D = 1;
    const bool tall = source.height >= 1080;
    switch (c.preset) {
    case 1:
        // The values are positional: preset, size, codec, rate tag, 3D mode, quality. Reordering
        // ExportChoice's fields would silently change every preset.
        c = {1, 1, kH264, frameRateTagFrom(limitExportFrameRate(rate, 30)), 1, 1.5};
        break;
    case 2: {
        int tag = frameRateTagFrom(limitExportFrameRate(rate, 60));
        // Tag 14 has no exact pair and would keep the source's rate; here a 48 fps source goes to
        // 23.976 instead. Preset 6 has the same limit but leaves the tag alone.
        if (tag == 14) tag = 1;
        c = {2, 2, kH264, tag, 1, 7.0};
        break;
    }
    case 3:
        c = {3, 3, kH264, frameRateTagFrom(limitExportFrameRate(rate, 30)), 1, 15.0};
        break;
    case 4:
        // The old quality is read before the assignment replaces it; 7.0 left from H.264 becomes
        // 3.0, the top of this slider.
        c = {4, kSourceSize, kIntermediate, 0, stereo ? 5 : 1, std::min(c.quality, 3.0)};
        break;
    case 5:
        c = {5, tall ? 3 : 2, kH264, frameRateTagFrom(limitExportFrameRate(rate, 30)), stereo ? 4 : 1,
             tall ? 15.0 : 7.0};
        break;
    case 6:
        c = {6, tall ? 3 : kSourceSize, kH264, frameRateTagFrom(limitExportFrameRate(rate, 60)), stereo ? 2 : 1,
             tall ? 8.0 : 5.0};
        break;
    default:
        break;
    }

    switch (c.preset) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
        v.hideFurtherStepLabels = true;
        break;
    case 4:
        v.showSlider = true;
        v.showStepLabels = true;
        v.sliderMaximum = 3;
        v.tickMarks = 3;
        v.tickValuesOnly = true;
        // Taking the larger height keeps the 182 already set for a stereo source.
        v.height = std::max(v.height, 103);
        break;
    default:
        v.showRate = v.showCodec = v.showSize = v.showSlider = true;
        if (c.codec == kH264) {
            // The H.264 writer takes no frame wider than 2048 or higher than 1440.
            v.sourceSizeEnabled = source.width <= 2048 && source.height <= 1440;
            // A 4096x2160 source at source size is moved to 1920x1080; the other size tags already
            // fit.
            if (!v.sourceSizeEnabled && c.size == kSourceSize) c.size = 3;
            v.showQualityText = v.showMbps = true;
        } else {
            v.showStepLabels = true;
            v.sliderMaximum = 3;
            v.tickMarks = 3;
            v.tickValuesOnly = true;
            c.quality = std::min(c.quality, 3.0);
        }
        v.height = std::max(v.height, 173);
        break;
    }
    v.choice = c;
    if (source.rateKnown()) {
        const auto [duration, scale] = rateAndScale(c.rateTag, source);
        const double exported = duration ? double(scale) / double(duration) : 0.0;
        const double played = double(source.playScale) / double(source.playRate);
        // The tolerance is relative, so equal rates written as different fractions raise no note,
        // while 30 against 29.97 does.
        if (exported > 0 && std::abs(exported - played) > played * 1e-6)
            v.rateChangeText = QStringLiteral("Plays at %1 fps; exported at %2 fps.")
                                   .arg(exactRateText(played), exactRateText(exported));
    }
    // Uses the adjusted choice, not `chosen`, so the estimate matches the size, rate and quality
    // the view ends up showing.
    v.fileSizeText = sizeText(estimatedBytes(source, c));
    v.durationText = durationText(seconds(source));
    return v;
}

}  // namespace qb::document
