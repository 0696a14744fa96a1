#pragma once
// The wrapper of the editor of one solid-colour item of the storyboard: its colour (four
// components 0..1, refused outside that range) and its length.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength {
public:
    // ---- 1 when empty or not a solid-colour editor, else the engine's status ----
    int setTotalNumFrames(unsigned frames);
    int setDurationSeconds(double seconds);
    int setNormalizedR(double r, double g, double b, double a);
    int getNormalizedR(double* r, double* g, double* b, double* a);

    // ---- Binding accessors: getters 0 on failure; a component setter writes the colour back
    // only when it could be read, so a failed read never paints the item black ----
    void set_totalNumFrames(unsigned frames) { setTotalNumFrames(frames); }
    void set_durationSeconds(double seconds) { setDurationSeconds(seconds); }
    double _r() { return component(0); }
    double _g() { return component(1); }
    double _b() { return component(2); }
    double _a() { return component(3); }
    void set_r(double v) { setComponent(0, v); }
    void set_g(double v) { setComponent(1, v); }
    void set_b(double v) { setComponent(2, v); }
    void set_a(double v) { setComponent(3, v); }

private:
    double component(int index);
    void setComponent(int index, double value);
};
