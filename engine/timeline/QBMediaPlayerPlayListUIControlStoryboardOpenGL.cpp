// The timeline control itself: construction and teardown, the render thread and its wake-ups,
// the settings, and scrolling after the play head.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/playback/QBMediaPlayer.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlCanvas.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlGLTargets.h"

#include <epoxy/gl.h>

#include <cmath>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

// Sets up the control's OpenGL resources, runs the thread that draws it, stores its settings and
// scrolls the view after the play head. Callers never draw here: they set request flags under
// wakeMutex_, and RenderThread collects them into one draw. Size and colour setters write under
// interactionMutex_ and mark the back plate dirty, but wake nobody. Where several locks are held,
// the order is interaction, playlist, selection. Status 0 means done, 1 that the control is not
// valid, 2 a bad argument, and 5 a failed call or, when scrolling, no playlist.
const char* const Self::trackVideoHeaderIconFilename = "VideoTrackHeaderIcon";
const char* const Self::trackTitleHeaderIconFilename = "TitleTrackHeaderIcon";
const char* const Self::trackAudioHeaderIconFilename = "AudioTrackHeaderIcon";
const char* const Self::entryVisualVideoAudioIconOnFilename = "AudioOnIcon";
const char* const Self::entryVisualVideoAudioIconOffFilename = "AudioOffIcon";
const char* const Self::entryVisualVideoAudioIconDisabledFilename = "AudioDisabledIcon";
const char* const Self::entryAudibleStandaloneAudioIconFilename = "TrackAudioEntryIcon";
const char* const Self::entryVisualTitleIconFilename = "TrackTitleEntryIcon";
const char* const Self::templateRestrictionReplacementRequiredIconFileName = "TemplateRestrictionReplacementRequiredBadge";
const char* const Self::templateRestrictionReplacementInvalidIconFileName = "TemplateRestrictionReplacementInvalidBadge";
const char* const Self::FXBadgeLabel = "FX";
const char* const Self::systemFontPath = "/Library/Fonts/";
const char* const Self::font = "PFDinTextPro-Medium.otf";
const char* const Self::fallbackFont = "Arial.ttf";

std::unique_ptr<qb::display::OpenGLPlayerOSInitArgsProtected> Self::getProtectedOSInitArgs()
{
    auto args = std::make_unique<qb::display::OpenGLPlayerOSInitArgsProtected>();
    // When these arguments are handed to the constructor, it compares the context's GL_VERSION
    // with this 1.1 minimum.
    args->requiredMajorVersion = 1;
    args->requiredMinorVersion = 1;
    qb::platform::GLSurfaceFormat format;
    format.doubleBuffer = true;
    format.colorBits = 24;
    args->pixelFormat = format;
    return args;
}

