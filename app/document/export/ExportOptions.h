#pragma once
// The choices of the movie export's options view, without the view: the seven presets and what
// each fixes, the size, rate, codec and 3D tables, the last choices kept in the user settings,
// the size estimate and the duration shown under the options, and the still export's sizes.

#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

class QSettings;

namespace qb::document {

// What is exported: the selected edit-bin clip or the storyboard.
struct ExportSource {
    unsigned playRate = 0;   // frame duration in time-scale units
    unsigned playScale = 0;  // time scale; frames per second = scale / rate
    unsigned width = 0, height = 0;
    unsigned videoStreams = 1;
    unsigned frames = 0;

    // In single precision, as the options show it; not finite for a zero frame duration.
    float rate() const;
    // A rate the options can compute with: finite and above 0.
    bool rateKnown() const;
    bool stereo() const { return videoStreams >= 2; }
};

// One choice of every control: preset 1..7, size tag 1..4, codec 1 (H.264) or 2 (intermediate
// codec), frame-rate tag 0..17, 3D mode 1..5, and the slider's quality.
struct ExportChoice {
    int preset = 2;
    int size = 2;
    int codec = 1;
    int rateTag = 0;
    int mode3D = 1;
    double quality = 7.0;
    bool operator==(const ExportChoice&) const = default;
};

// What the options view shows for a source and a choice.
struct ExportOptionsLayout {
    ExportChoice choice;  // with the preset's values applied
    // A stereo source's 3D output is shown with every preset; only Custom lets it be chosen.
    bool show3D = false;
    bool choose3D = false;
    bool showSize = false, showRate = false, showCodec = false;
    bool showSlider = false, showQualityText = false, showMbps = false;
    bool showStepLabels = false;  // Low, Med and High
    bool hideFurtherStepLabels = false;
    bool sourceSizeEnabled = true;
    int sliderMaximum = 50;
    int tickMarks = 10;
    bool tickValuesOnly = false;
    int height = 47;
    QString sourceSizeTitle, sourceRateTitle;
    QString durationText, fileSizeText;
    // Says so when the movie is written at another frame rate than the source plays at (a 30 fps
    // storyboard whose preset writes 29.97); empty when the rate stays.
    QString rateChangeText;
};

// A still's size and JPEG compression factor (0..1).
struct StillSize {
    unsigned width = 0, height = 0;
    double factor = 0.9;
};

class ExportOptions {
public:
    static constexpr const char* kPresetKey = "LastExportPreset";
    static constexpr const char* kResolutionKey = "LastExportResolution";
    static constexpr const char* kFormatKey = "LastExportFormat";
    static constexpr const char* kQualityKey = "LastExportQuality";
    static constexpr const char* kFrameRateKey = "LastExportFrameRate";
    static constexpr const char* k3DModeKey = "LastExport3DMode";
    static constexpr int kH264 = 1;
    static constexpr int kIntermediate = 2;
    static constexpr int kSourceSize = 4;
    static constexpr int k3DSideBySide = 2;

    // The last confirmed choices; the first export's when none were kept (preset 0 or absent).
    static ExportChoice restore(QSettings& settings);
    static void store(QSettings& settings, const ExportChoice& choice);

    // Applies the preset of `chosen` to the source and says what the view shows.
    static ExportOptionsLayout configure(const ExportSource& source, const ExportChoice& chosen);

    // Halves the rate while it is above the maximum. A rate that is not finite or not above 0 is
    // unknown and comes back as it is.
    static double limitExportFrameRate(double rate, double maximum);
    // The frame-rate tag of the nearest listed rate; 0 (the source's) for an unknown rate.
    static int frameRateTagFrom(double rate);

    // The output size of a size tag (the source's for tag 4 and any unknown tag).
    static QSize outputSize(int sizeTag, const ExportSource& source);
    // The exact rate and scale of a frame-rate tag, the source's for a tag without a pair.
    static std::pair<unsigned, unsigned> rateAndScale(int rateTag, const ExportSource& source);
    // The rate the estimate uses for a tag: `sourceRate` for 0 and for tags outside 1..17.
    static double approximateRate(int rateTag, double sourceRate);

    // Whole seconds of the source; its frames at 30 a second when its rate is unknown.
    static std::int64_t seconds(const ExportSource& source);
    // About what the export writes: its sound, and its picture at the H.264 rate chosen or as
    // the intermediate codec codes camera footage at the output size, rate and quality.
    static std::int64_t estimatedBytes(const ExportSource& source, const ExportChoice& choice);
    // "~43.1MB", "~1.2GB".
    static QString sizeText(std::int64_t bytes);
    // "hh:mm:ss".
    static QString durationText(std::int64_t seconds);
    // The export page's line on what an export writes: the selected edit-bin clip, or the
    // storyboard with its cuts; then its length, picture size and frame rate; and for a 3D
    // source the 3D output that `next` (the choice the export opens with) writes.
    static QString summaryText(const ExportSource& source, std::optional<unsigned> storyboardCuts,
                               const ExportChoice& next = {});
    // The 3D output modes as the options name them, by tag 1..5.
    static QString mode3DTitle(int mode3D);

    // What the writer is told to render for a 3D mode and codec.
    static int renderRequirements(int mode3D, int codec);
    // The intermediate codec's quality step of a slider value: 1, 2, 3 or 5 as they are, else 4.
    static int intermediateQuality(double slider);
    // H.264 bits a second of a slider value in Mbit/s.
    static unsigned h264Bitrate(double slider);

    // A still export's size for a size tag; none for a source without width or height.
    static std::optional<StillSize> stillSize(int sizeTag, unsigned width, unsigned height);
};

}  // namespace qb::document
