#pragma once
// The timeline's off-screen buffers: the back plate (what changes only with the storyboard, the
// layout or a setting), and the strip buffers in which the play head is smoothed over eight
// jittered passes. All calls need the control's context current.

#include <memory>

namespace qbtimeline {

struct GLTargets {
    // Null when the context has no framebuffer objects.
    static std::unique_ptr<GLTargets> Create();
    ~GLTargets();
    GLTargets(const GLTargets&) = delete;
    GLTargets& operator=(const GLTargets&) = delete;

    // Makes the back plate as large as the surface (its content is then undefined); false when
    // the framebuffer cannot be completed.
    bool ResizeBackPlate(int width, int height);
    // Draws into the back plate from now on.
    void BindBackPlate();
    // Draws into the window's back buffer from now on.
    static void BindWindow();
    // Copies the back plate into the window's back buffer.
    void CopyBackPlateToWindow();

    // The play head's smoothing over the strip x0..x0+w of the window's back buffer, in a
    // half-float buffer: each of the eight passes adds the jittered play head's colour and
    // coverage at 1/8 (the caller draws it in window coordinates, colour and alpha already
    // weighted, without overlaps); the sum then goes over the strip as a premultiplied colour,
    // which leaves the average of the eight passes.
    bool BeginStrip(int x0, int width, int height);
    void EndStrip();

    // Forgets the names without touching OpenGL: for when the context is already gone.
    void Abandon();

    int backPlateWidth = 0, backPlateHeight = 0;

private:
    GLTargets() = default;
    bool EnsureStrip(int width, int height);

    unsigned backPlateFbo_ = 0, backPlateTexture_ = 0;
    unsigned accumFbo_ = 0, accumTexture_ = 0;
    int stripCapacityW_ = 0, stripCapacityH_ = 0;
    int stripX_ = 0, stripW_ = 0, stripH_ = 0;
};

}  // namespace qbtimeline