Self::QBMediaPlayerPlayListUIControlStoryboardOpenGL(qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow* window,
                                                     qb::display::OpenGLPlayerOSInitArgsProtected* format,
                                                     const std::string& applicationResourcePath)
    : window_(window, format), applicationResourcePath_(applicationResourcePath)
{
    // Each failing step of the constructor returns before valid_ becomes true or sets it back to
    // false, and the public calls that test valid_ then answer 1.
    if (!window_.setContext()) return;
    // Gives the previous context back on every return below, early or not.
    struct Restore {
        qb::display::OpenGLWindow& w;
        ~Restore() { w.restoreOldContext(); }
    } restore{window_};

    for (auto* t : {&thumbnailTexture_, &badgeTexture_, &trackVideoHeaderIconTexture_, &trackTitleHeaderIconTexture_,
                    &trackAudioHeaderIconTexture_, &entryVisualVideoAudioIconOnTexture_,
                    &entryVisualVideoAudioIconOffTexture_, &entryVisualVideoAudioIconDisabledTexture_,
                    &entryAudibleStandaloneAudioIconTexture_, &entryVisualTitleIconTexture_,
                    &templateRestrictionReplacementRequiredIconTexture_,
                    &templateRestrictionReplacementInvalidIconTexture_})
        *t = std::make_unique<QBMediaPlayerOpenGLTexture>();

    // Without a format the minimum is again 1.1.
    const int major = format ? int(format->requiredMajorVersion) : 1;
    const int minor = format ? int(format->requiredMinorVersion) : 1;
    if (!qb::platform::glVersionAtLeast(reinterpret_cast<const char*>(glGetString(GL_VERSION)), major, minor)) return;
    // The back plate and the play head's accumulation live in framebuffer objects.
    targets_ = qbtimeline::GLTargets::Create();
    if (!targets_) return;

    // From here on the thread runs even if a later step fails. The constructor still returns
    // normally in that case, so the destructor runs and joins it.
    renderThread_ = std::thread([this] { RenderThread(); });
    // A nonzero status means failure here and in the calls below.
    if (SetAutoscrollClock(qb::platform::SteadyClock::instance())) return;

    if (PrepareTextRenderers(Standard, true)) return;
    if (scratchImage_.Alloc(1000, 500, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1)) return;
    valid_ = true;  // the loads below check it
    if (LoadIconTextures(Standard, true)) {
        valid_ = false;
        return;
    }
    glClearColor(0, 0, 0, 0);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glClear(GL_COLOR_BUFFER_BIT);
}

Self::~QBMediaPlayerPlayListUIControlStoryboardOpenGL()
{
    // The threads go first, because they use the playlist, the textures and the targets released
    // below.
    StopThreads();
    RemoveAllPlayListChangedNotificationRequests();
    RemoveAllCursorChangedNotificationRequests();
    extractAssetEditingPlayListNotificationRequest_.Clear();
    releaseAssetEditingPlayListNotificationRequest_.Clear();
    quorbeamMetadataToDefaultNotificationRequest_.Clear();
    interactionStoppedPlaybackNotificationRequests_.RemoveAll();
    {
        std::lock_guard p(playListMutex_);
        std::lock_guard s(selectionMutex_);
        restorePlayList_.reset();
    }
    // Deleting textures and framebuffers needs the context current; the result decides between
    // deleting the names and abandoning them.
    const bool current = window_.setContext();
    for (auto* t : {&thumbnailTexture_, &badgeTexture_, &trackVideoHeaderIconTexture_, &trackTitleHeaderIconTexture_,
                    &trackAudioHeaderIconTexture_, &entryVisualVideoAudioIconOnTexture_,
                    &entryVisualVideoAudioIconOffTexture_, &entryVisualVideoAudioIconDisabledTexture_,
                    &entryAudibleStandaloneAudioIconTexture_, &entryVisualTitleIconTexture_,
                    &templateRestrictionReplacementRequiredIconTexture_,
                    &templateRestrictionReplacementInvalidIconTexture_}) {
        // Without the context the names cannot be deleted; they go with the context.
        if (*t && !current) (*t)->Abandon();
        // The pointers can still be null when the constructor returned before making the textures,
        // hence the null test above.
        t->reset();
    }
    // Abandon zeroes the names first, so the destructor run by the reset makes no OpenGL call
    // without a context.
    if (targets_ && !current) targets_->Abandon();
    targets_.reset();
    if (current) {
        // Waits until the OpenGL work issued so far, the deletions included, is complete before
        // the context is handed back.
        glFinish();
        window_.restoreOldContext();
    }
}

void Self::StopAutoscroll()
{
    std::unique_ptr<qb::platform::PeriodicWorker> worker;
    {
        std::lock_guard l(autoscrollWorkerMutex_);
        // The worker is moved out under the mutex and stopped after it is released, so stop()
        // never runs with the mutex held. A second call finds a null pointer and stops nothing.
        worker = std::move(autoscrollWorker_);
    }
    // A tick that still arrives before stop() sees false and does not scroll.
    autoscrollEvent_ = false;
    if (worker) worker->stop();
}

