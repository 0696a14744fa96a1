#pragma once
// What the wrappers of the sound-item and picture-item editors share, over their engine editor
// class E: the gain of the item's sound with its ramp, the template restriction and whether
// the item takes edits. Every operation answers 1 when the wrapper holds no E and otherwise
// the engine's status. The wrappers of items with a length of their own (music, clip) share
// their trim and lengths too.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"

#include <string>

template <class E>
class QBObjCMediaPlayerPlayListAssetEditingStoryboardSource : public QBObjCMediaPlayerPlayListAssetEditingStoryboard {
public:
    int setNormalizedMasterGain(double gain);
    int GetNormalizedMasterGain(double* gain);
    int addRampedGainAtNormedPosition(double position, double value);
    int setRampedGainAtNodeIndex(unsigned node, double value);
    // Keeps the node order (38 when a node was put back beside its neighbour).
    int setRampedGainAtNodeIndex(unsigned node, double position, double value);
    int getRampedGainAtNodeIndex(unsigned node, double* position, double* value);
    int removeRampedGainNode(unsigned node);
    int getRampedGainNodeCount(unsigned* count);
    int getRampedGainAtNormedPosition(double position, double* value);
    int clearRampedGain();
    int setTemplateRestriction(int restriction) override;
    // 2 for a null out; written only on success.
    int getTemplateRestriction(int* restriction) override;
    // True when empty.
    bool isReceptiveToPropertyEditing();
    bool isEditingTemplateSource();

    // ---- Binding accessors: the getter 0 on failure, the setters drop the status ----
    double _normalizedMasterGain();
    void set_normalizedMasterGain(double gain) { setNormalizedMasterGain(gain); }
    bool _isReceptiveToPropertyEditing() { return isReceptiveToPropertyEditing(); }

protected:
    E* source() const;
};

// The item's trim by position or play head, sliding it, and its lengths as text, over the
// source wrapper Base and the fixed-length engine editor class E.
template <class Base, class E>
class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength : public Base {
public:
    int setNormalizedPointIn(double point);
    int setNormalizedPointOut(double point);
    int transposeFrameIndexTerminalPoints(unsigned frame);
    int transposeNormalizedTerminalPoints(double point);
    int setPointInToCurrentPlayHeadLocation();
    int setPointOutToCurrentPlayHeadLocation();
    // ---- Text: 1 empty, 2 null out, 5 another editor class ----
    int getPointIn(std::string* text, unsigned format);
    int getPointOut(std::string* text, unsigned format);
    int getTotalNumPlayListFrames(std::string* text, unsigned format);
    int getNumPlayablePlayListFrames(std::string* text, unsigned format);
};

// Made for the sound and picture editor classes only (in the .cpp).
class QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible;
class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual;
extern template class QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible>;
extern template class QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual>;
