#pragma once
// A playlist entry's playback speed: maps playback time (frames of the playlist's grid) to a
// position in the entry's source (frames of the source's grid) and back. Speeds are set at
// nodes on normalized source positions; between two nodes the speed changes linearly with
// playback time. The ramp stores no frame grid: callers pass the time context (source rate and
// scale, playlist rate and scale, source duration in frames) and the ramp caches a segment
// table for it. Public operations lock the ramp; "Unsynced" twins expect the lock held.

#include "QBMediaPlayerSerializable.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

struct QBMediaPlayerNormalizedBidirectionalSpeedRampNode {
    double normedPos = 0.0;
    double speed = 1.0;  // stored speed, > 0; the effective speed is multiplier × speed
};

// One segment of the cache, keyed by the playlist frame at which it begins.
struct QBMediaPlayerNormalizedBidirectionalSpeedRampNodeCache {
    double playBackFramesToNextNode = 0.0;
    double normedPos = 0.0;
    double speed = 0.0;
    double acceleration = 0.0;  // 0 in the last segment
};

class QBMediaPlayerNormalizedBidirectionalSpeedRamp : public QBMediaPlayerSerializable {
public:
    using Node = QBMediaPlayerNormalizedBidirectionalSpeedRampNode;
    using Segment = QBMediaPlayerNormalizedBidirectionalSpeedRampNodeCache;
    using Cache = std::map<double, Segment>;
    // 0 rebuilds the ramp around the changed window; 1 and 2 are refused with 21; other values
    // leave the nodes alone and only report the window's current points.
    using WindowTranspositionType = unsigned;
    using WindowScaleType = unsigned;

    QBMediaPlayerNormalizedBidirectionalSpeedRamp();
    QBMediaPlayerNormalizedBidirectionalSpeedRamp(const QBMediaPlayerNormalizedBidirectionalSpeedRamp& other);
    QBMediaPlayerNormalizedBidirectionalSpeedRamp& operator=(const QBMediaPlayerNormalizedBidirectionalSpeedRamp& other);
    bool operator==(const QBMediaPlayerNormalizedBidirectionalSpeedRamp& other) const;
    ~QBMediaPlayerNormalizedBidirectionalSpeedRamp() = default;

    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    bool IsValid() const { return valid_; }

    // ---- Cache and evaluation ----
    unsigned GenerateCache(unsigned sourceRate, unsigned sourceScale, unsigned playRate, unsigned playScale,
                           double sourceDuration);
    unsigned InvalidateCache();
    Cache::const_iterator RampCacheIteratorToNodeSpanningKey(double playBackFrame) const;
    const Cache& GetCacheUnsynced() const { return rampCache_; }
    double GetRampedDurationFromCacheUnsynced() const { return rampedDuration_; }

#define QB_SPEED_RAMP_CTX unsigned sourceRate, unsigned sourceScale, unsigned playRate, unsigned playScale, double sourceDuration
    unsigned GetRampedDuration(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, unsigned* frames);
    // The moment, in playlist frames of the whole length, a window starting at `pointIn` plays
    // its first frame at: the moment of its in frame, as every length and source frame of a
    // window counts from it.
    unsigned GetWindowStart(QB_SPEED_RAMP_CTX, double pointIn, double* start);
    // The playlist frames from point 0 to point 1 (to the moment of the last source frame), and
    // half a source frame in playlist frames: moving a point by k ÷ `frames` moves the window's
    // edge by k frames, and a window of k frames ends (k − ½ − `halfSourceFrame`) ÷ `frames`
    // after its point in.
    unsigned GetWindowScale(QB_SPEED_RAMP_CTX, double* frames, double* halfSourceFrame);
    unsigned GetRampedDurationUnsynced(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, unsigned* frames);
    unsigned GetRampedDurationReal(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, double* frames);
    unsigned GetRampedDurationRealUnsynced(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, double* frames);
    unsigned GetSourceFrameIndex(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, double offset, unsigned* index);
    unsigned GetSourceFrameIndexUnsynced(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, double offset,
                                         unsigned* index);
    unsigned GetSourceFrameIndexReal(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, double offset, double* index);
    unsigned GetSourceFrameIndexRealUnsynced(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, double offset,
                                             double* index);
    unsigned GetSourceFrameIndexAllowingSubframes(QB_SPEED_RAMP_CTX, double location, unsigned* index);
    unsigned GetSourceFrameIndexAllowingSubframesUnsynced(QB_SPEED_RAMP_CTX, double location, unsigned* index);
    unsigned GetNormalizedSourceLocation(QB_SPEED_RAMP_CTX, double location, double* sourceLocation);
    unsigned GetNormalizedSourceLocationUnsynced(QB_SPEED_RAMP_CTX, double location, double* sourceLocation);
    unsigned GetNormalizedRampedLocation(QB_SPEED_RAMP_CTX, unsigned sourceFrame, double* location);
    unsigned GetNormalizedRampedLocationUnsynced(QB_SPEED_RAMP_CTX, unsigned sourceFrame, double* location);
    unsigned GetNormalizedRampedLocationUsingNormalizedSourceLocation(QB_SPEED_RAMP_CTX, double sourceLocation,
                                                                      double* location);
    unsigned GetNormalizedRampedLocationUsingNormalizedSourceLocationUnsynced(QB_SPEED_RAMP_CTX, double sourceLocation,
                                                                              double* location);
    unsigned GetSpeedAtNormalizedSourceLocation(QB_SPEED_RAMP_CTX, double sourceLocation, double* speed);
    unsigned GetSpeedAtNormalizedSourceLocationUnsynced(QB_SPEED_RAMP_CTX, double sourceLocation, double* speed);
    unsigned GetSpeedAtNormalizedRampedLocation(QB_SPEED_RAMP_CTX, double location, double* speed);
    unsigned GetSpeedAtNormalizedRampedLocationUnsynced(QB_SPEED_RAMP_CTX, double location, double* speed);
    unsigned GetNormalizedSourceLocationOfNextSpeedNode(QB_SPEED_RAMP_CTX, double sourceLocation, int direction,
                                                        double* next);
    unsigned GetNormalizedRampedLocationOfNextSpeedNode(QB_SPEED_RAMP_CTX, double location, int direction,
                                                        double* next);
    bool NormalizedSourceLocationIsSpeedNode(QB_SPEED_RAMP_CTX, double sourceLocation);
    bool NormalizedRampedLocationIsSpeedNode(QB_SPEED_RAMP_CTX, double location);
    unsigned GetExtentOfNormedSourceCoverage(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, double* min,
                                             double* max);
    unsigned GetExtentOfNormedSourceCoverageUnsynced(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, double* min,
                                                     double* max);
    unsigned GetTotalPlaybackFramesUpToNode(QB_SPEED_RAMP_CTX, unsigned nodeIndex, double* frames);