unsigned Self::SetAutoscrollClock(qb::platform::Clock& clock)
{
    // The old worker ends before the new one exists, so two never tick at once. If making the new
    // one throws, the result is 5 and no worker is left.
    StopAutoscroll();
    try {
        auto worker = std::make_unique<qb::platform::PeriodicWorker>(clock, std::chrono::milliseconds(1), [this] {
            // The worker ticks every millisecond, but a tick does nothing until autoscrollEvent_
            // is set.
            if (autoscrollEvent_) Autoscroll();
        });
        std::lock_guard l(autoscrollWorkerMutex_);
        autoscrollWorker_ = std::move(worker);
    } catch (const std::exception&) {
        return 5;
    }
    return 0;
}

void Self::StopThreads()
{
    // The autoscroll asks the render thread for draws: it goes first.
    StopAutoscroll();
    {
        std::lock_guard l(wakeMutex_);
        // Set under the mutex so that the render thread cannot miss it between testing its
        // condition and going to sleep.
        stopRendering_ = true;
    }
    wakeCondition_.notify_all();
    // A second call, such as the destructor's after PrepareBaseClassForTermination, finds the
    // thread already joined and skips this.
    if (renderThread_.joinable()) renderThread_.join();
}

unsigned Self::PrepareBaseClassForTermination()
{
    // There is no valid_ test, because the render thread may be running in a control whose
    // construction failed.
    StopThreads();
    return 0;
}

// ---- Render thread ----

void Self::RenderThread()
{
    // Each turn sleeps until something is requested, takes all pending flags at once, and draws
    // with wakeMutex_ released so that callers can post new requests meanwhile.
    for (;;) {
        bool draw = false, backPlate = false;
        {
            std::unique_lock l(wakeMutex_);
            wakeCondition_.wait(
                l, [&] { return stopRendering_ || drawRequested_ || backPlateRequested_ || redrawRequested_; });
            // Stopping wins over pending requests, which are then never drawn.
            if (stopRendering_) return;
            // Every request made while the last draw ran becomes this one draw.
            draw = drawRequested_;
            backPlate = backPlateRequested_;
            // Cleared under the same lock that read them: a request made during the draw below
            // sets its flag again and causes another turn.
            drawRequested_ = backPlateRequested_ = redrawRequested_ = false;
        }
        // The flags are already cleared, so requests caught by a suspension are dropped, not
        // postponed.
        if (suspendPlaybackUpdate_) continue;
        if (draw) {
            int sx = 0, sy = 0;
            unsigned frame = 0;
            // A request from Visualize first scrolls after the play head, then draws with exactly
            // the scroll and frame found here. The other requests draw the current state without
            // following the play head.
            PlayHeadToThresholdScrollConditional(visualizeScrollingThreshold_.load(), &sx, &sy, &frame, true);
            VisualizeCurrentState(backPlate, sx, sy, frame, true);
        } else {
            VisualizeCurrentState(backPlate, true);
        }
    }
}

void Self::RequestRedraw(bool backPlate)
{
    // A request made while suspended is dropped here, not left for the render thread to find
    // once the suspension has ended.
    if (suspendPlaybackUpdate_) return;
    {
        std::lock_guard l(wakeMutex_);
        redrawRequested_ = true;
        // Kept once set: a plain redraw that follows before the draw does not cancel the back
        // plate's refresh.
        backPlateRequested_ = backPlateRequested_ || backPlate;
    }
    // Notified after the lock is released, so the woken thread need not wait for it.
    wakeCondition_.notify_one();
}

void Self::Visualize(ScrollingThreshold threshold)
{
    // Stored even while suspended. When several calls come before one draw, the last threshold
    // counts.
    visualizeScrollingThreshold_ = threshold;
    if (suspendPlaybackUpdate_) return;
    {
        std::lock_guard l(wakeMutex_);
        drawRequested_ = true;
    }
    wakeCondition_.notify_one();
}

