/*
 * Declares the state and the virtual interface that visual and audible items share. Calls return a
 * status and hand results back through pointers, while predicates return bool directly. A kind
 * supplies its grid and source length through GetSourceTiming; trims are kept as normalized
 * points, so a frame index has to be worked out against a length when it is asked for. Two speed
 * ramps sit side by side, and two template flags decide which one is read. An entry whose content
 * could not be read stays an object, with `valid_` false.
 */
#pragma once
// The abstract base of every item of a playlist track: identity, place in the track, the trim
// window in two forms (the user's trim, and the window left by storyboard-style transitions),
// the source length, the speed ramps and the template settings through which a template's
// placeholder hands its timing to the clip that replaces it.
//
// Locks: `transitionLock` guards only the transition a visual or audible entry holds. Points,
// flags and the restriction are not locked: the playlist's track-map locks serialise access to
// the entries it holds. The ramps lock themselves.

#include "engine/foundation/QBMediaPlayerCrossPlatformGUID.h"
#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/foundation/QBMediaPlayerNormalizedBidirectionalSpeedRamp.h"
#include "engine/foundation/QBMediaPlayerSerializable.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualizationAsset.h"

#include <mutex>
#include <string>

class QBMediaPlayerSerializationObject;

class QBMediaPlayerPlayListEntry : public QBMediaPlayerSerializable {
public:
    using SpeedRamp = QBMediaPlayerNormalizedBidirectionalSpeedRamp;
    // A concrete class must report its own value from GetType: the audible Copy and SoftCopy pair
    // TypeSilence, TypeStandaloneAudio and TypeClipAudio with the class to build, so a wrong tag
    // would select the wrong class.
    enum Type : unsigned {
        TypeNone = 0,
        TypeVisual = 1,
        TypeVideo = 2,
        TypeTitle = 3,
        TypeSolidColor = 4,
        TypeGraphic = 5,
        TypeAudible = 6,
        TypeClipAudio = 7,
        TypeStandaloneAudio = 8,
        TypeSilence = 9,
    };
    // The enumerators are unscoped, so derived classes write plain `None` or
    // `ReplacementRequired`. The value bears on the hand-over: in a locked replacement the audible
    // kind takes the template's mute only under ReplacementRequired.
    enum TemplateRestriction : unsigned {
        None = 0,
        ReplacementInvalid = 1,
        ReplacementRequired = 2,
        ReplacementOptional = 3,
        ReplacementOptionalTemplateSource = 4,
    };
    // Starts at 1, so a zeroed value is neither mode. For audible entries the unlocked mode copies
    // the template's mute whatever the restriction, while the locked mode looks at the restriction
    // first.
    enum ReplaceType : unsigned { ReplaceTemplateLocked = 1, ReplaceTemplateUnlocked = 2 };
    // Names this class's node in serialized data. Derived classes declare a constant of the same
    // name, so write the class in front when a particular level is meant. Changing the text makes
    // nodes written earlier unrecognisable to SelectiveDeserialize.
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntry";

    QBMediaPlayerPlayListEntry();
    // Written out because std::mutex cannot be copied: each object keeps its own
    // `transitionLock_`. A derived copy constructor runs after this one and can test `valid_`
    // before copying its own fields, as the audible one does.
    QBMediaPlayerPlayListEntry(const QBMediaPlayerPlayListEntry& other);
    QBMediaPlayerPlayListEntry& operator=(const QBMediaPlayerPlayListEntry& other);
    // Not virtual: through base references only the base's share is compared. The audible class
    // calls this first and then adds its own fields.
    bool operator==(const QBMediaPlayerPlayListEntry& other) const;
    // Pure to keep the class abstract, yet it still needs a body, because the destructor of every
    // derived class calls it.
    virtual ~QBMediaPlayerPlayListEntry() = 0;

    // The virtual pair acts on the whole object as its concrete class; EntrySerialize and
    // EntryDeserialize handle just the base's share, which the audible writer nests as a child
    // node.
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    virtual Type GetType() const = 0;

