#pragma once
// Base wrapper of the editors of picture items (clip, title, solid colour): opacity with its
// ramp and fades, the clip-audio fades (its gain is the shared source wrapper's), auto-fit, the
// thumbnail and the release of an edit-bin item. Every operation answers 1 when the wrapper
// holds no visual source editor and otherwise the engine's status.

#include "facade/QBObjCMediaPlayerImage.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSource.h"

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual;
class QBObjCMediaPlayerPlayListEntryVisual;
class QBObjCMediaPlayerPlayListEntryAudible;

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual> {
public:
    int getVisualNumberOfStreams(unsigned* streams);
    int setOpacity(double opacity);
    int getOpacity(double* opacity);
    int setAutoFit(int mode);
    // 2 for a null out; written only on success.
    int getAutoFit(int* mode);
    int addRampedOpacityAtNormedPosition(double position, double value);
    int setRampedOpacityAtNodeIndex(unsigned node, double value);
    // Keeps the node order: a node moved onto a neighbour is put back beside it (38).
    int setRampedOpacityAtNodeIndex(unsigned node, double position, double value);
    int getRampedOpacityAtNodeIndex(unsigned node, double* position, double* value);
    int removeRampedOpacityNode(unsigned node);
    int getRampedOpacityNodeCount(unsigned* count);
    int getRampedOpacityAtNormedPosition(double position, double* value);
    int clearRampedOpacity();
    int setOpacityFadeInDuration(double fadeIn, double fadeOut);
    int getOpacityFadeInDuration(double* fadeIn, double* fadeOut);
    // The rate and scale are truncated toward zero to whole numbers (29.97 counts as 29).
    int atNormalizedPositionGetOpacityFade(double position, double rate, double scale, double* value);
    int clearOpacityFade();
    // The fades of the clip audio attached to the picture (its gain is the shared source
    // wrapper's).
    int setGainFadeInDuration(double fadeIn, double fadeOut);
    int getGainFadeInDuration(double* fadeIn, double* fadeOut);
    int atNormalizedPositionGetGainFade(double position, double rate, double scale, double* value);
    int clearGainFade();
    // Hands the edit-bin entries back before the wrapper goes (either may be null): 2 when
    // empty, an entry wrapper's lending status, 4 for a storyboard item.
    int releaseSourceBinAsset(QBObjCMediaPlayerPlayListEntryVisual* visual, QBObjCMediaPlayerPlayListEntryAudible* audible);
    // Only colour space 3 with bit depth 8; null for anything else, when empty or on failure.
    std::unique_ptr<QBObjCMediaPlayerImage> getThumbnail(unsigned width, unsigned height, int colorSpace, int bitDepth);

    // ---- Binding accessors: getters 0 on failure, setters drop the status ----
    unsigned _visualNumberOfStreams();
    int _autoFit();
    void set_autoFit(int mode) { setAutoFit(mode); }
    double _opacity();
    void set_opacity(double opacity) { setOpacity(opacity); }
    // The fade setters keep the other duration; nothing is written when it cannot be read.
    double _opacityFadeInDurationSeconds();
    void set_opacityFadeInDurationSeconds(double seconds);
    double _opacityFadeOutDurationSeconds();
    void set_opacityFadeOutDurationSeconds(double seconds);
    double _gainFadeInDurationSeconds();
    void set_gainFadeInDurationSeconds(double seconds);
    double _gainFadeOutDurationSeconds();
    void set_gainFadeOutDurationSeconds(double seconds);
};