unsigned Self::VisualizeWithBackPlateRefresh()
{
    if (!valid_) return 1;
    // A request dropped by a suspension still counts as success.
    if (suspendPlaybackUpdate_) return 0;
    {
        std::lock_guard l(wakeMutex_);
        backPlateRequested_ = true;
    }
    wakeCondition_.notify_one();
    return 0;
}

void Self::SetMediaPlayer(QBMediaPlayer* player)
{
    std::lock_guard l(mediaPlayerMutex_);
    mediaPlayer_ = player;
}

// ---- Playlist and settings ----

unsigned Self::SetPlayList(QBMediaPlayerPlayListStoryboard* playList, bool selectUnderPlayHead)
{
    if (!valid_) return 1;
    unsigned status = 0;
    {
        // Selecting runs a pick traversal, which needs the interaction lock.
        std::lock_guard i(interactionMutex_);
        std::lock_guard p(playListMutex_);
        std::lock_guard s(selectionMutex_);
        // The picked objects hold borrowed entry pointers, so they must not outlive the change of
        // playlist.
        pickedObjects_.clear();
        playList_ = playList;
        backPlateDirty_ = true;
        // A failed selection is reported, but the new playlist stays set.
        if (playList && selectUnderPlayHead) status = SelectPlayListEntryUnderPlayHead(false);
    }
    backPlateDirty_ = true;
    return status;
}

unsigned Self::GetPlayListRateAndScale(unsigned* rate, unsigned* scale)
{
    if (!valid_) return 1;
    if (!rate || !scale) return 2;
    std::lock_guard p(playListMutex_);
    // Without a playlist the result is 0 and the outputs are left untouched, so the caller should
    // initialize them.
    return playList_ ? playList_->GetPlayRateAndScale(rate, scale) : 0;
}

unsigned Self::SetMousePickSensitivity(float sensitivity)
{
    if (!valid_) return 1;
    // Written as a negation so that NaN is refused too.
    if (!(sensitivity >= 1.0f)) return 2;
    std::lock_guard l(interactionMutex_);
    // Only the current density's slot changes; the other density keeps its own value. The size
    // setters below work the same way.
    metrics_.mousePickSensitivity[Density()] = sensitivity;
    return 0;
}

unsigned Self::GetMousePickSensitivity(float* sensitivity)
{
    if (!valid_) return 1;
    if (!sensitivity) return 2;
    std::lock_guard l(interactionMutex_);
    *sensitivity = M(metrics_.mousePickSensitivity);
    return 0;
}

namespace {
// Sizes and colours are drawn under the interaction lock, so they are stored under it too.
template <class F>
unsigned SetUnder(std::mutex& m, std::atomic<bool>& dirty, F&& f)
{
    std::lock_guard l(m);
    f();
    // Set before the lock is released, so a draw that takes the lock sees the new value together
    // with the flag. The change shows only after someone requests a draw.
    dirty = true;
    return 0;
}
}  // namespace

unsigned Self::SetEntryVisualVideoSize(unsigned width, unsigned height)
{
    if (!valid_) return 1;
    if (!width || !height) return 2;
    // Both sizes change under one lock, so no draw can combine the new width with the old height.
    return SetUnder(interactionMutex_, backPlateDirty_, [&] {
        metrics_.entryVisualVideoWidth[Density()] = width;
        metrics_.entryVisualVideoHeight[Density()] = height;
    });
}

unsigned Self::SetEntryVisualVideoWidth(unsigned width)
{
    if (!valid_) return 1;
    if (!width) return 2;
    return SetUnder(interactionMutex_, backPlateDirty_, [&] { metrics_.entryVisualVideoWidth[Density()] = width; });
}

