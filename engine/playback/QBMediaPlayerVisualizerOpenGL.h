#pragma once
// The visualizer over the display library's OpenGL players: a plain 2D player (type 1), a 2D
// player with an explicit stereo display type of the codec (type 2), and the passive interlaced
// stereo players with rows (3) or columns (4) interleaved. A plain player may be given a display
// type too: it then asks for that display image and draws it as it is, which is how free view is
// shown (the codec setting of type 2 has no value for it). Engine images are drawn in place,
// wrapped without copying.

#include "engine/render/QBMediaPlayerVisualizer.h"
#include "libs/display/OpenGLWindow.h"

#include <memory>

namespace qb::display {
class OpenGLPlayer;
}

class QBMediaPlayerVisualizerOpenGL : public QBMediaPlayerVisualizer {
public:
    enum Type : unsigned {
        TypeStandard2D = 1,
        TypeStandard2DExplicitCodecSetting = 2,
        TypePassiveInterlacedHorizontal3D = 3,
        TypePassiveInterlacedVertical3D = 4,
    };

    // Null when the type is not accepted or the player cannot be made. Types 1, 3 and 4 only.
    // A window at a place: the rectangle as the display player takes it (bottom a, left b,
    // top c, right d, origin at the bottom left of the main display).
    static QBMediaPlayerVisualizerOpenGL* Create(Type type, qb::display::OpenGLPlayerOSInitArgs_SpecificLocation* args,
                                                 int a, int b, int c, int d);
    static QBMediaPlayerVisualizerOpenGL* Create(Type type, qb::display::OpenGLPlayerOSInitArgs_Prepackaged* args,
                                                 qb::display::OpenGLWindowPlacementOptions placement);
    static QBMediaPlayerVisualizerOpenGL* Create(Type type, qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow* args);
    // Types 1 and 2, with a display type (8, 16, then powers of two to 0x20000, optionally with
    // the eye-swap bit 0x100000).
    static QBMediaPlayerVisualizerOpenGL* Create(Type type, qb::display::OpenGLPlayerOSInitArgs_SpecificLocation* args,
                                                 int a, int b, int c, int d, int displayType);
    static QBMediaPlayerVisualizerOpenGL* Create(Type type, qb::display::OpenGLPlayerOSInitArgs_Prepackaged* args,
                                                 qb::display::OpenGLWindowPlacementOptions placement, int displayType);
    static QBMediaPlayerVisualizerOpenGL* Create(Type type, qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow* args,
                                                 int displayType);

    ~QBMediaPlayerVisualizerOpenGL() override;
    QBMediaPlayerVisualizerOpenGL(const QBMediaPlayerVisualizerOpenGL&) = delete;
    QBMediaPlayerVisualizerOpenGL& operator=(const QBMediaPlayerVisualizerOpenGL&) = delete;

    unsigned Draw(QBMediaPlayerImage* left, QBMediaPlayerImage* right) override;
    unsigned Flush() override;
    unsigned Clear() override;
    unsigned WindowPointToNormalizedImagePoint(double x, double y, unsigned imageWidth, unsigned imageHeight,
                                               double ratio, double* nx, double* ny) override;
    unsigned GetWindowSize(unsigned* width, unsigned* height) override;
    unsigned GetImageVisualizationDimensions(unsigned width, unsigned height, unsigned* vw, unsigned* vh) override;
    std::uint32_t GetDecodeRequirements() override;
    bool ExplicitFlushRequired() override;
    unsigned CallerWantsExplicitFlushWorkflow(bool yes) override;
    unsigned SwapEyes(bool swap) override;
    unsigned SetLetterboxSuggestion(bool letterbox) override;
    unsigned ShowWindow() override;
    unsigned HideWindow() override;
    unsigned MaximizeWindow() override;
    unsigned MinimizeWindow() override;
    unsigned PrepareForThreadedDrawing() override;
    unsigned ReleaseFromThreadedDrawing() override;

    // After the view it draws into changed size or place (main thread).
    unsigned UpdateContext();
    // The display player it draws through (tests read its drawable back on the drawing thread).
    qb::display::OpenGLPlayer* Player() { return player_.get(); }

    // Display type (render requirements bits) to the codec display setting of the explicit
    // player, and back.
    static int TranslateToOpenGLPlayerExplicitCodecSettings(std::uint32_t displayType);
    static std::uint32_t TranslateFromOpenGLPlayerExplicitCodecSettings(int setting);

private:
    explicit QBMediaPlayerVisualizerOpenGL(std::unique_ptr<qb::display::OpenGLPlayer> player);
    template <class Args, class... Rest>
    static QBMediaPlayerVisualizerOpenGL* Make(Type type, Args* args, Rest... rest);
    template <class Args, class... Rest>
    static QBMediaPlayerVisualizerOpenGL* MakeWithDisplayType(Type type, Args* args, int displayType, Rest... rest);

    std::unique_ptr<qb::display::OpenGLPlayer> player_;
    // The display type a plain player asks for; 0: the set's primary image.
    std::uint32_t shownDisplayType_ = 0;
};
