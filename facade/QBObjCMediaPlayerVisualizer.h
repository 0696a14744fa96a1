#pragma once
// A video view of the engine: an OpenGL visualizer that draws the frames a player or exporter
// hands it, in a window of its own or in a window or view the application supplies. The engine
// draws on the player's drawing thread with the visualizer's own context; the wrapper only makes,
// configures and destroys it, and never makes a context current itself.

#include <cstdint>
#include <memory>

class QBMediaPlayerVisualizer;

// Where a window of its own goes: optionally above a parent window (not owned).
class QBObjCMediaPlayerOpenGLInitArgs_SpecificLocation {
public:
    void* optionalParentNSWindow() const { return optionalParentNSWindow_; }
    void setOptionalParentNSWindow(void* window) { optionalParentNSWindow_ = window; }

private:
    void* optionalParentNSWindow_ = nullptr;
};

// A window or full-screen view placed by the engine; carries nothing.
class QBObjCMediaPlayerOpenGLInitArgs_Prepackaged {};

// The application's window (drawn into its content) or view; the caller fills one. Neither owned.
class QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow {
public:
    void* externalNSWindow() const { return externalNSWindow_; }
    void setExternalNSWindow(void* window) { externalNSWindow_ = window; }
    void* externalNSView() const { return externalNSView_; }
    void setExternalNSView(void* view) { externalNSView_ = view; }

private:
    void* externalNSWindow_ = nullptr;
    void* externalNSView_ = nullptr;
};

class QBObjCMediaPlayerVisualizer {
public:
    QBObjCMediaPlayerVisualizer();
    ~QBObjCMediaPlayerVisualizer();
    QBObjCMediaPlayerVisualizer(const QBObjCMediaPlayerVisualizer&) = delete;
    QBObjCMediaPlayerVisualizer& operator=(const QBObjCMediaPlayerVisualizer&) = delete;

    // Types: 1 plain 2D, 3 and 4 passive interlaced stereo (rows, columns); type 2 only with an
    // explicit render type. Type 1 given a render type draws that display image as it is (free
    // view). Null for any other type, a bad render type, or a window or context that cannot be
    // made. Edges as the application gives them (origin at the bottom left).
    static std::unique_ptr<QBObjCMediaPlayerVisualizer> CreateOpenGLPlayerWithType(
        int type, QBObjCMediaPlayerOpenGLInitArgs_SpecificLocation* args, int top, int left, int bottom, int right);
    static std::unique_ptr<QBObjCMediaPlayerVisualizer> CreateOpenGLPlayerWithType(
        int type, QBObjCMediaPlayerOpenGLInitArgs_Prepackaged* args, int windowPlacementOptions);
    static std::unique_ptr<QBObjCMediaPlayerVisualizer> CreateOpenGLPlayerWithType(
        int type, QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow* args);
    static std::unique_ptr<QBObjCMediaPlayerVisualizer> CreateOpenGLPlayerWithType(
        int type, QBObjCMediaPlayerOpenGLInitArgs_SpecificLocation* args, int top, int left, int bottom, int right,
        int explicitRenderType);
    static std::unique_ptr<QBObjCMediaPlayerVisualizer> CreateOpenGLPlayerWithType(
        int type, QBObjCMediaPlayerOpenGLInitArgs_Prepackaged* args, int windowPlacementOptions,
        int explicitRenderType);
    static std::unique_ptr<QBObjCMediaPlayerVisualizer> CreateOpenGLPlayerWithType(
        int type, QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow* args, int explicitRenderType);

    // Lends the visualizer: 1 empty, 2 null out.
    int getCPPObject(QBMediaPlayerVisualizer** visualizer) const;

    // 1 when empty; else the engine's status. updateContext: 4 for a visualizer that is not an
    // OpenGL one, 5 when the context cannot be updated; sent after the host view moved or resized.
    int updateContext();
    int swapEyes(bool swap);
    int setLetterboxSuggestion(bool letterbox);
    int clear();
    int showWindow();
    int hideWindow();
    int maximizeWindow();
    int minimizeWindow();
    int windowPointX(double x, double y, unsigned frameWidth, unsigned frameHeight, double pixelAspect,
                     double* normX, double* normY);
    // The render requirements the visualizer asks of decoders; 0 when empty.
    std::uint32_t renderType();

private:
    explicit QBObjCMediaPlayerVisualizer(QBMediaPlayerVisualizer* visualizer);
    std::unique_ptr<QBMediaPlayerVisualizer> visualizer_;
};
