/*
 * Creates an engine OpenGL visualizer from one of three kinds of window arguments and owns it for
 * the application. Each factory sets up the engine's matching argument struct, calls the engine's
 * Create and wraps the result, or answers null when nothing was made. The overloads with a render
 * type differ from the others only in passing it on. Window and display calls then forward to the
 * owned visualizer and return its status as an int, or NotValid when the wrapper is empty.
 */
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playback/QBMediaPlayerVisualizerOpenGL.h"

using namespace QBMediaPlayerStatus;
using Vis = QBMediaPlayerVisualizerOpenGL;

namespace {

// Checked before the int is cast to the engine's enum, so a value such as 3 or -1 gives a null
// result and never reaches Create.
bool placementKnown(int placement) { return placement >= 0 && placement <= 2; }

}  // namespace

QBObjCMediaPlayerVisualizer::QBObjCMediaPlayerVisualizer() = default;
// Takes ownership; the factories give theirs up with release(), so the visualizer has one owner at
// a time.
QBObjCMediaPlayerVisualizer::QBObjCMediaPlayerVisualizer(QBMediaPlayerVisualizer* visualizer) : visualizer_(visualizer) {}
QBObjCMediaPlayerVisualizer::~QBObjCMediaPlayerVisualizer() = default;


// The engine checks the type against each family of factories and the render type; an engine
// visualizer that could be made but not wrapped is deleted here.
std::unique_ptr<QBObjCMediaPlayerVisualizer> QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(
    int type, QBObjCMediaPlayerOpenGLInitArgs_SpecificLocation* args, int top, int left, int bottom, int right)
{
    qb::display::OpenGLPlayerOSInitArgs_SpecificLocation engineArgs;
    // Null args are accepted and mean no parent window.
    engineArgs.parentWindow = args ? args->optionalParentNSWindow() : nullptr;
    // Create takes the edges in another order than this method, bottom first and top third. With
    // top 10, left 20, bottom 610 and right 820 it is passed 610, 20, 10, 820. All four are ints,
    // so the compiler would not notice a swap.
    std::unique_ptr<QBMediaPlayerVisualizer> made(Vis::Create(Vis::Type(type), &engineArgs, bottom, left, top, right));
    if (!made) return nullptr;
    return std::unique_ptr<QBObjCMediaPlayerVisualizer>(new QBObjCMediaPlayerVisualizer(made.release()));
}

// The args parameter is unnamed because nothing is read from it; its type only selects the
// overload.
std::unique_ptr<QBObjCMediaPlayerVisualizer> QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(
    int type, QBObjCMediaPlayerOpenGLInitArgs_Prepackaged*, int windowPlacementOptions)
{
    if (!placementKnown(windowPlacementOptions)) return nullptr;
    qb::display::OpenGLPlayerOSInitArgs_Prepackaged engineArgs;
    std::unique_ptr<QBMediaPlayerVisualizer> made(
        Vis::Create(Vis::Type(type), &engineArgs, qb::display::OpenGLWindowPlacementOptions(windowPlacementOptions)));
    if (!made) return nullptr;
    return std::unique_ptr<QBObjCMediaPlayerVisualizer>(new QBObjCMediaPlayerVisualizer(made.release()));
}

std::unique_ptr<QBObjCMediaPlayerVisualizer> QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(
    int type, QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow* args)
{
    qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow engineArgs;
    // With null args the struct goes to the engine as it was constructed.
    if (args) {
        engineArgs.window = args->externalNSWindow();
        engineArgs.view = args->externalNSView();
    }
    std::unique_ptr<QBMediaPlayerVisualizer> made(Vis::Create(Vis::Type(type), &engineArgs));
    if (!made) return nullptr;
    return std::unique_ptr<QBObjCMediaPlayerVisualizer>(new QBObjCMediaPlayerVisualizer(made.release()));
}

std::unique_ptr<QBObjCMediaPlayerVisualizer> QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(
    int type, QBObjCMediaPlayerOpenGLInitArgs_SpecificLocation* args, int top, int left, int bottom, int right,
    int explicitRenderType)
{
    qb::display::OpenGLPlayerOSInitArgs_SpecificLocation engineArgs;
    engineArgs.parentWindow = args ? args->optionalParentNSWindow() : nullptr;
    // The edges are reordered here too: bottom, left, top, right, then the render type.
    std::unique_ptr<QBMediaPlayerVisualizer> made(
        Vis::Create(Vis::Type(type), &engineArgs, bottom, left, top, right, explicitRenderType));
    if (!made) return nullptr;
    return std::unique_ptr<QBObjCMediaPlayerVisualizer>(new QBObjCMediaPlayerVisualizer(made.release()));
}