    // ---- Points ----
    virtual unsigned SetFrameIndexPointIn(unsigned frame);
    // For audible entries, frame indices count along the ramped length, not the source. That
    // length is computed anew on each call, so the same stored point can read back as another
    // frame once the ramp changes.
    virtual unsigned GetFrameIndexPointIn(unsigned* frame);
    virtual unsigned SetFrameIndexPointOut(unsigned frame);
    virtual unsigned GetFrameIndexPointOut(unsigned* frame);
    virtual unsigned SetFrameIndexPointInStoryboardStyleTransitionAbstracted(unsigned frame);
    virtual unsigned GetFrameIndexPointInNonStoryboardStyleTransitionAbstracted(unsigned* frame);
    virtual unsigned SetFrameIndexPointOutStoryboardStyleTransitionAbstracted(unsigned frame);
    virtual unsigned GetFrameIndexPointOutNonStoryboardStyleTransitionAbstracted(unsigned* frame);
    // The audible frame setters end in the normalized setters, so a class that overrides these
    // also changes what the frame forms do.
    virtual unsigned SetNormalizedPointIn(double point);
    virtual unsigned GetNormalizedPointIn(double* point);
    virtual unsigned SetNormalizedPointOut(double point);
    virtual unsigned GetNormalizedPointOut(double* point);
    virtual unsigned SetNormalizedPointInStoryboardStyleTransitionAbstracted(double point);
    virtual unsigned GetNormalizedPointInNonStoryboardStyleTransitionAbstracted(double* point);
    virtual unsigned SetNormalizedPointOutStoryboardStyleTransitionAbstracted(double point);
    virtual unsigned GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(double* point);

    // ---- Speed ramp editing (always on `rampedSpeed`) ----
    virtual unsigned AddRampedSpeedNode(unsigned index);
    virtual unsigned SetRampedSpeedNodeNormedPosition(unsigned index, double position);
    virtual unsigned SetRampedSpeedNodeSpeed(unsigned index, double speed);
    virtual unsigned SetRampedSpeedNodeNormedPositionAndSpeed(unsigned index, double position, double speed);
    virtual unsigned GetRampedSpeedNodeNormedPositionAndSpeed(unsigned index, double* position, double* speed);
    virtual unsigned RemoveRampedSpeedNode(unsigned index);
    virtual unsigned GetRampedSpeedNodeCount(unsigned* count);
    virtual unsigned ResetRampedSpeedToDefault();
    // Takes both ramps, the cached window and both flags in one call. They belong together, since
    // the flags select the ramp that is read: a flag set without its matching alternate would play
    // the wrong speeds.
    virtual unsigned SetRampedSpeed(const SpeedRamp& primary, const SpeedRamp& alternate, double cachedIn,
                                    double cachedOut, bool ignoresSpeed, bool optionalReplaceIgnoresRamp);
    virtual bool RampedSpeedIsNontrivial();
    virtual bool RampedSpeedIsTrivial();
    virtual bool RampedSpeedIsConstantUnitySpeed();
    virtual bool RampedSpeedIsTrivialUnequivocal();
    virtual unsigned SetSpeed(double speed);
    virtual unsigned GetSpeed(double* speed);
    virtual unsigned SetSpeedMultiplier(double multiplier);
    virtual unsigned GetSpeedMultiplier(double* multiplier);
    virtual unsigned ReverseRampedSpeed();
    virtual unsigned GetSpeedBoundingNodeIndices(unsigned playRate, unsigned playScale, bool addNodes, unsigned* first,
                                                 unsigned* last);
    virtual unsigned GetSpeedExtentOfNormedSourceCoverageBetweenNodes(unsigned playRate, unsigned playScale,
                                                                      unsigned node, double otherNode, double* min,
                                                                      double* max);
    virtual unsigned GetExtentOfNormedSourceCoverage(unsigned playRate, unsigned playScale, double* min, double* max);
    virtual unsigned TransposeSpeedWindow(unsigned playRate, unsigned playScale, double windowIn, double windowOut,
                                          double amount, SpeedRamp::WindowTranspositionType type);
    virtual unsigned TransposeSpeedWindow(unsigned playRate, unsigned playScale, double amount,
                                          SpeedRamp::WindowTranspositionType type);
    virtual unsigned SetSpeedMultiplierMaintainingWindowDuration(unsigned playRate, unsigned playScale,
                                                                 double windowIn, double windowOut, double multiplier,
                                                                 SpeedRamp::WindowScaleType type);
    virtual unsigned SetSpeedMultiplierMaintainingWindowDuration(unsigned playRate, unsigned playScale,
                                                                 double multiplier, SpeedRamp::WindowScaleType type);
    virtual unsigned SetSpeedAtNormalizedSourceLocationUnequivocal(unsigned playRate, unsigned playScale,
                                                                   double location, double speed);
    virtual unsigned GetSpeedAtNormalizedSourceLocationUnequivocal(unsigned playRate, unsigned playScale,
                                                                   double location, double* speed);
    virtual unsigned RemoveNodeAtNormalizedSourceLocationUnequivocal(unsigned playRate, unsigned playScale,
                                                                     double location);
    virtual unsigned GetNormalizedSourceLocationOfNextSpeedNodeUnequivocal(unsigned playRate, unsigned playScale,
                                                                           double location, int direction,
                                                                           double* next);
    virtual bool NormalizedSourceLocationIsSpeedNodeUnequivocal(unsigned playRate, unsigned playScale,
                                                                double location);
    virtual unsigned SetSpeedAtNormalizedRampedLocationUnequivocal(unsigned playRate, unsigned playScale,
                                                                   double location, double speed);
    virtual unsigned GetSpeedAtNormalizedRampedLocationUnequivocal(unsigned playRate, unsigned playScale,
                                                                   double location, double* speed);
    virtual unsigned RemoveNodeAtNormalizedRampedLocationUnequivocal(unsigned playRate, unsigned playScale,
                                                                     double location);
    virtual unsigned GetNormalizedRampedLocationOfNextSpeedNodeUnequivocal(unsigned playRate, unsigned playScale,
                                                                           double location, int direction,
                                                                           double* next);
    virtual bool NormalizedRampedLocationIsSpeedNodeUnequivocal(unsigned playRate, unsigned playScale,
                                                                double location);

