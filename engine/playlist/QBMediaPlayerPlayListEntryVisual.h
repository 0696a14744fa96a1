#pragma once
// What every entry of a visual track adds to the entry base: its own frame grid, the source's
// frame size, its placement in the output frame, opacity and fades, the visual transition that
// leads out of it, and a cached thumbnail. Two length kinds derive from it: a fixed-length
// source (video) and a variable-length source (solid colour, title) whose speed cannot be ramped.
//
// Locks: the base's transition lock guards `transition_` (read without it only to test for
// presence); `thumbnailLock_` guards the thumbnail and the parameters it was made with.

#include "engine/foundation/QBMediaPlayerNormalizedRamp.h"
#include "engine/playlist/QBMediaPlayerPlayListEntry.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QBMediaPlayerImage;
class QBMediaPlayerPlayListEntryAudibleSilence;

class QBMediaPlayerPlayListEntryVisual : public QBMediaPlayerPlayListEntry {
public:
    enum AutoFit : unsigned { AutoFitNone = 0, AutoFitFit = 1, AutoFitFill = 2, AutoFitStretch = 3 };
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryVisual";

    QBMediaPlayerPlayListEntryVisual();
    QBMediaPlayerPlayListEntryVisual(const QBMediaPlayerPlayListEntryVisual& other);
    QBMediaPlayerPlayListEntryVisual& operator=(const QBMediaPlayerPlayListEntryVisual& other);
    bool operator==(const QBMediaPlayerPlayListEntryVisual& other) const;
    ~QBMediaPlayerPlayListEntryVisual() override;

    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

    // ---- Grid, size and length ----
    unsigned GetFrameDimensions(unsigned* width, unsigned* height);
    unsigned GetFrameRateAndScale(unsigned* rate, unsigned* scale);
    unsigned GetFrameRate(double* framesPerSecond);
    unsigned GetOriginalNumFrames(unsigned* frames);
    unsigned OverrideOriginalNumFrames(unsigned frames);
    unsigned GetPixelAspectRatio(double* ratio);
    unsigned GetNumberOfStreams(unsigned* streams);
    unsigned GetStartingTimeCode(std::string* text, unsigned* frameBase, bool* dropFrame);
    // Source frames between the points, without speed.
    unsigned GetNumPlayableFrames(unsigned* frames);
    virtual unsigned MapPlaybackFrameIndexToSourceFrameIndex(unsigned rate, unsigned scale, unsigned frame,
                                                             unsigned* sourceFrame);
    virtual unsigned MapPlaybackFrameIndexToSourceFrameIndex(unsigned rate, unsigned scale, double pointIn,
                                                             double pointOut, unsigned frame, unsigned* sourceFrame);
    virtual unsigned MapPlaybackLocationToSourceFrameIndexAllowingSubframes(unsigned rate, unsigned scale,
                                                                           double location, unsigned* sourceFrame);
    virtual unsigned MapPlaybackLocationToSourceLocation(unsigned rate, unsigned scale, double location,
                                                         double* sourceLocation);
    virtual unsigned MapSourceFrameIndexToNormalizedPlaybackLocation(unsigned rate, unsigned scale,
                                                                     unsigned sourceFrame, double* location);
    virtual unsigned MapNormalizedSourceLocationToNormalizedPlaybackLocation(unsigned rate, unsigned scale,
                                                                             double sourceLocation, double* location);
    virtual unsigned GetTotalNumFrames(unsigned rate, unsigned scale, unsigned* frames);
    virtual unsigned GetNumPlayableFrames(unsigned rate, unsigned scale, unsigned* frames);
    virtual unsigned GetTrimPoints(unsigned rate, unsigned scale, unsigned* in, unsigned* out);
    // Where the entry's window starts on its whole length at the grid (rate, scale), in playlist
    // frames: the moment of its in frame, between two frames at another rate or speed.
    unsigned GetWindowStart(unsigned rate, unsigned scale, double* start);
    // The scale of the points at the grid (rate, scale): see the speed ramp's GetWindowScale.
    unsigned GetWindowScale(unsigned rate, unsigned scale, double* frames, double* halfSourceFrame);
    // The source frame shown at a position of the whole length, in playlist frames.
    unsigned MapPlaybackPositionToSourceFrameIndex(unsigned rate, unsigned scale, double position,
                                                   unsigned* sourceFrame);
    // Time-code texts of the lengths and points; `format` 1 to 4 (all give the same text). The
    // two-argument forms count at the entry's own grid.
    unsigned GetTotalNumFrames(unsigned format, std::string* text);
    unsigned GetTotalNumFrames(unsigned rate, unsigned scale, unsigned format, std::string* text);
    unsigned GetNumPlayableFrames(unsigned format, std::string* text);
    unsigned GetNumPlayableFrames(unsigned rate, unsigned scale, unsigned format, std::string* text);
    unsigned GetPointIn(unsigned format, std::string* text);
    unsigned GetPointIn(unsigned rate, unsigned scale, unsigned format, std::string* text);
    unsigned GetPointOut(unsigned format, std::string* text);
    unsigned GetPointOut(unsigned rate, unsigned scale, unsigned format, std::string* text);
    // The source frames the entry's cut shows first and last when played on the grid rate/scale
    // (its user trim, as the renderer counts it: a dissolve overlaps these frames, it hides none).
    unsigned GetCutSourceFrames(unsigned rate, unsigned scale, unsigned* first, unsigned* last);
    // The In and Out frames the person set, whatever a dissolve or the storyboard's rate makes of
    // them, as time codes on the entry's own grid: what the trim boxes show.
    unsigned GetCutPointIn(unsigned format, std::string* text);
    unsigned GetCutPointOut(unsigned format, std::string* text);
    virtual unsigned InitAnalogousSilence(QBMediaPlayerPlayListEntryAudibleSilence* silence);