    static unsigned GetPlaybackDurationReal(QB_SPEED_RAMP_CTX, double speed, double* frames);
    static unsigned GetSourceDeltaReal(QB_SPEED_RAMP_CTX, double speed, double playbackFrames, double* sourceFrames);

    // ---- Node queries ----
    unsigned GetNodeCount(unsigned* count) const;
    unsigned GetNodeNormedPositionAndSpeed(unsigned index, double* position, double* speed) const;
    unsigned GetSpeedMultiplier(double* multiplier) const;
    bool RepresentsNontrivialSpeedRamp() const;
    bool RepresentsConstantUnitySpeed() const;
    bool IsUnidirectionalUnsynced() const;

    // ---- Node edits ----
    unsigned AddNode(unsigned index);
    unsigned AddNodeUnsynced(unsigned index);
    unsigned SetNodeNormedPosition(unsigned index, double position);
    unsigned SetNodeNormedPositionUnsynced(unsigned index, double position);
    unsigned SetNodeSpeed(unsigned index, double speed);
    unsigned SetNodeSpeedUnsynced(unsigned index, double speed);
    unsigned SetNodeNormedPositionAndSpeed(unsigned index, double position, double speed);
    unsigned SetNodeNormedPositionAndSpeedUnsynced(unsigned index, double position, double speed);
    unsigned RemoveNode(unsigned index);
    unsigned RemoveNodeUnsynced(unsigned index);
    unsigned SetSpeedAtNormalizedSourceLocation(QB_SPEED_RAMP_CTX, double sourceLocation, double speed);
    unsigned SetSpeedAtNormalizedSourceLocationUnsynced(QB_SPEED_RAMP_CTX, double sourceLocation, double speed);
    unsigned SetSpeedAtNormalizedRampedLocation(QB_SPEED_RAMP_CTX, double location, double speed);
    unsigned SetSpeedAtNormalizedRampedLocationUnsynced(QB_SPEED_RAMP_CTX, double location, double speed);
    unsigned RemoveNodeAtNormalizedSourceLocation(QB_SPEED_RAMP_CTX, double sourceLocation);
    unsigned RemoveNodeAtNormalizedRampedLocation(QB_SPEED_RAMP_CTX, double location);
    unsigned ReverseDirection();
    unsigned SetSpeedMultiplier(double multiplier);
    unsigned Clear();
    unsigned ResetToDefault();
    unsigned ResetToDefaultUnsynced();
    unsigned ResetToDefaultMaintainingDirection();
    unsigned ResetToDefaultMaintainingDirectionUnsynced();
    unsigned CopyUnsynced(const QBMediaPlayerNormalizedBidirectionalSpeedRamp& other);