    // ---- Template settings ----
    virtual unsigned SetTemplateSourceIgnoresSpeed(bool ignores);
    virtual bool TemplateSourceIgnoresSpeed();
    virtual bool TemplateSourceIgnoresSpeedConditional();
    virtual unsigned SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(unsigned playRate, unsigned playScale, bool on);
    virtual unsigned SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(unsigned playRate, unsigned playScale,
                                                                     double inNA, double outNA, double inAbs,
                                                                     double outAbs, bool apply, bool on);
    virtual bool TemplateEntryOptionalReplaceIgnoresSpeedRamp();
    virtual bool TemplateEntryOptionalReplaceIgnoresSpeedRampConditional();
    virtual unsigned InvertTerminalPointPolarity();
    virtual unsigned GetEntryVisualizationAsset(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                                QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                                                bool withThumbnail, QBMediaPlayerPlayListEntryVisualizationAsset* asset);
    virtual unsigned ReleaseEntryVisualizationAsset(QBMediaPlayerPlayListEntryVisualizationAsset* asset);
    // Called on the entry that takes the placeholder's place; `templateEntry` is the source of the
    // properties. An override should run the base's part first and stop on its failure, as the
    // audible one does, or the entry could end up with a mixture of old and template settings.
    virtual unsigned AssumeTemplatedProperties(QBMediaPlayerPlayListEntry* templateEntry, unsigned playRate,
                                               unsigned playScale, ReplaceType replaceType);
    // The return value is only the status; the answer itself comes through `can`, as a double
    // rather than a bool.
    virtual unsigned CanAssumeTemplatedProperties(QBMediaPlayerPlayListEntry* templateEntry, unsigned playRate,
                                                  unsigned playScale, double* can, ReplaceType replaceType);
    virtual unsigned SetTemplateRestriction(TemplateRestriction restriction);
    virtual unsigned GetTemplateRestriction(TemplateRestriction* restriction);
    virtual bool IsTemplateSource();
    virtual unsigned LockTransition();
    virtual unsigned UnlockTransition();
    virtual bool HasTransition();
    virtual unsigned DebugOutput();

    unsigned RecommendNewTerminalPoints(double newIn, double newOut, double* pointIn, double* pointOut,
                                        double* pointInNonAbstracted, double* pointOutNonAbstracted);

    // Needs checking after a read: the audible reader returns Success even for malformed content
    // and records the failure here. Methods that test the flag return NotValid from then on.
    bool IsValid() const { return valid_; }
    const QBMediaPlayerCrossPlatformGUID& GetGUID() const { return guid_; }
    // Copies take fresh identities; a snapshot that must be matched with its source takes the
    // source's over.
    void AdoptGUID(const QBMediaPlayerPlayListEntry& source) { guid_ = source.guid_; }
    unsigned GetEntryIndex() const { return entryIndex_; }
    // The place in the track is stored, not computed, so whoever reorders entries has to refresh
    // it.
    void SetEntryIndex(unsigned index) { entryIndex_ = index; }