unsigned Self::SetSecondaryEntryHeight(unsigned height)
{
    if (!valid_) return 1;
    if (!height) return 2;
    return SetUnder(interactionMutex_, backPlateDirty_, [&] { metrics_.secondaryEntryHeight[Density()] = height; });
}

unsigned Self::SetTransitionHeight(unsigned height)
{
    if (!valid_) return 1;
    if (!height) return 2;
    return SetUnder(interactionMutex_, backPlateDirty_, [&] { metrics_.transitionHeight[Density()] = height; });
}

unsigned Self::SetTrackSeparation(unsigned separation)
{
    if (!valid_) return 1;
    if (!separation) return 2;
    return SetUnder(interactionMutex_, backPlateDirty_, [&] { metrics_.trackSeparation[Density()] = separation; });
}

unsigned Self::SetTrackHeaderTrayWidth(unsigned width)
{
    if (!valid_) return 1;
    if (!width) return 2;
    return SetUnder(interactionMutex_, backPlateDirty_, [&] { metrics_.trackHeaderTrayWidth[Density()] = width; });
}

unsigned Self::GetTrackHeaderTrayWidth(unsigned* width)
{
    if (!valid_) return 1;
    if (!width) return 2;
    std::lock_guard l(interactionMutex_);
    *width = M(metrics_.trackHeaderTrayWidth);
    return 0;
}

unsigned Self::SetScreenPixelDensity(ScreenPixelDensity density)
{
    if (!valid_) return 1;
    if (density == screenPixelDensity_) return 0;
    if (unsigned(density) > 1) return 2;
    // Held through the reload, so drawing that takes this lock never meets a half-replaced set of
    // icons and text renderers.
    std::lock_guard l(interactionMutex_);
    screenPixelDensity_ = density;
    if (!window_.setContext()) return 5;
    unsigned s = LoadIconTextures(density, false);
    // Text is prepared only if the icons loaded; the context is restored either way, and the first
    // failure becomes the status.
    if (!s) s = PrepareTextRenderers(density, false);
    window_.restoreOldContext();
    if (!s) backPlateDirty_ = true;
    return s;
}

unsigned Self::GetScreenPixelDensity(ScreenPixelDensity* density)
{
    if (!valid_) return 1;
    if (!density) return 2;
    *density = screenPixelDensity_;
    return 0;
}

namespace {
bool Copy3(const float* in, std::array<float, 3>* out)
{
    // The colour setters test their pointers beforehand, so they ignore this result.
    if (!in) return false;
    *out = {in[0], in[1], in[2]};
    return true;
}
}  // namespace

unsigned Self::SetBackgroundColors(const float* top, const float* bottom)
{
    if (!valid_) return 1;
    // Both pointers are tested before either colour is stored, so a bad argument cannot change
    // half of the pair.
    if (!top || !bottom) return 2;
    return SetUnder(interactionMutex_, backPlateDirty_, [&] {
        Copy3(top, &colors_.backgroundColorTop);
        Copy3(bottom, &colors_.backgroundColorBottom);
    });
}

unsigned Self::SetStandaloneAudioColors(const float* fill, const float* stroke)
{
    if (!valid_) return 1;
    if (!fill || !stroke) return 2;
    return SetUnder(interactionMutex_, backPlateDirty_, [&] {
        Copy3(fill, &colors_.standaloneAudioColorFill);
        Copy3(stroke, &colors_.standaloneAudioColorStroke);
    });
}

unsigned Self::SetTitleColors(const float* fill, const float* stroke)
{
    if (!valid_) return 1;
    if (!fill || !stroke) return 2;
    return SetUnder(interactionMutex_, backPlateDirty_, [&] {
        Copy3(fill, &colors_.titleColorFill);
        Copy3(stroke, &colors_.titleColorStroke);
    });
}

unsigned Self::SetTrackColor(const float* color)
{
    if (!valid_) return 1;
    if (!color) return 2;
    return SetUnder(interactionMutex_, backPlateDirty_, [&] { Copy3(color, &colors_.trackColor); });
}