    // ---- Placement, opacity and fades ----
    unsigned SetOrigin(double x, double y);
    unsigned GetOrigin(double* x, double* y);
    unsigned SetParallax(double parallax);
    unsigned GetParallax(double* parallax);
    unsigned SetScalingFactors(double h, double v);
    unsigned GetScalingFactors(double* h, double* v);
    unsigned SetOpacity(double opacity);
    unsigned GetOpacity(double* opacity);
    unsigned SetAutoFit(AutoFit mode);
    unsigned GetAutoFit(AutoFit* mode);
    bool UsesImplicitAlphaForCompositing() const { return useImplicitAlphaForCompositing_; }
    void SetUseImplicitAlphaForCompositing(bool on) { useImplicitAlphaForCompositing_ = on; }
    unsigned AddRampedOpacityNodeValue(double position, double value);
    unsigned SetRampedOpacityNodeValue(unsigned node, double value);
    unsigned SetRampedOpacityNodeValue(unsigned node, double position, double value, bool keepOrder);
    unsigned GetRampedOpacityNodeValue(unsigned node, double* position, double* value);
    unsigned RemoveRampedOpacityNode(unsigned node);
    unsigned GetRampedOpacityNodeCount(unsigned* count);
    unsigned GetRampedOpacityValue(double position, double* value);
    unsigned ClearRampedOpacity();
    // Seconds; negative or not-a-number durations are refused with 2.
    unsigned SetFadeDuration(double fadeIn, double fadeOut);
    unsigned GetFadeDuration(double* fadeIn, double* fadeOut);
    unsigned ClearFade();
    // The fade factor at a normalized position; 5 when no fade applies there.
    unsigned GetFadeValue(unsigned rate, unsigned scale, double position, double* factor);
    static unsigned GetAutoFitImageProperties(AutoFit mode, unsigned width, unsigned height, unsigned frameWidth,
                                              unsigned frameHeight, double* scaleX, double* scaleY, double* originX,
                                              double* originY);

