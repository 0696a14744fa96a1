#pragma once
// The application's handle on one audible playlist entry of any kind, and the root of the
// audible entry wrappers. The wrapper owns its entry from construction until it goes; it only
// lends it. Messages answer 1 when the wrapper is empty and otherwise the entry's status.

#include "facade/QBObjCMediaPlayerLender.h"
#include "facade/QBObjCMediaPlayerPlayListEntryMessages.h"

#include <memory>
#include <string>

class QBMediaPlayerPlayListEntryAudible;
class QBMediaPlayerPlayListEntryTransitionAudible;

class QBObjCMediaPlayerPlayListEntryAudible {
public:
    // Empty.
    QBObjCMediaPlayerPlayListEntryAudible() = default;
    // Takes the entry over and clears the caller's pointer; a null pointer or entry gives an
    // empty wrapper.
    explicit QBObjCMediaPlayerPlayListEntryAudible(QBMediaPlayerPlayListEntryAudible** entry);
    virtual ~QBObjCMediaPlayerPlayListEntryAudible();
    QBObjCMediaPlayerPlayListEntryAudible(const QBObjCMediaPlayerPlayListEntryAudible&) = delete;
    QBObjCMediaPlayerPlayListEntryAudible& operator=(const QBObjCMediaPlayerPlayListEntryAudible&) = delete;

    // Lends the entry, which stays the wrapper's: 1 when empty, 2 for a null out-pointer.
    int getCPPObject(QBMediaPlayerPlayListEntryAudible** entry) const;

    QB_ENTRY_COMMON_MESSAGES

    // The entry keeps a copy of the lent transition; the lender is neither held nor changed.
    // 2 for null, the lender's status when it cannot lend, 5 when it lends nothing.
    int setTransition(const QBObjCMediaPlayerLender<QBMediaPlayerPlayListEntryTransitionAudible>* transition);

    // Sound of a file only; other kinds answer 0 and keep their gain.
    int setNormalizedMasterGain(double gain);
    // 2 for a null out; other kinds read 1.0.
    int getNormalizedMasterGain(double* gain);
    int addRampedGain(double position, double value);
    int setRampedGainAtNodeIndex(unsigned index, double value);
    // A node moved past a neighbour is refused with 2.
    int setRampedGainAtNodeIndex(unsigned index, double position, double value);
    int getRampedGainAtNodeIndex(unsigned index, double* position, double* value);
    int removeRampedGainNode(unsigned index);
    int getRampedGainNodeCount(unsigned* count);
    int getRampedGainAtNormedPosition(double position, double* value);
    int clearRampedGain();
    int getAudioSampleRate(unsigned* rate);
    int getAudioDuration(unsigned* samples);

protected:
    QBMediaPlayerPlayListEntryAudible* playListEntryAudible_ = nullptr;
};