unsigned Self::SetPlayHeadColor(const float* color)
{
    if (!valid_) return 1;
    if (!color) return 2;
    return SetUnder(interactionMutex_, backPlateDirty_, [&] { Copy3(color, &colors_.playHeadColor); });
}

// Unlike the size and colour setters, this neither marks the back plate dirty nor wakes the render
// thread.
unsigned Self::SetMonitorState(MonitorState state)
{
    if (!valid_) return 1;
    std::lock_guard l(interactionMutex_);
    monitorState_ = state;
    return 0;
}

unsigned Self::GetMonitorState(MonitorState* state)
{
    if (!valid_) return 1;
    if (!state) return 2;
    std::lock_guard l(interactionMutex_);
    *state = monitorState_;
    return 0;
}

unsigned Self::SetHorizontalScrollPaddingInMinutes(unsigned minutes)
{
    if (!valid_) return 1;
    horizontalScrollPaddingInMinutes_ = minutes;
    return 0;
}

unsigned Self::GetHorizontalScrollPaddingInMinutes(unsigned* minutes)
{
    if (!valid_) return 1;
    if (!minutes) return 2;
    *minutes = horizontalScrollPaddingInMinutes_;
    return 0;
}

unsigned Self::SetModifierKeyFlags(int flags)
{
    if (!valid_) return 1;
    std::lock_guard l(interactionMutex_);
    modifierKeyFlags_ = flags;
    return 0;
}

// Neither call takes a lock or holds back drawing; they just report whether the control is valid.
unsigned Self::LockVisualization() { return valid_ ? 0 : 1; }
unsigned Self::UnlockVisualization() { return valid_ ? 0 : 1; }

bool Self::CurrentMouseDownSelectedDeletables()
{
    if (!valid_) return false;
    std::lock_guard l(interactionMutex_);
    return currentMouseDownSelectedDeletables_;
}

// Just stores the flag; the caller has to request the draw that should show it.
unsigned Self::RenderSelectedItemsAsPendingDeletion(bool pending)
{
    if (!valid_) return 1;
    std::lock_guard l(interactionMutex_);
    renderSelectedItemsAsPendingDeletion_ = pending;
    return 0;
}

// Takes no lock itself, whereas the destructor holds the playlist and selection locks to reset the
// same pointer.
unsigned Self::ClearRestorePlayList()
{
    restorePlayList_.reset();
    restorePlayListPending_ = false;
    restoreObjectType_ = restorePlayListType_ = restoreTrackIndex_ = restoreEntryIndex_ = 0;
    return 0;
}

// The result is a copy that later selection changes do not touch, but its entry pointers are still
// borrowed.
std::vector<Self::Pickable> Self::PickedObjects()
{
    std::lock_guard s(selectionMutex_);
    return pickedObjects_;
}

void Self::SetPickedObjects(std::vector<Pickable> objects)
{
    {
        std::lock_guard s(selectionMutex_);
        pickedObjects_ = std::move(objects);
    }
}

// ---- Scrolling after the play head ----

unsigned Self::GetAbsoluteAutoscrollThresholds(float* left, float* right, float extra)
{
    if (!valid_) return 1;
    if (!left || !right) return 2;
    int w = 0, h = 0;
    if (!window_.getSize(&w, &h)) return 5;
    const float t = float(M(metrics_.trackHeaderTrayWidth));
    const float l = M(metrics_.autoscrollZoneLeft), r = M(metrics_.autoscrollZoneRight);
    // In a narrow window the two zones would leave too little room between them, so the whole
    // width beside the tray is used. With a tray of 100, zones of 200 and no extra, a width of 400
    // gives 400 >= 300 and the thresholds 100 and 400; a width of 1000 gives 400 < 1200 and the
    // thresholds 300 and 800.
    if (1.5f * l + t >= 1.5f * (float(w) - r + extra)) {
        *left = t;
        *right = float(w);
    } else {
        *left = t + l;
        *right = float(w) - (r + extra);
    }
    return 0;
}

