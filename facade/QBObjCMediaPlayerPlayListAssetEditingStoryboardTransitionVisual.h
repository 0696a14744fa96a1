#pragma once
// The wrapper of the editor of one storyboard transition: its duration in frames or seconds
// (at least 2 frames, at most the room the adjoining items leave), the visual kind (1
// dissolve), the audible kind (1 dissolve, 2 J/L split, 3 overlap), their control points and
// the transition's clipboard payload.

#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"

#include <memory>
#include <string>

class QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual : public QBObjCMediaPlayerPlayListAssetEditingStoryboard {
public:
    // ---- Duration: 1 when empty or not a transition editor ----
    // A single frame becomes 2; more than the room becomes the room.
    int setDurationPlayListFrames(unsigned frames);
    int getDurationPlayListFrames(unsigned* frames);
    int setDurationSeconds(double seconds);
    int getDurationSeconds(double* seconds);
    int getMaximumDurationPlayListFrames(unsigned* frames);
    int getMaximumDurationSeconds(double* seconds);
    int setDurationToCurrentPlayHeadLocation();

    // ---- 1 when empty, 5 when not a transition editor ----
    // 2 for a null out; the text cleared first.
    int getDuration(std::string* text, int format);
    int setTransitionVisualType(int type);
    // 2 for a null out; written only on success.
    int getTransitionVisualType(int* type);
    int setTransitionAudibleType(int type);
    int getTransitionAudibleType(int* type);
    int getTransitionVisualNumControlPoints(unsigned* count);
    int getTransitionAudibleNumControlPoints(unsigned* count);
    int setTransitionVisualControlPoint(unsigned index, double position);
    int getTransitionVisualControlPoint(unsigned index, double* position);
    int setTransitionAudibleControlPoint(unsigned index, double position);
    int getTransitionAudibleControlPoint(unsigned index, double* position);

    // Copies of the transitions and the duration in frames; null when empty or unreadable.
    std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntryTransition> clipboardRepresentation();

    // ---- Binding accessors: getters 0 on failure, setters drop the status ----
    unsigned _durationPlayListFrames();
    void set_durationPlayListFrames(unsigned frames) { setDurationPlayListFrames(frames); }
    double _durationSeconds();
    void set_durationSeconds(double seconds) { setDurationSeconds(seconds); }
    unsigned _maximumDurationPlayListFrames();
    double _maximumDurationSeconds();
    int _transitionVisualType();
    void set_transitionVisualType(int type) { setTransitionVisualType(type); }
    int _transitionAudibleType();
    void set_transitionAudibleType(int type) { setTransitionAudibleType(type); }
    std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntryTransition> _clipboardRepresentation()
    {
        return clipboardRepresentation();
    }
};
