#pragma once
// A display target of the player and of the exporter's preview: draws a left image and, on
// stereo displays, a right one, flushes the drawing to the screen and tells the renderer which
// images it needs. All drawing calls come from the one thread that holds the target's context
// (between PrepareForThreadedDrawing and ReleaseFromThreadedDrawing).

#include <cstdint>

class QBMediaPlayerImage;

class QBMediaPlayerVisualizer {
public:
    virtual ~QBMediaPlayerVisualizer() = default;

    virtual unsigned Draw(QBMediaPlayerImage* left, QBMediaPlayerImage* right) = 0;
    virtual unsigned Flush() = 0;
    virtual unsigned Clear() = 0;
    virtual unsigned WindowPointToNormalizedImagePoint(double x, double y, unsigned imageWidth, unsigned imageHeight,
                                                       double ratio, double* nx, double* ny) = 0;
    virtual unsigned GetWindowSize(unsigned* width, unsigned* height) = 0;
    virtual unsigned GetImageVisualizationDimensions(unsigned width, unsigned height, unsigned* vw, unsigned* vh) = 0;
    // The render requirements (image-type bits, 1 plain, 2 stereo pair, 0x100000 eye swap).
    virtual std::uint32_t GetDecodeRequirements() = 0;
    virtual bool ExplicitFlushRequired() = 0;
    virtual unsigned CallerWantsExplicitFlushWorkflow(bool yes) = 0;
    virtual unsigned SwapEyes(bool swap) = 0;
    virtual unsigned SetLetterboxSuggestion(bool letterbox) = 0;
    virtual unsigned ShowWindow() = 0;
    virtual unsigned HideWindow() = 0;
    virtual unsigned MaximizeWindow() = 0;
    virtual unsigned MinimizeWindow() = 0;
    // Takes the drawing context on the calling thread.
    virtual unsigned PrepareForThreadedDrawing() = 0;
    // Gives the calling thread's drawing context up.
    virtual unsigned ReleaseFromThreadedDrawing() = 0;
};