    // ---- Speed (the base's, marking the thumbnail for refresh on success) ----
    unsigned SetSpeed(double speed) override;
    unsigned SetSpeedMultiplier(double multiplier) override;
    unsigned ReverseRampedSpeed() override;
    unsigned TransposeSpeedWindow(unsigned playRate, unsigned playScale, double windowIn, double windowOut,
                                  double amount, SpeedRamp::WindowTranspositionType type) override;
    unsigned TransposeSpeedWindow(unsigned playRate, unsigned playScale, double amount,
                                  SpeedRamp::WindowTranspositionType type) override;
    unsigned SetSpeedMultiplierMaintainingWindowDuration(unsigned playRate, unsigned playScale, double windowIn,
                                                         double windowOut, double multiplier,
                                                         SpeedRamp::WindowScaleType type) override;
    unsigned SetSpeedMultiplierMaintainingWindowDuration(unsigned playRate, unsigned playScale, double multiplier,
                                                         SpeedRamp::WindowScaleType type) override;

    // ---- Thumbnail ----
    // Makes the cached thumbnail; a failure marks it failed for the entry's life.
    virtual unsigned LoadThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                   QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, bool lock);
    // Draws the kind's picture into `image`.
    virtual unsigned GetThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                  QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, QBMediaPlayerImage* image,
                                  bool lock) = 0;
    virtual unsigned InvalidateThumbnail(bool refresh);
    virtual bool ThumbnailRefreshRequired();
    unsigned GetEntryVisualizationAsset(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                        QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, bool withThumbnail,
                                        QBMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    unsigned ReleaseEntryVisualizationAsset(QBMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    // A picture decoded from the entry's file. It is prepared under the entry's locks and then
    // run with no lock held, so it works on copies of everything it reads.
    using ThumbnailDecode = std::function<unsigned(QBMediaPlayerImage*)>;
    // The asset's thumbnail for a caller that holds its track lock: a cached picture is handed
    // out as GetEntryVisualizationAsset does, a drawn one is made here, but a picture decoded
    // from a file is left to `decode`, to be run once the lock is let go and handed back with
    // AcceptDecodedThumbnail (with `changes`, which tells whether the entry changed meanwhile).
    unsigned HandOutThumbnailOrDecode(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                      QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                                      QBMediaPlayerPlayListEntryVisualizationAsset* asset, ThumbnailDecode* decode,
                                      unsigned* changes);
    // Gives the decoded picture (or the failure `status`) to the asset and remembers what it was
    // made with; the caller has checked that the entry is still in its track and shows what the
    // decode was prepared from (the same ContentGeneration).
    // Asked under the track lock when the decode is prepared and again when it is handed back.
    unsigned long long ContentGeneration() const { return contentGeneration_; }
    void AcceptDecodedThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, unsigned status,
                                std::unique_ptr<QBMediaPlayerImage> image, unsigned changes,
                                QBMediaPlayerPlayListEntryVisualizationAsset* asset);

    // ---- Transition ----
    unsigned SetTransition(QBMediaPlayerPlayListEntryTransitionVisual* transition);
    unsigned SetTransitionWithoutObjectValidityCheck(QBMediaPlayerPlayListEntryTransitionVisual* transition);
    bool HasTransition() override;
    // The held transition; use it only while holding LockTransition.
    QBMediaPlayerPlayListEntryTransitionVisual* GetTransition() const { return transition_.load(); }

    unsigned AssumeTemplatedProperties(QBMediaPlayerPlayListEntry* templateEntry, unsigned playRate,
                                       unsigned playScale, ReplaceType replaceType) override;

    static QBMediaPlayerPlayListEntryVisual* Copy(QBMediaPlayerPlayListEntryVisual* source);
    static unsigned SoftCopy(QBMediaPlayerPlayListEntryVisual* target, QBMediaPlayerPlayListEntryVisual* source,
                             bool keepEntryIndex);
    static unsigned SelectiveDeserialize(QBMediaPlayerPlayListEntryVisual* target,
                                         QBMediaPlayerSerializationObject* node);
    static QBMediaPlayerPlayListEntryVisual* Create(QBMediaPlayerSerializationObject* node);

protected:
    unsigned GetSourceTiming(unsigned* sourceRate, unsigned* sourceScale, double* sourceDuration) override;
    unsigned VisualSerialize(QBMediaPlayerSerializationObject* node);
    unsigned VisualDeserialize(QBMediaPlayerSerializationObject* node);
    // The hand-over every concrete kind follows after filling its own asset fields.
    unsigned HandOutThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                              QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, bool withThumbnail,
                              QBMediaPlayerPlayListEntryVisualizationAsset* asset);
    unsigned LoadThumbnailUnsynced(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                   QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels);
    // The kind's decode of its picture from a file; kinds that draw theirs leave it empty.
    virtual unsigned PrepareThumbnailDecode(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                            QBMediaPlayerEnums::BitDepth bd, ThumbnailDecode* decode);
    void CopyVisualFields(const QBMediaPlayerPlayListEntryVisual& other);
    // `status` passed through; the thumbnail is marked for refresh when the picture `changed`.
    unsigned RefreshThumbnailAfter(unsigned status, bool changed);
    unsigned ReplaceTransition(QBMediaPlayerPlayListEntryTransitionVisual* copy);
    unsigned CutPointText(double point, unsigned format, std::string* text);

    unsigned frameScale_ = 0;
    unsigned frameRate_ = 0;
    unsigned frameWidth_ = 0, frameHeight_ = 0;
    unsigned numberOfStreams_ = 1;
    std::atomic<QBMediaPlayerPlayListEntryTransitionVisual*> transition_{nullptr};
    // Set from any thread that changes what the picture shows; kept apart from plain fields.
    std::atomic<bool> thumbnailRefreshRequired_{true};
    // Counts the requests for a new picture, so that one decoded meanwhile does not clear them.
    std::atomic<unsigned> thumbnailRefreshRequests_{0};
    // Names what the entry shows: new for every entry and every assignment, never reused, so a
    // picture decoded from an entry's former content (or another entry at the same address) is
    // told apart.
    std::atomic<unsigned long long> contentGeneration_{NewContentGeneration()};
    static unsigned long long NewContentGeneration();
    double originX_ = 0.0, originY_ = 0.0;
    double parallax_ = 0.0;
    double scalingFactorH_ = 1.0, scalingFactorV_ = 1.0;
    AutoFit autoFit_ = AutoFitFill;
    bool useImplicitAlphaForCompositing_ = false;
    std::unique_ptr<QBMediaPlayerImage> thumbnail_;
    mutable std::mutex thumbnailLock_;
    bool thumbnailFailed_ = false;
    unsigned thumbnailWidth_ = 0, thumbnailHeight_ = 0, thumbnailColorSpace_ = 0, thumbnailBitDepth_ = 0,
             thumbnailAlphaChannels_ = 0;
    double opacity_ = 1.0;
    QBMediaPlayerNormalizedRamp rampedOpacity_;
    double fadeInDuration_ = 0.0, fadeOutDuration_ = 0.0;
    std::string startingTimeCode_;
    unsigned startingTimeCodeFrameBase_ = 1;
    bool startingTimeCodeDropFrame_ = false;
};

class QBMediaPlayerPlayListEntryVisualFixedLengthSource : public QBMediaPlayerPlayListEntryVisual {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryVisualFixedLengthSource";
};

class QBMediaPlayerPlayListEntryVisualVariableLengthSource : public QBMediaPlayerPlayListEntryVisual {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryVisualVariableLengthSource";

    // A variable-length source cannot ramp its speed: node editing answers 4, even when not valid.
    unsigned AddRampedSpeedNode(unsigned) override { return 4; }
    unsigned SetRampedSpeedNodeNormedPosition(unsigned, double) override { return 4; }
    unsigned SetRampedSpeedNodeSpeed(unsigned, double) override { return 4; }
    unsigned SetRampedSpeedNodeNormedPositionAndSpeed(unsigned, double, double) override { return 4; }
    unsigned RemoveRampedSpeedNode(unsigned) override { return 4; }
    virtual unsigned SetFrameRateAndScale(unsigned rate, unsigned scale);
    virtual unsigned SetOriginalNumFrames(unsigned frames);
};
