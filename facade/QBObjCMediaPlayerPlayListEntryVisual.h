#pragma once
// The application's handle on one visual playlist entry of any kind, and the root of the
// visual entry wrappers. The wrapper owns its entry from construction until it goes; it only
// lends it. Messages answer 1 when the wrapper is empty and otherwise the entry's status.

#include "facade/QBObjCMediaPlayerLender.h"
#include "facade/QBObjCMediaPlayerPlayListEntryMessages.h"

#include <memory>
#include <string>

class QBMediaPlayerPlayListEntryVisual;
class QBMediaPlayerPlayListEntryTransitionVisual;
class QBObjCMediaPlayerPlayListEntryAudible;

class QBObjCMediaPlayerPlayListEntryVisual {
public:
    // Empty.
    QBObjCMediaPlayerPlayListEntryVisual() = default;
    // Takes the entry over and clears the caller's pointer; a null pointer or entry gives an
    // empty wrapper.
    explicit QBObjCMediaPlayerPlayListEntryVisual(QBMediaPlayerPlayListEntryVisual** entry);
    virtual ~QBObjCMediaPlayerPlayListEntryVisual();
    QBObjCMediaPlayerPlayListEntryVisual(const QBObjCMediaPlayerPlayListEntryVisual&) = delete;
    QBObjCMediaPlayerPlayListEntryVisual& operator=(const QBObjCMediaPlayerPlayListEntryVisual&) = delete;

    // Lends the entry, which stays the wrapper's: 1 when empty, 2 for a null out-pointer.
    int getCPPObject(QBMediaPlayerPlayListEntryVisual** entry) const;

    QB_ENTRY_COMMON_MESSAGES

    // The entry keeps a copy of the lent transition; the lender is neither held nor changed.
    // 2 for null, the lender's status when it cannot lend, 5 when it lends nothing.
    int setTransition(const QBObjCMediaPlayerLender<QBMediaPlayerPlayListEntryTransitionVisual>* transition);

    int setOrigin(double x, double y);
    int getOrigin(double* x, double* y);
    int setParallax(double parallax);
    int getParallax(double* parallax);
    int setOpacity(double opacity);
    int getOpacity(double* opacity);
    int setAutoFit(int mode);
    // 2 for a null out; written only on success.
    int getAutoFit(int* mode);
    int addRampedOpacity(double position, double value);
    int setRampedOpacityAtNodeIndex(unsigned index, double value);
    // A node moved past a neighbour is placed just inside it and 38 answered.
    int setRampedOpacityAtNodeIndex(unsigned index, double position, double value);
    int getRampedOpacityAtNodeIndex(unsigned index, double* position, double* value);
    int removeRampedOpacityNode(unsigned index);
    int getRampedOpacityNodeCount(unsigned* count);
    int getRampedOpacityAtNormedPosition(double position, double* value);
    int clearRampedOpacity();
    int setScalingFactor(double h, double v);
    int getScalingFactor(double* h, double* v);
    int getOriginalNumFrames(unsigned* frames);
    int getFrameRateAndScale(unsigned* rate, unsigned* scale);
    int getFrameRate(double* framesPerSecond);
    int getNumberOfStreams(unsigned* streams);
    void useImplicitAlphaForCompositing(bool on);
    bool usesImplicitAlphaForCompositing();
    // Gives a silence entry this entry's rate, length and points. 2 for null, an empty
    // wrapper or another kind.
    int initAnalogousSilence(QBObjCMediaPlayerPlayListEntryAudible* silence);

protected:
    QBMediaPlayerPlayListEntryVisual* playListEntryVisual_ = nullptr;
};
