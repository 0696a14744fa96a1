#pragma once
// A piecewise-linear curve over an entry's normalized extent (0 at its start, 1 at its end):
// the opacity ramp of visual entries and the gain ramp of audible entries. The ramp guards its
// nodes with its own mutex; the "Unsynced" twins expect the caller to hold it.

#include "QBMediaPlayerSerializable.h"

#include <map>
#include <mutex>

class QBMediaPlayerNormalizedRamp : public QBMediaPlayerSerializable {
public:
    QBMediaPlayerNormalizedRamp();
    QBMediaPlayerNormalizedRamp(const QBMediaPlayerNormalizedRamp& other);
    QBMediaPlayerNormalizedRamp& operator=(const QBMediaPlayerNormalizedRamp& other);
    // True when either ramp is not valid; otherwise same nodes, exactly.
    bool operator==(const QBMediaPlayerNormalizedRamp& other) const;
    ~QBMediaPlayerNormalizedRamp() = default;

    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

    // 2 outside [0, 1] (or not finite); 5 when a node exists there (its value is replaced).
    unsigned AddNodeValue(double position, double value);
    unsigned AddNodeValueUnsynced(double position, double value);
    unsigned SetNodeValue(unsigned index, double value);
    unsigned SetNodeValueUnsynced(unsigned index, double value);
    // Moves node `index`; with `keepOrder` a move past a neighbour is clamped next to it and
    // answers 38, without it such a move answers 2 and changes nothing.
    unsigned SetNodeValue(unsigned index, double position, double value, bool keepOrder);
    unsigned GetNodeValue(unsigned index, double* position, double* value) const;
    unsigned GetNodeValueUnsynced(unsigned index, double* position, double* value) const;
    unsigned RemoveNode(unsigned index);
    unsigned RemoveNodeUnsynced(unsigned index);
    unsigned GetNodeCount(unsigned* count) const;
    unsigned Clear();

    // 5 for a ramp without nodes; before the first node its value, after the last the last's.
    unsigned GetValue(double position, double* value) const;
    unsigned DebugOut() const;

    bool IsValid() const { return valid_; }

private:
    std::map<double, double> nodes_;
    mutable std::mutex lock_;
    bool valid_ = true;
};