unsigned Self::PlayHeadToThresholdScrollConditional(ScrollingThreshold threshold, int* outX, int* outY,
                                                    unsigned* outFrame, bool lock)
{
    if (!valid_) return 1;
    int sx = 0, sy = 0;
    unsigned frame = 0;
    unsigned status = 0;
    {
        // A caller that already holds both mutexes passes lock = false, because a std::mutex must
        // not be locked twice by one thread.
        std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock);
        if (lock) {
            li.lock();
            lp.lock();
        }
        int w = 0, h = 0;
        if (!playList_ || !window_.getSize(&w, &h)) {
            status = 5;
        } else if ((status = GetScroll(&sx, &sy)) == 0 && (status = playList_->GetFrameIndexPlayHeadLocation(&frame)) == 0) {
            float x = 0;
            // x is where the play head appears on screen at the present scroll; the cases below
            // compare it with the thresholds.
            status = PlayListFrameIndexToScrolledScreenX(frame, sx, sy, &x, false);
            const bool extraWidth = threshold == ScrollingThresholdBothEntryWidth ||
                                    threshold == ScrollingThresholdCenteredEntryWidth;
            const float entry = float(M(metrics_.entryVisualVideoWidth));
            float left = 0, right = 0;
            // The EntryWidth variants keep one more cell width free at the right.
            if (!status) status = GetAbsoluteAutoscrollThresholds(&left, &right, extraWidth ? entry : 0.0f);
            const float tray = float(M(metrics_.trackHeaderTrayWidth));
            double next = sx;
            if (!status) {
                switch (threshold) {
                case ScrollingThresholdLeft:
                    // Subtracting left - x puts the play head exactly on the threshold: scroll
                    // 500, x 250 and left 300 give 450. One past the window's right edge also
                    // lands on the left threshold.
                    if (!(left < x && x < float(w))) next = sx - (left - x);
                    break;
                case ScrollingThresholdRight:
                    // The mirrored case: scroll 500, x 900 and right 800 give 600. A play head
                    // hidden under the tray is also brought to the right threshold.
                    if (!(tray < x && x < right)) next = sx - (right - x);
                    break;
                case ScrollingThresholdBoth:
                case ScrollingThresholdBothEntryWidth:
                    // Scrolls only as far as needed: a play head left of the zone stops at its
                    // left threshold, one beyond the right threshold stops there.
                    if (!(left < x && x < right)) next = x < left ? sx - (left - x) : sx - (right - x);
                    break;
                case ScrollingThresholdCentered:
                case ScrollingThresholdCenteredEntryWidth:
                    // Applied on every call, with no zone to stay in. It centres a cell that
                    // starts at the play head: thresholds 300 and 800, cell width 100, x 700 and
                    // scroll 500 give 700, so the play head lands at 500 and the cell spans 500 to
                    // 600 around 550.
                    next = sx - ((double(left) + double(right)) / 2.0 - double(x) - entry / 2.0);
                    break;
                default:
                    break;
                }
                next = std::trunc(next);
                // Clamped before the conversion, since converting a double outside the range of
                // int is undefined; a negative scroll becomes 0.
                sx = next < 0 ? 0 : next > 2147483647.0 ? 2147483647 : int(next);
            }
        }
    }
    // Written on failure too, with whatever was read by then, or 0.
    if (outX) *outX = sx;
    if (outY) *outY = sy;
    if (outFrame) *outFrame = frame;
    // With this threshold the call is a plain query of scroll and frame and changes nothing.
    if (threshold == ScrollingThresholdNone) return status;
    // Called after the block above has ended, so mutexes locked by this function are free again.
    const unsigned applied = SetScroll(sx, sy, true);
    // An earlier failure takes precedence over the status of SetScroll.
    return status ? status : applied;
}