    static bool IsVisualEntry(const QBMediaPlayerPlayListEntry* entry);
    static bool IsAudibleEntry(const QBMediaPlayerPlayListEntry* entry);
    static const char* TemplateRestrictionStr(TemplateRestriction restriction);
    static unsigned LongFileNameToShortFileName(const std::string& path, std::string* name);
    static unsigned GetEqualizedVideoAndAudioDurations(unsigned videoFrames, unsigned rate, unsigned scale,
                                                       unsigned audioSamples, unsigned sampleRate, unsigned* outFrames,
                                                       unsigned* outSamples);

protected:
    // The entry's own grid and source length in source frames, as the time context needs them;
    // 5 here (an entry that is neither visual nor audible), a kind's getter status otherwise.
    virtual unsigned GetSourceTiming(unsigned* sourceRate, unsigned* sourceScale, double* sourceDuration);
    // The base's own writer and reader, called by class from the kinds' nodes.
    unsigned EntrySerialize(QBMediaPlayerSerializationObject* node);
    // The audible reader tests `valid_` after this call as well as the returned status, so a
    // failure may be reported in either way.
    unsigned EntryDeserialize(QBMediaPlayerSerializationObject* node);
    // The ramp the speed queries, coverage and multiplier read: the alternate while the optional
    // replacement ignores the speed ramp.
    SpeedRamp& ChosenRamp();
    // The ramp the lengths and mappings of the kinds use: the alternate while either raw flag is set.
    SpeedRamp& PlaybackRamp();
    // `length` is the ramped length on the grid that `frame` counts on. The conversion can fail,
    // so the point comes back through the pointer and is to be used only after a Success status.
    unsigned FrameToPoint(unsigned frame, unsigned length, double* point) const;
    // The reverse conversion, which has no status to return. Use the same length in both
    // directions: a point taken against 300 frames and read against 150 names a different frame.
    static unsigned PointToFrame(double point, unsigned length);

    unsigned entryIndex_ = 0;
    // Fractions of the ramped length; the defaults 0 and 1 cover the whole entry. The audible
    // playable length, trim points and frame mapping read this pair.
    double pointIn_ = 0.0;
    double pointOut_ = 1.0;
    // The second form of the window. The audible length and mapping methods do not read it, so a
    // change here alone does not alter what they return.
    double pointInNonAbstracted_ = 0.0;
    double pointOutNonAbstracted_ = 1.0;
    // The unit depends on the kind: audible entries store samples at their sample rate, for
    // instance 48000 for one second at 48000 Hz, and convert to frames when asked. Go through
    // GetSourceTiming for a length in frames.
    unsigned originalLength_ = 0;
    QBMediaPlayerCrossPlatformGUID guid_;
    // Mutable so that the lock of a const source can be taken while its transition is copied.
    mutable std::mutex transitionLock_;
    // Both ramps exist whatever the flags say. Editing goes to this one, so while the alternate is
    // in use an edit here does not by itself show in the audible lengths, which go through
    // PlaybackRamp.
    SpeedRamp rampedSpeed_;
    SpeedRamp rampedSpeedTemplateAlternate_;
    // Travels with the ramps: SetRampedSpeed takes this pair along with them, and the template
    // hand-over carries it in its result.
    double rampedSpeedCachedPointIn_ = 0.0;
    double rampedSpeedCachedPointOut_ = 1.0;
    TemplateRestriction templateRestriction_ = None;
    // Set alone, this already turns PlaybackRamp to the alternate, whereas ChosenRamp goes by the
    // optional replacement. Lengths and speed queries can therefore rest on different ramps.
    bool templateSourceIgnoresSpeed_ = false;
    bool templateEntryOptionalReplaceIgnoresSpeedRamp_ = false;
    // Starts true. The audible reader sets it anew from its outcome, so a later good read makes an
    // entry valid again.
    bool valid_ = true;

private:
    // Mirrors the three outputs of GetSourceTiming. Zero rate and scale mean not filled yet and
    // must not reach a division.
    struct Timing {
        unsigned rate = 0, scale = 0;
        double duration = 0;
    };
    // The template hand-over on working copies; Commit receives what AssumeTemplatedProperties stores.
    struct TemplateResult {
        SpeedRamp primary, alternate;
        // These members and the flags below have no initialisers, so each must be written before
        // it is read.
        double pointIn, pointOut, pointInNA, pointOutNA, cachedIn, cachedOut;
        bool ignoresSpeed, ignoresRamp;
    };
    unsigned ComputeTemplatedProperties(QBMediaPlayerPlayListEntry* t, unsigned playRate, unsigned playScale,
                                        ReplaceType r, TemplateResult* out);
    // Serves window transposition and the multiplier change alike. `transpose` tells which enum
    // the plain `type` came from, so a caller has to pass the two in agreement; the compiler
    // cannot check it.
    unsigned WindowOperation(unsigned playRate, unsigned playScale, bool transpose, double windowIn,
                             double windowOut, double amount, unsigned type);
    unsigned Unequivocal(unsigned playRate, unsigned playScale, Timing* timing);
};