std::unique_ptr<QBObjCMediaPlayerVisualizer> QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(
    int type, QBObjCMediaPlayerOpenGLInitArgs_Prepackaged*, int windowPlacementOptions, int explicitRenderType)
{
    if (!placementKnown(windowPlacementOptions)) return nullptr;
    qb::display::OpenGLPlayerOSInitArgs_Prepackaged engineArgs;
    std::unique_ptr<QBMediaPlayerVisualizer> made(Vis::Create(
        Vis::Type(type), &engineArgs, qb::display::OpenGLWindowPlacementOptions(windowPlacementOptions),
        explicitRenderType));
    if (!made) return nullptr;
    return std::unique_ptr<QBObjCMediaPlayerVisualizer>(new QBObjCMediaPlayerVisualizer(made.release()));
}

// The last int is a render type here but a placement option in the Prepackaged overload of the
// same shape. Only the pointer type tells them apart, so a bare nullptr would be ambiguous.
std::unique_ptr<QBObjCMediaPlayerVisualizer> QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(
    int type, QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow* args, int explicitRenderType)
{
    qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow engineArgs;
    if (args) {
        engineArgs.window = args->externalNSWindow();
        engineArgs.view = args->externalNSView();
    }
    std::unique_ptr<QBMediaPlayerVisualizer> made(Vis::Create(Vis::Type(type), &engineArgs, explicitRenderType));
    if (!made) return nullptr;
    return std::unique_ptr<QBObjCMediaPlayerVisualizer>(new QBObjCMediaPlayerVisualizer(made.release()));
}

// Lends the visualizer: the wrapper still owns it, so the pointer must not be deleted or used
// after the wrapper is gone.
int QBObjCMediaPlayerVisualizer::getCPPObject(QBMediaPlayerVisualizer** visualizer) const
{
    if (!visualizer_) return int(NotValid);
    if (!visualizer) return int(BadArgument);
    *visualizer = visualizer_.get();
    return int(Success);
}

int QBObjCMediaPlayerVisualizer::updateContext()
{
    if (!visualizer_) return int(NotValid);
    // The member is held by its base type and UpdateContext is called on the OpenGL class, so a
    // visualizer of another kind is answered with Refused.
    auto* gl = dynamic_cast<Vis*>(visualizer_.get());
    if (!gl) return int(Refused);
    // Any engine failure becomes Failed here, whereas the forwarders below pass the engine's own
    // code through.
    return gl->UpdateContext() == Success ? int(Success) : int(Failed);
}

// A single return statement without its semicolon, which the uses supply. Arguments are not
// checked before the engine gets them.
#define QB_FORWARD(call) return visualizer_ ? int(visualizer_->call) : int(NotValid)

int QBObjCMediaPlayerVisualizer::swapEyes(bool swap) { QB_FORWARD(SwapEyes(swap)); }
int QBObjCMediaPlayerVisualizer::setLetterboxSuggestion(bool letterbox) { QB_FORWARD(SetLetterboxSuggestion(letterbox)); }
int QBObjCMediaPlayerVisualizer::clear() { QB_FORWARD(Clear()); }
int QBObjCMediaPlayerVisualizer::showWindow() { QB_FORWARD(ShowWindow()); }
int QBObjCMediaPlayerVisualizer::hideWindow() { QB_FORWARD(HideWindow()); }
int QBObjCMediaPlayerVisualizer::maximizeWindow() { QB_FORWARD(MaximizeWindow()); }
int QBObjCMediaPlayerVisualizer::minimizeWindow() { QB_FORWARD(MinimizeWindow()); }
// The out-pointers go to the engine as given; on an empty wrapper they are not written.
int QBObjCMediaPlayerVisualizer::windowPointX(double x, double y, unsigned frameWidth, unsigned frameHeight,
                                               double pixelAspect, double* normX, double* normY)
{
    QB_FORWARD(WindowPointToNormalizedImagePoint(x, y, frameWidth, frameHeight, pixelAspect, normX, normY));
}

#undef QB_FORWARD

// Answers a value, not a status, so an empty wrapper gives 0 instead of NotValid.
std::uint32_t QBObjCMediaPlayerVisualizer::renderType() { return visualizer_ ? visualizer_->GetDecodeRequirements() : 0; }
