#pragma once
// Base wrapper of the editors of sound items (music, silence): the item's gain with its ramp
// and fades and the template restriction. Every operation answers 1 when the wrapper holds no
// audible source editor and otherwise the engine's status.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"

class QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible;
class QBObjCMediaPlayerPlayListEntryAudible;

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible : public QBObjCMediaPlayerPlayListAssetEditingStoryboard {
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
    int setFadeInDuration(double fadeIn, double fadeOut);
    int getFadeInDuration(double* fadeIn, double* fadeOut);
    // The rate and scale are truncated toward zero to whole numbers.
    int atNormalizedPositionGetFade(double position, double rate, double scale, double* value);
    int clearFade();
    int setTemplateRestriction(int restriction) override;
    int getTemplateRestriction(int* restriction) override;
    // True when empty.
    bool isReceptiveToPropertyEditing();
    bool isEditingTemplateSource();
    // 2 when empty; the entry wrapper's lending status; 4 for a storyboard item.
    int releaseSourceBinAsset(QBObjCMediaPlayerPlayListEntryAudible* audible);

    // ---- Binding accessors: getters 0 on failure; the fade setters keep the other duration
    // and write nothing when the durations cannot be read ----
    double _normalizedMasterGain();
    void set_normalizedMasterGain(double gain) { setNormalizedMasterGain(gain); }
    double _gainFadeInDurationSeconds();
    void set_gainFadeInDurationSeconds(double seconds);
    double _gainFadeOutDurationSeconds();
    void set_gainFadeOutDurationSeconds(double seconds);
    bool _isReceptiveToPropertyEditing() { return isReceptiveToPropertyEditing(); }

protected:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible* sourceAudible() const;
};