    // ---- Window operations (in and out: the entry's normalized playback points) ----
    unsigned GetBoundingNodeIndices(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, bool addNodes,
                                    unsigned* inNode, unsigned* outNode);
    unsigned GetBoundingNodeIndicesUnsynced(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, bool addNodes,
                                            unsigned* inNode, unsigned* outNode);
    unsigned GetFallbackBoundingNodeIndicesUnsynced(unsigned* inNode, unsigned* outNode) const;
    unsigned GetExtentOfNormedSourceCoverageBetweenNodes(QB_SPEED_RAMP_CTX, unsigned firstNode, double lastNode,
                                                         double* min, double* max);
    unsigned GetExtentOfNormedSourceCoverageBetweenNodesUnsynced(QB_SPEED_RAMP_CTX, unsigned firstNode,
                                                                 double lastNode, double* min, double* max);
    // Runs on a ramp whose lock the caller holds.
    static unsigned AddHoldingNodes(QBMediaPlayerNormalizedBidirectionalSpeedRamp* ramp, QB_SPEED_RAMP_CTX,
                                    unsigned inNode, unsigned outNode, unsigned* newInNode, unsigned* newOutNode);
    unsigned TransposeWindow(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, double shift,
                             WindowTranspositionType type, double* newIn, double* newOut);
    unsigned ScaleWindow(QB_SPEED_RAMP_CTX, double pointIn, double pointOut, double factor, bool keepDuration,
                         WindowScaleType type, double* newIn, double* newOut);
    unsigned SetSpeedMultiplierMaintainingWindowDuration(QB_SPEED_RAMP_CTX, double pointIn, double pointOut,
                                                         double multiplier, WindowScaleType type, double* newIn,
                                                         double* newOut);
    unsigned TemplateCopy(const QBMediaPlayerNormalizedBidirectionalSpeedRamp* templateRamp, unsigned newSourceRate,
                          unsigned newSourceScale, double newSourceDuration, double newPointIn, double newPointOut,
                          unsigned templateSourceRate, unsigned templateSourceScale, double templateSourceDuration,
                          double templatePointIn, double templatePointOut, unsigned playRate, unsigned playScale,
                          double* newIn, double* newOut);
#undef QB_SPEED_RAMP_CTX

    unsigned DebugOut() const;
    unsigned DebugOutUnsynced() const;

private:
    struct Ctx {
        unsigned sourceRate, sourceScale, playRate, playScale;
        double sourceDuration;
    };
    struct State {
        std::vector<Node> nodes;
        double multiplier;
        int fallbackIn, fallbackOut;
    };

    static bool CtxIsBad(const Ctx& c);
    static double FrameRatio(const Ctx& c);
    static double SourceFramesPerPlayFrame(const Ctx& c);
    bool IsForward() const;
    bool NontrivialUnsynced() const;
    unsigned Generate(const Ctx& c);
    void InvalidateCacheUnsynced();
    unsigned FindSegment(double playBackFrame, Cache::const_iterator* segment, unsigned* index) const;
    unsigned FindSourceNode(double sourceLocation, unsigned* index) const;
    double SegmentKey(unsigned index) const;
    unsigned SourceLocation(const Ctx& c, double location, bool frameForm, double* s);
    static unsigned WholeFrames(double frames);
    void WindowFrames(double pointIn, double pointOut, double sourceDuration, double* start, unsigned* count) const;
    unsigned SourcePosition(const Ctx& c, double t, double* s);
    unsigned SourceFrameReal(const Ctx& c, double pointIn, double pointOut, double offset, double* index);
    unsigned RampedLocationOfSource(const Ctx& c, double sourceLocation, double* location);
    unsigned RampedDurationReal(const Ctx& c, double pointIn, double pointOut, double* frames);
    unsigned BoundingNodes(const Ctx& c, double pointIn, double pointOut, bool addNodes, unsigned* inNode,
                           unsigned* outNode);
    unsigned ExtentBetweenNodes(unsigned firstNode, double lastNode, double* min, double* max) const;
    unsigned WindowBounds(const Ctx& c, double pointIn, double pointOut, bool addNodes, unsigned* a, unsigned* b,
                          double* min, double* max);
    unsigned RebuildWindow(const Ctx& c, const State& copy, unsigned a, unsigned b, double base, double factor,
                           double shift, double multiplier);
    unsigned PointsFromCache(const Ctx& c, unsigned inNode, unsigned outNode, double* newIn, double* newOut);
    unsigned ScaleWindowUnsynced(const Ctx& c, double pointIn, double pointOut, double factor, bool keepDuration,
                                 WindowScaleType type, double* newIn, double* newOut);
    State Snapshot() const;
    void Restore(const State& s);
    // The locking public forms: refuse an invalid ramp, then run the Unsynced form under the lock.
    template <class F> unsigned Locked(F&& op) const;
    // As Locked, and an edit that fails halfway leaves the ramp as it was.
    template <class F> unsigned LockedEdit(F&& op);

    std::vector<Node> nodes_;
    Cache rampCache_;
    double rampedDuration_ = 0.0;
    double speedMultiplier_ = 1.0;
    mutable std::mutex rampLock_;
    bool cacheKeySet_ = false;
    unsigned cacheSourceRate_ = 0, cacheSourceScale_ = 0, cachePlayRate_ = 0, cachePlayScale_ = 0;
    double cacheSourceDuration_ = 0.0;
    int fallbackInNodeIndex_ = -1;
    int fallbackOutNodeIndex_ = -1;
    bool valid_ = false;
};
