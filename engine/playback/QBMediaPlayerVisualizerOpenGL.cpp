/*
 * Turns the engine's visualizer calls into calls on one display player, which the visualizer owns.
 * The Create overloads funnel into two templates that pick the player class by type. From then on
 * the player's own type number decides both what GetDecodeRequirements asks the caller to supply
 * and whether Draw hands over one image or a stereo pair. The player's true and false become
 * Success and Failed, and a status call without a player answers NotValid.
 */
#include "engine/playback/QBMediaPlayerVisualizerOpenGL.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayer3DDisplayTypeUtilities.h"
#include "libs/display/Image.h"
#include "libs/display/OpenGLPlayerPassiveInterlaced3D.h"
#include "libs/display/OpenGLPlayerStandard2D.h"

#include <climits>
#include <new>

using namespace QBMediaPlayerStatus;
namespace display = qb::display;

namespace {

constexpr std::uint32_t kEyeSwap = 0x100000;

// Subtracting one flips the lowest set bit and the zeros below it, so the AND is zero for a power
// of two: 16 & 15 is 0, but 24 & 23 is 16. Zero would pass the AND too, hence the separate test.
bool isSingleBit(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// 8, 16, 32, ... 0x20000, with or without the eye-swap bit.
bool isDisplayType(int displayType)
{
    // 0x100010 is tested as 0x10 and accepted; 24 has two bits set and 4 is below the range, so
    // both are refused.
    const std::uint32_t t = std::uint32_t(displayType) & ~kEyeSwap;
    return isSingleBit(t) && t >= 8 && t <= 0x20000;
}

// Wraps an engine image for the display player without copying; false when the image cannot
// describe itself or holds fewer bytes than it describes.
bool wrap(QBMediaPlayerImage* source, display::Image* target)
{
    void* pixels = nullptr;
    unsigned long long size = 0;
    unsigned width = 0, height = 0, alpha = 0;
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    QBMediaPlayerEnums::ImageOrientation orientation{};
    if (source->GetPixelsPtr(&pixels, &size) || source->GetWidth(&width) || source->GetHeight(&height) ||
        source->GetColorSpace(&cs) || source->GetBitDepth(&bd) || source->GetNumAC(&alpha) ||
        source->GetImageOrientation(&orientation))
        return false;
    unsigned long long needed = 0;
    // The buffer may be larger than the format needs but not smaller, or the player would read
    // past its end. The target points at the source's pixels, so the source has to outlive it.
    if (!pixels || QBMediaPlayerImage::ByteSizeFor(width, height, cs, bd, alpha, &needed) || needed > size)
        return false;
    if (!target->setThin(pixels, width, height, display::ColorSpace(cs), display::BitDepth(bd), alpha)) return false;
    // Every orientation other than upright counts as inverted.
    target->setInverted(orientation != QBMediaPlayerEnums::ImageOrientationUpright);
    return true;
}

}  // namespace

QBMediaPlayerVisualizerOpenGL::QBMediaPlayerVisualizerOpenGL(std::unique_ptr<display::OpenGLPlayer> player)
    : player_(std::move(player))
{
}

QBMediaPlayerVisualizerOpenGL::~QBMediaPlayerVisualizerOpenGL() = default;

// The rest arguments are the placement values of the Create overload, passed on unchanged: four
// ints, one placement option or none. Type 2 falls to the default and gives null, because its
// player also needs a codec setting.
template <class Args, class... Rest>
QBMediaPlayerVisualizerOpenGL* QBMediaPlayerVisualizerOpenGL::Make(Type type, Args* args, Rest... rest)
{
    std::unique_ptr<display::OpenGLPlayer> player;
    switch (type) {
    case TypeStandard2D:
        player = display::OpenGLPlayerStandard2D::Create(args, rest...);
        break;
    case TypePassiveInterlacedHorizontal3D:
        player = display::OpenGLPlayerPassiveInterlacedHorizontal3D::Create(args, rest...);
        break;
    case TypePassiveInterlacedVertical3D:
        player = display::OpenGLPlayerPassiveInterlacedVertical3D::Create(args, rest...);
        break;
    default:
        return nullptr;
    }
    if (!player) return nullptr;
    return new (std::nothrow) QBMediaPlayerVisualizerOpenGL(std::move(player));
}

template <class Args, class... Rest>
QBMediaPlayerVisualizerOpenGL* QBMediaPlayerVisualizerOpenGL::MakeWithDisplayType(Type type, Args* args, int displayType,
                                                                           Rest... rest)
{
    if (!isDisplayType(displayType)) return nullptr;
    if (type == TypeStandard2D) {
        QBMediaPlayerVisualizerOpenGL* made = Make(type, args, rest...);
        // The plain player is not told the display type. It is remembered here, and
        // GetDecodeRequirements then asks for that image.
        if (made) made->shownDisplayType_ = std::uint32_t(displayType);
        return made;
    }
    // The interlaced types end here with null: they draw a left and a right image, not one image
    // of a display type.
    if (type != TypeStandard2DExplicitCodecSetting) return nullptr;
    std::unique_ptr<display::OpenGLPlayer> player = display::OpenGLPlayerStandard2DExplicitCodecSetting::Create(
        args, rest..., TranslateToOpenGLPlayerExplicitCodecSettings(std::uint32_t(displayType)));
    if (!player) return nullptr;
    return new (std::nothrow) QBMediaPlayerVisualizerOpenGL(std::move(player));
}

QBMediaPlayerVisualizerOpenGL* QBMediaPlayerVisualizerOpenGL::Create(
    Type type, display::OpenGLPlayerOSInitArgs_SpecificLocation* args, int a, int b, int c, int d)
{
    return Make(type, args, a, b, c, d);
}

QBMediaPlayerVisualizerOpenGL* QBMediaPlayerVisualizerOpenGL::Create(Type type,
                                                                     display::OpenGLPlayerOSInitArgs_Prepackaged* args,
                                                                     display::OpenGLWindowPlacementOptions placement)
{
    return Make(type, args, placement);
}

QBMediaPlayerVisualizerOpenGL* QBMediaPlayerVisualizerOpenGL::Create(
    Type type, display::OpenGLPlayerOSInitArgs_InSuppliedWindow* args)
{
    return Make(type, args);
}

QBMediaPlayerVisualizerOpenGL* QBMediaPlayerVisualizerOpenGL::Create(
    Type type, display::OpenGLPlayerOSInitArgs_SpecificLocation* args, int a, int b, int c, int d, int displayType)
{
    return MakeWithDisplayType(type, args, displayType, a, b, c, d);
}

QBMediaPlayerVisualizerOpenGL* QBMediaPlayerVisualizerOpenGL::Create(Type type,
                                                                     display::OpenGLPlayerOSInitArgs_Prepackaged* args,
                                                                     display::OpenGLWindowPlacementOptions placement,
                                                                     int displayType)
{
    return MakeWithDisplayType(type, args, displayType, placement);
}

QBMediaPlayerVisualizerOpenGL* QBMediaPlayerVisualizerOpenGL::Create(
    Type type, display::OpenGLPlayerOSInitArgs_InSuppliedWindow* args, int displayType)
{
    return MakeWithDisplayType(type, args, displayType);
}

unsigned QBMediaPlayerVisualizerOpenGL::Draw(QBMediaPlayerImage* left, QBMediaPlayerImage* right)
{
    if (!player_) return NotValid;
    const int type = player_->getPlayerType();
    // Types 3 to 6 take two images and 0 to 2 take one; any other type draws nothing and answers
    // Success before the images are looked at. The stereo range has to match the one in
    // GetDecodeRequirements, which makes the drawing thread fetch both eyes.
    const bool stereo = type >= 3 && type <= 6;
    if (!stereo && (type < 0 || type > 2)) return Success;
    if (!left) return BadArgument;
    display::Image leftImage, rightImage;
    // An image that cannot be wrapped is not drawn, and the caller hears of it.
    if (!wrap(left, &leftImage)) return Failed;
    // A right image given to a player that is not stereo is ignored, so it cannot make the draw
    // fail.
    if (stereo && right && !wrap(right, &rightImage)) return Failed;
    // Factors the image does not supply stay at 1.0. Those of the left image serve both eyes.
    double sx = 1.0, sy = 1.0;
    left->GetScalingFactors(&sx, &sy);
    player_->setScaleFactors(sx, sy);
    bool drawn = false;
    if (stereo)
        drawn = player_->draw(&leftImage, right ? &rightImage : &leftImage);
    else
        drawn = player_->draw(&leftImage, nullptr);
    return drawn ? Success : Failed;
}

unsigned QBMediaPlayerVisualizerOpenGL::Flush()
{
    if (!player_) return NotValid;
    return player_->swapBuffers() ? Success : Failed;
}

unsigned QBMediaPlayerVisualizerOpenGL::Clear()
{
    if (!player_) return NotValid;
    return player_->clear() ? Success : Failed;
}

unsigned QBMediaPlayerVisualizerOpenGL::WindowPointToNormalizedImagePoint(double x, double y, unsigned imageWidth,
                                                                          unsigned imageHeight, double ratio,
                                                                          double* nx, double* ny)
{
    if (!player_) return NotValid;
    return player_->windowPointToNormalizedImagePoint(x, y, imageWidth, imageHeight, ratio, nx, ny) ? Success
                                                                                                    : Failed;
}

unsigned QBMediaPlayerVisualizerOpenGL::GetWindowSize(unsigned* width, unsigned* height)
{
    if (!player_) return NotValid;
    if (!width || !height) return BadArgument;
    int w = 0, h = 0;
    // Negative sizes are refused because they would become huge unsigned values. The outputs are
    // written after this check, so a failure leaves the caller's values as they were.
    if (!player_->getWindowDimensions(&w, &h) || w < 0 || h < 0) return Failed;
    *width = unsigned(w);
    *height = unsigned(h);
    return Success;
}

unsigned QBMediaPlayerVisualizerOpenGL::GetImageVisualizationDimensions(unsigned width, unsigned height, unsigned* vw,
                                                                        unsigned* vh)
{
    if (!player_) return NotValid;
    // The player takes signed sizes, and a value above INT_MAX would not fit the casts below.
    if (!vw || !vh || width > unsigned(INT_MAX) || height > unsigned(INT_MAX)) return BadArgument;
    int w = 0, h = 0;
    if (!player_->getImageVisualizationDimensions(int(width), int(height), &w, &h) || w < 0 || h < 0) return Failed;
    *vw = unsigned(w);
    *vh = unsigned(h);
    return Success;
}

// Answers 1 for the set's primary image, 2 for a left and right pair, or a display type that names
// a single image; the drawing thread chooses what to fetch by it.
std::uint32_t QBMediaPlayerVisualizerOpenGL::GetDecodeRequirements()
{
    if (!player_) return 1;
    const int type = player_->getPlayerType();
    if (type == 2) {
        auto* explicitPlayer = dynamic_cast<display::OpenGLPlayerStandard2DExplicitCodecSetting*>(player_.get());
        // Type 2 has no remembered display type: its codec setting is read from the player and
        // translated back.
        return explicitPlayer ? TranslateFromOpenGLPlayerExplicitCodecSettings(explicitPlayer->getExplicitCodecSettings())
                              : 1;
    }
    if (type >= 3 && type <= 6) return 2;
    // A plain player made with display type 16 answers 16; one made without a display type holds 0
    // and answers 1.
    return shownDisplayType_ ? shownDisplayType_ : 1;
}

// True when the player does not swap buffers during a draw, so the caller has to follow Draw with
// Flush for the picture to show.
bool QBMediaPlayerVisualizerOpenGL::ExplicitFlushRequired()
{
    return player_ && !player_->swapsBuffersAutomaticallyDuringDraw();
}

unsigned QBMediaPlayerVisualizerOpenGL::CallerWantsExplicitFlushWorkflow(bool yes)
{
    if (!player_) return NotValid;
    // The two flags are opposites: asking for explicit flushes turns the automatic swap off.
    return player_->swapBuffersAutomaticallyDuringDraw(!yes) ? Success : Failed;
}

unsigned QBMediaPlayerVisualizerOpenGL::SwapEyes(bool swap)
{
    if (!player_) return NotValid;
    player_->swapEyes = swap;
    return Success;
}

unsigned QBMediaPlayerVisualizerOpenGL::SetLetterboxSuggestion(bool letterbox)
{
    if (!player_) return NotValid;
    auto* explicitPlayer = dynamic_cast<display::OpenGLPlayerStandard2DExplicitCodecSetting*>(player_.get());
    // Refused means this kind of player has no letterbox setting; Failed means the player has one
    // but could not apply it.
    if (player_->getPlayerType() != 2 || !explicitPlayer) return Refused;
    return explicitPlayer->setLetterbox(letterbox) ? Success : Failed;
}

unsigned QBMediaPlayerVisualizerOpenGL::ShowWindow()
{
    if (!player_) return NotValid;
    return player_->showWindow() ? Success : Failed;
}

unsigned QBMediaPlayerVisualizerOpenGL::HideWindow()
{
    if (!player_) return NotValid;
    return player_->hideWindow() ? Success : Failed;
}

unsigned QBMediaPlayerVisualizerOpenGL::MaximizeWindow()
{
    if (!player_) return NotValid;
    return player_->maximizeWindow() ? Success : Failed;
}

unsigned QBMediaPlayerVisualizerOpenGL::MinimizeWindow()
{
    if (!player_) return NotValid;
    return player_->minimizeWindow() ? Success : Failed;
}

unsigned QBMediaPlayerVisualizerOpenGL::PrepareForThreadedDrawing()
{
    if (!player_) return NotValid;
    // The order matters: clearing needs the context, so it is not tried when the context cannot be
    // created.
    return player_->createContext() && player_->clear() ? Success : Failed;
}

// Called twice in a drawing thread's life: by the creating thread before the start, so that the
// new thread can take the context, and by the drawing thread itself as it ends.
unsigned QBMediaPlayerVisualizerOpenGL::ReleaseFromThreadedDrawing()
{
    if (!player_) return NotValid;
    return player_->deleteContext() ? Success : Failed;
}

unsigned QBMediaPlayerVisualizerOpenGL::UpdateContext()
{
    if (!player_) return NotValid;
    return player_->window().updateContext() ? Success : Failed;
}

// Both directions go through the same utility class, so the setting given to the player in
// MakeWithDisplayType and the type GetDecodeRequirements reads back have to stay inverses there.
int QBMediaPlayerVisualizerOpenGL::TranslateToOpenGLPlayerExplicitCodecSettings(std::uint32_t displayType)
{
    return QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::DisplayTypeToExplicitCodecSetting(displayType);
}

std::uint32_t QBMediaPlayerVisualizerOpenGL::TranslateFromOpenGLPlayerExplicitCodecSettings(int setting)
{
    return QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::ExplicitCodecSettingToDisplayType(setting);
}
