// The trim bar: geometry, binding to the edited item, drawing and the press-drag-release cycle.
#include "app/timeline/SourceTemporalControl.h"

#include "engine/media/GlobalCallerCallType.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerNormalization.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "platform/executor/Executor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using Editing = QBObjCMediaPlayerPlayListAssetEditingStoryboard;
using Video = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using VisualFixed = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength;
using AudibleFixed = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength;
using SourceVisual = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual;
using SourceAudible = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible;
using Variable = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength;
using Title = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle;
using Solid = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor;
using Transition = QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;
using Norm = QBObjCMediaPlayerNormalization;

// Shows one editing playlist as a bar with a selection, grab widgets and a play head, and turns
// mouse drags into edits of it. Binding reads the item's values into normalised fields, from which
// the geometry methods build the paths used for both drawing and hit testing. A press picks an
// object, each move writes a new value to the item and reads the result back with sync, and the
// release settles undo and may seek. Location callbacks can arrive on engine threads, so the
// fields they share with the widget are guarded by playListAssetEditingLock_, and repaints are
// posted to the main thread.
constexpr auto kQuickClick = std::chrono::milliseconds(250);

// NaN fails both comparisons, so it is rejected together with values outside the range.
bool inUnit(double v) { return v >= 0.0 && v <= 1.0; }

// Clips (video, codec clip, audio): trimmed by in and out points.
bool isTrimmed(unsigned type) { return type == 10 || type == 15 || type == 1024; }

// Titles, solid colours and transitions: shown by duration, when the editor is of the class the
// type names.
bool isDurational(Editing* p, unsigned type)
{
    // The type number alone is not enough: unless the object also casts to the matching class, the
    // item is treated as having no duration.
    if (type >= 11 && type <= 13) return dynamic_cast<Variable*>(p) != nullptr;
    if (type == 17) return dynamic_cast<Transition*>(p) != nullptr;
    return false;
}

// Returns 0 on success like the engine calls it wraps, and 1 without touching seconds when the
// item is neither of the two classes.
int maximumDuration(Editing* p, double* seconds)
{
    if (auto* v = dynamic_cast<Variable*>(p)) return v->getMaximumDurationSeconds(seconds);
    if (auto* t = dynamic_cast<Transition*>(p)) return t->getMaximumDurationSeconds(seconds);
    return 1;
}

int duration(Editing* p, double* seconds)
{
    if (auto* v = dynamic_cast<Variable*>(p)) return v->getDurationSeconds(seconds);
    if (auto* t = dynamic_cast<Transition*>(p)) return t->getDurationSeconds(seconds);
    return 1;
}

// The duration is set through the concrete class, so both the type number and the cast must agree.
// A mismatch returns 1 and changes nothing, and dragStep then leaves its own fields alone.
int setDuration(Editing* p, unsigned type, double seconds)
{
    if ((type == 11 || type == 12) && dynamic_cast<Title*>(p)) return static_cast<Title*>(p)->setDurationSeconds(seconds);
    if (type == 13 && dynamic_cast<Solid*>(p)) return static_cast<Solid*>(p)->setDurationSeconds(seconds);
    if (type == 17 && dynamic_cast<Transition*>(p)) return static_cast<Transition*>(p)->setDurationSeconds(seconds);
    return 1;
}

// Tries the fixed-length visual and audible classes before falling back to the base call. Callers
// take 0 as success.
int setPointIn(Editing* p, double v)
{
    if (auto* f = dynamic_cast<VisualFixed*>(p)) return f->setNormalizedPointIn(v);
    if (auto* f = dynamic_cast<AudibleFixed*>(p)) return f->setNormalizedPointIn(v);
    return p->setNormalizedPointIn(v);
}

int setPointOut(Editing* p, double v)
{
    if (auto* f = dynamic_cast<VisualFixed*>(p)) return f->setNormalizedPointOut(v);
    if (auto* f = dynamic_cast<AudibleFixed*>(p)) return f->setNormalizedPointOut(v);
    return p->setNormalizedPointOut(v);
}

// The source window of a template-locked clip: in..out while the speed is constant, else what
// the editor reports of the live area.
int coverageOf(Video* video, double in, double out, double* low, double* high)
{
    if (video->rampedSpeedIsTrivial()) {
        *low = in;
        *high = out;
        return 0;
    }
    // With a ramped speed the in and out points no longer give the covered source range directly,
    // so the editor is asked for it.
    return video->getExtentOfNormedSourceCoverageOfLiveArea(low, high);
}

QColor grey(double v) { return QColor::fromRgbF(float(v), float(v), float(v), 1.0f); }

// A dragged value: pinned at `below` left of the view and at `above` right of it (not accepted,
// so the drag's origin stays), else moved by the step and kept in 0..1.
double stepped(double x, double W, double below, double above, double moved, bool* accepted)
{
    // The two outer cases leave accepted as it was, so the caller must start it at false.
    if (x < 0) return below;
    if (x > W) return above;
    *accepted = true;
    // A value clamped here still counts as accepted: 0.95 moved by 0.1 becomes 1.0, and the drag's
    // origin follows the pointer.
    return std::clamp(moved, 0.0, 1.0);
}

// Moves the playlist's play head to the bar position u, notifying: durations show the cube
// root of the play head unless the longest duration is negative. 1 when the longest duration
// of a duration item cannot be read.
int setPlayHeadAtBarPosition(Editing* p, unsigned type, double u)
{
    // This tests the type only. An item whose class does not match it fails in maximumDuration,
    // and the play head is not moved.
    if ((type >= 11 && type <= 13) || type == 17) {
        double D = 0;
        if (maximumDuration(p, &D) != 0) return 1;
        // The cube undoes the cube root used for display: bar position 0.5 is stored as location
        // 0.125, which normalizedPlayListLocationUpdated shows at 0.5 again.
        return p->setNormalizedPlayHeadLocation(D >= 0 ? u * u * u : u, true);
    }
    return p->setNormalizedPlayHeadLocation(u, true);
}

}  // namespace

// The engine's records hold this, not the widget: the widget detaches it before it dies, and a
// callback already running finishes before the detach returns.
class SourceTemporalControl::Receiver : public GlobalCallerCallTarget,
                                        public GlobalCallerNormalizedLocationDelegate,
                                        public QBObjCMediaPlayerAssetEditingPlayListPlayheadStateChangedNotificationDelegate {
public:
    explicit Receiver(SourceTemporalControl* bar) : bar_(bar) {}
    void normalizedPlayListLocationUpdated(double location) override
    {
        // The mutex is held for the whole callback, which is what makes detach wait. Code reached
        // from here must not destroy the bar, as detach would lock the same mutex again on the
        // same thread.
        std::lock_guard lock(mutex_);
        if (bar_) bar_->normalizedPlayListLocationUpdated(location);
    }
    void assetEditingPlayListPlayHeadStateChanged(uint32_t state) override
    {
        std::lock_guard lock(mutex_);
        if (bar_) bar_->assetEditingPlayListPlayHeadStateChanged(state);
    }
    void detach()
    {
        std::lock_guard lock(mutex_);
        bar_ = nullptr;
    }

private:
    std::mutex mutex_;
    SourceTemporalControl* bar_;
};

SourceTemporalControl::SourceTemporalControl(QWidget* parent)
    : QWidget(parent), receiver_(std::make_shared<Receiver>(this)), clock_(&qb::platform::SteadyClock::instance())
{
    const QColor darkGrey = grey(1.0 / 3.0), black = grey(0), mid = grey(0.5), white = grey(1);
    const QColor orange = QColor::fromRgbF(1.0f, 0.5f, 0.0f, 1.0f);
    bar_.fill = barNonFocused_.fill = std::pair{darkGrey, black};
    selection_.fill = std::pair{QColor::fromRgbF(0.83f, 0.83f, 0.45f, 1.0f), mid};
    selectionNonFocused_.fill = std::pair{mid, darkGrey};
    grab_.fill = std::pair{orange, orange};
    grabNonFocused_.fill = std::pair{grey(0.25), grey(0.25)};
    playHeadActive_ = {std::pair{white, white}, black};
    playHeadPassive_ = {std::pair{mid, mid}, black};
}

SourceTemporalControl::~SourceTemporalControl()
{
    // Unbinding comes first, while the receiver still points to the bar. It also calls the app
    // delegate, so a delegate that is set must still be alive when the bar is destroyed.
    clearPlayListAssetEditingWithDelayedRedraw();
    receiver_->detach();
}

// ---- Set-up ----

void SourceTemporalControl::setupBarHeight(double bh, double gw, double gh, double dw)
{
    // All four sizes must be positive, otherwise the earlier ones stay. visualizeCurrentState
    // draws nothing until they are set.
    if (!(bh > 0 && gw > 0 && gh > 0 && dw > 0)) return;
    barHeight_ = bh;
    grabWidgetWidth_ = gw;
    grabWidgetHeight_ = gh;
    danglerWidth_ = dw;
}

void SourceTemporalControl::setupPointIn(double in, double out, double playHead)
{
    if (!inUnit(in) || !inUnit(out) || !inUnit(playHead)) return;
    setupPointIn(in, out, in, out, playHead);
}

void SourceTemporalControl::setupPointIn(double in, double out, double lower, double upper, double playHead)
{
    // One bad value rejects the whole call, so the fields never hold a mix of old and new points.
    // No lock is taken here, because setPlayListAssetEditing calls this with the lock held.
    if (!inUnit(in) || !inUnit(out) || !inUnit(lower) || !inUnit(upper) || !inUnit(playHead)) return;
    pointIn_ = in;
    pointOut_ = out;
    coverageLow_ = lower;
    coverageHigh_ = upper;
    playHead_ = playHead;
    // The play head is active from the in point up to, but not including, the out point: with 0.2
    // and 0.6, a head at 0.2 gives state 0 and a head at 0.6 gives state 1.
    playHeadState_ = (in <= playHead && playHead < out) ? 0 : 1;
    visualizationType_ = 0;
}

void SourceTemporalControl::setupDuration(double duration, double playHead)
{
    if (!inUnit(duration) || !inUnit(playHead)) return;
    // A duration is stored as a selection that starts at 0, so the selection bar and the out grab
    // widget serve both kinds of item. Type 1 then hides the in grab widget.
    pointIn_ = 0;
    pointOut_ = duration;
    coverageLow_ = 0;
    coverageHigh_ = duration;
    playHead_ = playHead;
    playHeadState_ = playHead < duration ? 0 : 1;
    visualizationType_ = 1;
}

void SourceTemporalControl::setupMonitorState(int state)
{
    std::shared_ptr<Editing> bound;
    {
        std::lock_guard lock(playListAssetEditingLock_);
        // Without a bound item the call changes nothing, not even the stored state.
        if (state == monitorState_ || !playListAssetEditing_) return;
        bound = playListAssetEditing_;
        monitorState_ = state;
    }
    // State 1 ends the play head state notifications and state 3 starts them, while other states
    // leave the registration alone. The calls are made on the local copy after the lock is
    // released, since the callback takes the same lock.
    if (state == 1) bound->removePlayHeadStateChangedNotificationRequest(receiver_);
    if (state == 3) bound->addPlayHeadStateChangedNotificationRequest(receiver_);
}

void SourceTemporalControl::setMediaPlayer(std::shared_ptr<QBObjCMediaPlayer> player)
{
    std::lock_guard lock(mediaPlayerLock_);
    mediaPlayer_ = std::move(player);
}

void SourceTemporalControl::setPlayListUIControl(std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> control)
{
    std::lock_guard lock(playListUIControlLock_);
    playListUIControl_ = std::move(control);
}

std::shared_ptr<QBObjCMediaPlayer> SourceTemporalControl::mediaPlayer()
{
    std::lock_guard lock(mediaPlayerLock_);
    // The returned copy shares ownership, so the player stays alive for the caller even if
    // setMediaPlayer replaces it meanwhile.
    return mediaPlayer_;
}

std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> SourceTemporalControl::playListUIControl()
{
    std::lock_guard lock(playListUIControlLock_);
    return playListUIControl_;
}

struct SourceTemporalControl::TemplateState {
    bool locked = false;
    int restriction = 0;
};

// What binding shows: in, out, coverage and play head of a clip, or duration and play head.
struct SourceTemporalControl::Binding {
    // Nothing stands for a type that is neither trimmed nor shown by duration. ok turns false when
    // a value could not be read, and then none of the values are used.
    enum Shape { Nothing, Trim, Duration } shape = Nothing;
    bool ok = true;
    double in = 0, out = 0, low = 0, high = 0, head = 0;
};

SourceTemporalControl::TemplateState SourceTemporalControl::readTemplateState(Editing* p)
{
    TemplateState state;
    state.locked = p->isEditingEntryExtractedFromTemplateLockedPlayList();
    if (state.locked && (dynamic_cast<SourceVisual*>(p) || dynamic_cast<SourceAudible*>(p))) {
        int restriction = 0;
        // If the restriction cannot be read it stays 0, which the drawing and hit testing treat as
        // unrestricted. Transitions are not asked at all.
        if (p->getTemplateRestriction(&restriction) == 0) state.restriction = restriction;
    }
    return state;
}

SourceTemporalControl::Binding SourceTemporalControl::readBinding(Editing* p, bool templateLocked)
{
    Binding b;
    const unsigned type = p->getType();
    if (isTrimmed(type)) {
        b.shape = Binding::Trim;
        if (p->getNormalizedPointIn(&b.in) || p->getNormalizedPointOut(&b.out) ||
            p->getNormalizedPlayHeadLocation(&b.head)) {
            b.ok = false;
            return b;
        }
        b.low = b.in;
        b.high = b.out;
        // Outside a locked template the coverage is simply in..out, and the same goes for type 15
        // even inside one.
        if (!templateLocked || type == 15) return b;
        // The whole source is the coverage of a locked item that is not a Video.
        b.low = 0;
        b.high = 1;
        if (auto* video = dynamic_cast<Video*>(p))
            if (coverageOf(video, b.in, b.out, &b.low, &b.high)) b.ok = false;
        return b;
    }
    if ((type >= 11 && type <= 13) || type == 17) {
        b.shape = Binding::Duration;
        double d = 0, D = 0, v = 0;
        if (duration(p, &d) || maximumDuration(p, &D) || p->getNormalizedPlayHeadLocation(&v)) {
            b.ok = false;
            return b;
        }
        // Binding alone maps a maximum of exactly 0 linearly; both ways show 0.
        b.out = D > 0 ? Norm::normalizeWithPowerCurve(d, D, 3) : Norm::normalize(d, D);
        // The play head is mapped like the duration, so that the two can be compared on the bar: a
        // location of 0.125 is shown at 0.5.
        b.head = D > 0 ? std::cbrt(v) : v;
    }
    // An unrecognised type arrives here with shape Nothing and ok still true. It is bound and
    // subscribed, but its location scale is None, so location updates do not move the play head.
    return b;
}

SourceTemporalControl::LocationScale SourceTemporalControl::locationScaleOf(Editing* p, unsigned type)
{
    if (isTrimmed(type)) return LocationScale::Linear;
    if (!isDurational(p, type)) return LocationScale::None;
    // D keeps its 0 when the maximum cannot be read, which selects the cube root. A maximum of 0
    // does the same, and only a negative one gives the linear scale.
    double D = 0;
    maximumDuration(p, &D);
    return D >= 0 ? LocationScale::CubeRoot : LocationScale::Linear;
}

void SourceTemporalControl::unbind()
{
    std::shared_ptr<Editing> old;
    {
        std::lock_guard lock(playListAssetEditingLock_);
        // The old item is moved into a local so that it outlives the lock and can still be
        // unsubscribed below.
        old = std::move(playListAssetEditing_);
        playListAssetEditing_.reset();
        templateRestriction_ = 0;
        locationScale_ = LocationScale::None;
        // State 1 means that nothing is bound: only the background bar is drawn and presses pick
        // nothing.
        visualizationState_ = 1;
    }
    // The engine is called without the lock, because a location callback running at that moment
    // needs it to finish.
    if (old) old->removeNormalizedPlayHeadLocationNotificationRequest(receiver_);
}

// Replaces the bound item. Values are read from the new item before the lock is taken, published
// together under it, and only then are notifications requested, so the first callback finds the
// item and its location scale in place. A null playlist just unbinds, and the delegate is still
// told and the bar redrawn.
void SourceTemporalControl::setPlayListAssetEditing(std::shared_ptr<Editing> playList)
{
    unbind();
    if (playList) {
        Editing* p = playList.get();
        const TemplateState state = readTemplateState(p);
        const Binding binding = readBinding(p, state.locked);
        const LocationScale scale = locationScaleOf(p, p->getType());
        int monitor = 0;
        {
            std::lock_guard lock(playListAssetEditingLock_);
            playListAssetEditing_ = playList;
            templateLocked_ = state.locked;
            templateRestriction_ = state.restriction;
            if (binding.ok && binding.shape == Binding::Trim)
                setupPointIn(binding.in, binding.out, binding.low, binding.high, binding.head);
            if (binding.ok && binding.shape == Binding::Duration) setupDuration(binding.out, binding.head);
            locationScale_ = scale;
            visualizationState_ = 0;
            // Copied under the lock for the subscription below, which runs after the lock is
            // released.
            monitor = monitorState_;
        }
        // A failed read leaves the item bound but deaf to the player.
        if (binding.ok) {
            if (monitor == 3) p->addPlayHeadStateChangedNotificationRequest(receiver_);
            p->addNormalizedPlayHeadLocationNotificationRequest(receiver_);
        }
    }
    if (appDelegate_) appDelegate_->sourcePropertiesUpdated_SourceTemporalControlAppDelegate();
    repaint();
}

// Unlike binding a null playlist, this does not repaint, so the old picture stays until something
// else redraws the bar.
void SourceTemporalControl::clearPlayListAssetEditingWithDelayedRedraw()
{
    unbind();
    if (appDelegate_) appDelegate_->sourcePropertiesUpdated_SourceTemporalControlAppDelegate();
}

// Reads the bound item back into the fields after an edit, so that the bar shows what the engine
// kept and not what the drag asked for. The reads happen without the lock, on a shared copy that
// keeps the item alive.
void SourceTemporalControl::sync()
{
    const std::shared_ptr<Editing> bound = boundPlayList();
    Editing* p = bound.get();
    if (!p) return;
    // An item that is neither trimmed nor durational keeps these defaults and so shows the full
    // range.
    double in = 0, out = 1, low = 0, high = 1, head = 0;
    const bool headRead = p->getNormalizedPlayHeadLocation(&head) == 0;
    const TemplateState state = readTemplateState(p);
    const unsigned type = p->getType();
    const LocationScale scale = locationScaleOf(p, type);
    bool read = true;
    if (isTrimmed(type)) {
        read = !p->getNormalizedPointIn(&in) && !p->getNormalizedPointOut(&out);
        if (read && state.locked)
            if (auto* video = dynamic_cast<Video*>(p)) read = coverageOf(video, in, out, &low, &high) == 0;
    } else if (isDurational(p, type)) {
        double d = 0, D = 0;
        read = !duration(p, &d) && !maximumDuration(p, &D);
        // The curve is chosen by the same test as in dragStep, so a duration that was just dragged
        // comes back at the bar position where it was dropped.
        if (read) out = D >= 0 ? Norm::normalizeWithPowerCurve(d, D, 3) : Norm::normalize(d, D);
    }
    std::lock_guard lock(playListAssetEditingLock_);
    // Rebound while the item was read: the new binding's values stand.
    if (playListAssetEditing_ != bound) return;
    // The template state and the scale are stored even when the points cannot be read. In that
    // case the points and the play head keep their last values.
    templateLocked_ = state.locked;
    templateRestriction_ = state.restriction;
    locationScale_ = scale;
    if (!read) return;
    if (!headRead) head = playHead_;
    if (scale == LocationScale::CubeRoot) head = std::cbrt(head);
    pointIn_ = in;
    pointOut_ = out;
    playHead_ = head;
    coverageLow_ = low;
    coverageHigh_ = high;
}

bool SourceTemporalControl::isEditingPlayListAssetEditing(const Editing* playList)
{
    std::lock_guard lock(playListAssetEditingLock_);
    // Only identity counts, and a null argument gives false even when nothing is bound.
    return playList && playList == playListAssetEditing_.get();
}

std::shared_ptr<Editing> SourceTemporalControl::boundPlayList()
{
    std::lock_guard lock(playListAssetEditingLock_);
    // Returning a shared copy lets callers talk to the engine after the lock is gone, while a
    // rebind can take place at any time.
    return playListAssetEditing_;
}

// Defines the getters that read one field under the lock. Code that already holds the lock, such
// as the path methods called while drawing, reads the fields directly instead.
#define QB_LOCKED_READ(name, field)                   \
    double SourceTemporalControl::name() const        \
    {                                                 \
        std::lock_guard lock(playListAssetEditingLock_); \
        return field;                                 \
    }
QB_LOCKED_READ(pointInNormed, pointIn_)
QB_LOCKED_READ(pointOutNormed, pointOut_)
QB_LOCKED_READ(playheadNormed, playHead_)
QB_LOCKED_READ(sourceCoverageLowerBoundNormed, coverageLow_)
QB_LOCKED_READ(sourceCoverageUpperBoundNormed, coverageHigh_)
#undef QB_LOCKED_READ
int SourceTemporalControl::templateRestriction() const
{
    std::lock_guard lock(playListAssetEditingLock_);
    return templateRestriction_;
}
int SourceTemporalControl::monitorState() const { return monitorState_; }
int SourceTemporalControl::visualizationType() const { return visualizationType_; }
int SourceTemporalControl::visualizationState() const { return visualizationState_; }
int SourceTemporalControl::playHeadState() const
{
    std::lock_guard lock(playListAssetEditingLock_);
    return playHeadState_;
}

// ---- Engine callbacks ----

void SourceTemporalControl::normalizedPlayListLocationUpdated(double location)
{
    {
        std::lock_guard lock(playListAssetEditingLock_);
        // A notification can still arrive after unbind has cleared the item, and it must not move
        // the play head then.
        if (!playListAssetEditing_) return;
        if (locationScale_ == LocationScale::Linear) playHead_ = location;
        // The engine reports a linear location while the bar shows its cube root: 0.027 is drawn
        // at 0.3.
        if (locationScale_ == LocationScale::CubeRoot) playHead_ = std::cbrt(location);
    }
    postRepaint();
}

void SourceTemporalControl::assetEditingPlayListPlayHeadStateChanged(unsigned state)
{
    {
        std::lock_guard lock(playListAssetEditingLock_);
        // The value is stored unchecked. Only 0 (active) and 1 (passive) are drawn, and any other
        // value hides the play head.
        playHeadState_ = int(state);
    }
    postRepaint();
}

void SourceTemporalControl::runOnMainThread(std::function<void()> task)
{
    // A task given to the executor is not tied to the widget's life, so tasks must guard the bar
    // themselves, as the callers do with a QPointer. The queued Qt call is dropped when the widget
    // dies.
    if (mainThread_)
        mainThread_->post(std::move(task));
    else
        QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void SourceTemporalControl::postRepaint()
{
    // Widgets are touched on the main thread only; the bar may be gone by the time it runs.
    runOnMainThread([bar = QPointer<SourceTemporalControl>(this)] {
        if (bar) bar->update();
    });
}

// Refreshes picture, sound and timeline from a posted task. The player and the timeline are looked
// up when the task runs, so it uses the ones set at that time.
void SourceTemporalControl::refreshMonitorAndPlayListUIControl()
{
    runOnMainThread([bar = QPointer<SourceTemporalControl>(this)] {
        if (!bar) return;
        if (const auto player = bar->mediaPlayer()) {
            player->refreshVideo();
            player->refreshAudio();
        }
        if (const auto timeline = bar->playListUIControl()) timeline->visualize();
    });
}

// ---- Geometry ----

double SourceTemporalControl::adjustedDenormalizationWidth() const
{
    const double W = size_.width();
    // Leaves room at the ends for half a play head or half a grab widget, whichever is wider. With
    // a bar height of 10, an overreach of 2 and a grab width of 20, the margin is max(14, 20) =
    // 20, so a 500 pixel widget keeps 480 for the values.
    const double m = std::max(2.0 * (barHeight_ / 2.0 + playHeadOverreach()), grabWidgetWidth_);
    // A widget narrower than the margin gives 0. The path methods then return empty paths, which
    // neither draw nor contain a point.
    return W > m ? W - m : 0.0;
}

double SourceTemporalControl::xOf(double u) const
{
    const double aw = adjustedDenormalizationWidth();
    // The usable width is centred: with 480 of 500 pixels, 0 lies at 10, 0.5 at 250 and 1 at 490.
    // mouseReleaseEvent holds the inverse, and the two have to change together.
    return (size_.width() - aw) / 2.0 + u * aw;
}

namespace {
// The points must follow the outline in order. Closing the path makes the stroke run along the
// last edge too.
QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}
}  // namespace

QPainterPath SourceTemporalControl::barBetween(double from, double to) const
{
    if (adjustedDenormalizationWidth() <= 0) return {};
    const double H = size_.height(), o = playHeadOverreach(), bh = barHeight_;
    // In these coordinates y grows upward, so with a height of 40, a bar of 10 and an overreach of
    // 2 the bar spans y from 28 to 38.
    const double a = xOf(from), b = xOf(to);
    return polygon({{a, H - bh - o}, {b, H - bh - o}, {b, H - o}, {a, H - o}});
}

QPainterPath SourceTemporalControl::getBackgroundBarPath() const { return barBetween(0, 1); }
QPainterPath SourceTemporalControl::getSelectionBarPath() const { return barBetween(pointIn_, pointOut_); }

// A block that hangs below the bar with a narrower strip rising across it, both centred on c. With
// a grab width of 20 and a dangler width of 4, the block covers c - 10 to c + 10 and the strip c -
// 2 to c + 2.
QPainterPath SourceTemporalControl::grabWidgetAt(double c) const
{
    const double H = size_.height(), o = playHeadOverreach(), bh = barHeight_;
    const double gw = grabWidgetWidth_, gh = grabWidgetHeight_, dw = danglerWidth_;
    return polygon({{c - gw / 2, H - bh - gh - o},
                    {c + gw / 2, H - bh - gh - o},
                    {c + gw / 2, H - bh - o},
                    {c + dw / 2, H - bh - o},
                    {c + dw / 2, H - o},
                    {c - dw / 2, H - o},
                    {c - dw / 2, H - bh - o},
                    {c - gw / 2, H - bh - o}});
}

QPainterPath SourceTemporalControl::getTerminalPointPath(int which) const
{
    // 0 asks for the in point and 1 for the out point. Any other number gives an empty path.
    if (adjustedDenormalizationWidth() <= 0 || (which != 0 && which != 1)) return {};
    return grabWidgetAt(xOf(which == 0 ? pointIn_ : pointOut_));
}

std::pair<double, double> SourceTemporalControl::drawnCoverage() const
{
    double low = coverageLow_, high = coverageHigh_;
    if (templateLocked_)
        if (auto* video = dynamic_cast<Video*>(playListAssetEditing_.get())) {
            bool forward = true;
            // A clip that starts backwards with a ramped speed is drawn mirrored: a coverage of
            // 0.1..0.4 becomes 0.6..0.9. The stored coverage does not change, and if the direction
            // cannot be read it is drawn as stored.
            if (video->getPlaybackBeginsInForwardDirection(&forward) == 0 && !forward && !video->rampedSpeedIsTrivial() &&
                !video->templateEntryOptionalReplaceIgnoresSpeedRampConditional())
                return {1.0 - high, 1.0 - low};
        }
    return {low, high};
}

// Joins the two grab widgets into one shape, with a block that runs below the whole coverage and a
// strip across the bar at either end. It is hit tested as a single handle, which moves both points
// together.
QPainterPath SourceTemporalControl::getTemplateTransposeBarPath() const
{
    if (adjustedDenormalizationWidth() <= 0) return {};
    const auto [low, high] = drawnCoverage();
    const double H = size_.height(), o = playHeadOverreach(), bh = barHeight_;
    const double gw = grabWidgetWidth_, gh = grabWidgetHeight_, dw = danglerWidth_;
    const double a = xOf(low), b = xOf(high);
    return polygon({{a - gw / 2, H - bh - gh - o},
                    {b + gw / 2, H - bh - gh - o},
                    {b + gw / 2, H - bh - o},
                    {b + dw / 2, H - bh - o},
                    {b + dw / 2, H - o},
                    {b - dw / 2, H - o},
                    {b - dw / 2, H - bh - o},
                    {a + dw / 2, H - bh - o},
                    {a + dw / 2, H - o},
                    {a - dw / 2, H - o},
                    {a - dw / 2, H - bh - o},
                    {a - gw / 2, H - bh - o}});
}

QPainterPath SourceTemporalControl::getPlayHeadPath() const
{
    if (adjustedDenormalizationWidth() <= 0) return {};
    const double H = size_.height(), o = playHeadOverreach(), bh = barHeight_;
    const double p = xOf(playHead_);
    // A kite that reaches the overreach beyond the bar on both sides. With a height of 40, a bar
    // of 10 and an overreach of 2 it spans y from 26 to 40 and is widest at 30, 7 pixels to each
    // side. That half width is the one adjustedDenormalizationWidth reserves.
    return polygon({{p, H - bh - 2 * o}, {p + bh / 2 + o, H - bh}, {p, H}, {p - bh / 2 - o, H - bh}});
}

// ---- Drawing ----

void SourceTemporalControl::fillAndStroke(QPainter& painter, const QPainterPath& path, const Look& look,
                                          double width) const
{
    if (path.isEmpty()) return;
    if (look.fill) {
        // The first colour at the top of the shape (y grows upward here).
        const QRectF r = path.boundingRect();
        // In the flipped coordinates QRectF's bottom, the larger y, is the upper edge on screen,
        // so the gradient starts there.
        QLinearGradient g(QPointF(r.left(), r.bottom()), QPointF(r.left(), r.top()));
        g.setColorAt(0, look.fill->first);
        g.setColorAt(1, look.fill->second);
        painter.fillPath(path, g);
    }
    // The width test matters because Qt draws a pen of width 0 as a one-pixel line instead of
    // nothing.
    if (look.stroke && width > 0) painter.strokePath(path, QPen(*look.stroke, width));
}

void SourceTemporalControl::visualizeCurrentState(QPainter& painter)
{
    if (barHeight_ <= 0 || grabWidgetWidth_ <= 0 || grabWidgetHeight_ <= 0 || danglerWidth_ <= 0) return;
    // Held for the whole drawing, so that an engine callback cannot move the play head between two
    // paths.
    std::lock_guard lock(playListAssetEditingLock_);
    const bool focused = monitorState_ == 1 || monitorState_ == 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Together with the scale below this puts the origin at the bottom left with y upward, the
    // same system that toBar produces for the mouse.
    painter.translate(0, size_.height());
    painter.scale(1, -1);
    fillAndStroke(painter, getBackgroundBarPath(), focused ? bar_ : barNonFocused_, backgroundBarStrokeWidth_);
    if (visualizationState_ == 0) {
        const Look& selection = focused ? selection_ : selectionNonFocused_;
        const Look& grab = focused ? grab_ : grabNonFocused_;
        fillAndStroke(painter, getSelectionBarPath(), selection, selectionBarStrokeWidth_);
        // A restricted item in a locked template has no separate grab widgets. With restriction 3
        // a video gets the joined transpose bar, and other restricted items show only the
        // selection and the play head.
        if (!(templateLocked_ && templateRestriction_ != 0)) {
            if (visualizationType_ == 0) fillAndStroke(painter, getTerminalPointPath(0), grab, grabWidgetStrokeWidth_);
            fillAndStroke(painter, getTerminalPointPath(1), grab, grabWidgetStrokeWidth_);
        } else if (templateRestriction_ == 3 && dynamic_cast<Video*>(playListAssetEditing_.get())) {
            fillAndStroke(painter, getTemplateTransposeBarPath(), grab, grabWidgetStrokeWidth_);
        }
        if (playHeadState_ == 0 || playHeadState_ == 1)
            fillAndStroke(painter, getPlayHeadPath(), playHeadState_ == 0 ? playHeadActive_ : playHeadPassive_,
                          playHeadStrokeWidth_);
    }
    painter.restore();
}

void SourceTemporalControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    visualizeCurrentState(painter);
}

// The bar spans the widget as laid out: a size taken once before layout (a child's default 100 px)
// would draw it, and take presses, in a stub at the left.
void SourceTemporalControl::resizeEvent(QResizeEvent* event)
{
    // The geometry and the mouse conversion both use size_, so hits match what is drawn only while
    // it follows the widget's real size.
    size_ = size();
    QWidget::resizeEvent(event);
}

// ---- Mouse ----

QPointF SourceTemporalControl::toBar(QPointF p) const { return {p.x(), size_.height() - p.y()}; }

QBMediaPlayerUndoDelegate* SourceTemporalControl::undoDelegate() const
{
    // The app delegate may or may not implement the undo interface as well. The result is null if
    // it does not, or if no delegate is set.
    return dynamic_cast<QBMediaPlayerUndoDelegate*>(appDelegate_);
}

void SourceTemporalControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // Set before the early return below, but a press on an unbound bar selects nothing and records
    // no time, so moves do nothing and the release does not seek.
    leftMouseButtonDown_ = true;
    {
        std::lock_guard lock(playListAssetEditingLock_);
        playHeadState_ = 0;
        if (visualizationState_ == 1) return;
    }
    // Automatic undo states are held off until the release, which pushes at most one for the whole
    // drag.
    if (auto* undo = undoDelegate()) undo->setAutoPushingUndoState(false);
    const QPointF point = toBar(event->position());
    currentLocalMousePoint_ = point;
    int hit = SelectedNothing;
    const std::shared_ptr<Editing> bound = boundPlayList();
    auto* video = dynamic_cast<Video*>(bound.get());
    // Asked before the lock is taken and used by the hit test below, where the selection bar of a
    // restricted clip can be dragged only at constant speed.
    const bool trivialSpeed = video && video->rampedSpeedIsTrivial();
    {
        std::lock_guard lock(playListAssetEditingLock_);
        // The shapes overlap, so the order of the tests decides: the play head wins over the grab
        // widgets, and those win over the selection bar whose ends they cover.
        if (getPlayHeadPath().contains(point)) {
            hit = SelectedPlayHead;
        } else if (templateLocked_ && templateRestriction_ != 0) {
            if (video && templateRestriction_ == 3) {
                if (getTemplateTransposeBarPath().contains(point))
                    hit = SelectedTemplateTransposeBar;
                else if (trivialSpeed && getSelectionBarPath().contains(point))
                    hit = SelectedTemplateSelectionBar;
            }
        } else if (visualizationType_ == 0 && getTerminalPointPath(0).contains(point)) {
            // When the in and out widgets coincide, this earlier test makes the press take the in
            // point.
            hit = SelectedPointIn;
        } else if (getTerminalPointPath(1).contains(point)) {
            hit = SelectedPointOut;
        } else if (getSelectionBarPath().contains(point)) {
            hit = SelectedSelectionBar;
        }
    }
    if (hit != SelectedNothing) {
        selectedObject_ = hit;
        if (appDelegate_) appDelegate_->updateMonitorState_SourceTemporalControlAppDelegate(1);
    }
    // Recorded even when nothing was hit, so that a quick click on the empty part of the bar still
    // seeks.
    lastMouseDownDate_ = clock_->now();
    repaint();
}

void SourceTemporalControl::mouseMoveEvent(QMouseEvent* event)
{
    if (!leftMouseButtonDown_ || selectedObject_ == SelectedNothing || !boundPlayList()) return;
    dragStep(toBar(event->position()).x());
}

// Ends each drag step. The sync comes after the edit has been made, so the repaint shows the
// values the item settled on. With accepted false the player is not refreshed, but the timeline
// and the bar still are.
void SourceTemporalControl::afterDragStep(bool accepted, bool reportSource)
{
    if (accepted) refreshMonitorAndPlayListUIControl();
    if (reportSource && appDelegate_) appDelegate_->sourcePropertiesUpdated_SourceTemporalControlAppDelegate();
    if (const auto timeline = playListUIControl()) timeline->visualizeSync();
    sync();
    repaint();
}

void SourceTemporalControl::dragStep(double x)
{
    const std::shared_ptr<Editing> bound = boundPlayList();
    Editing* p = bound.get();
    if (!p) return;
    const double W = size_.width();
    // The step is a share of the widget's full width, measured from the last accepted position: 50
    // pixels in a 500 pixel widget make 0.1.
    const double s = W != 0 ? (x - currentLocalMousePoint_.x()) / W : 0.0;
    const unsigned type = p->getType();
    const QPointF here(x, currentLocalMousePoint_.y());
    bool accepted = false;
    auto refreshTimeline = [&] {
        if (const auto timeline = playListUIControl()) timeline->refreshBackPlate();
    };
    // Takes the lock for each single write, because location callbacks write the play head from
    // another thread. It must not be called with the lock already held.
    auto store = [&](double* field, double v) {
        std::lock_guard lock(playListAssetEditingLock_);
        *field = v;
    };

    switch (selectedObject_) {
    case SelectedPointIn: {
        // Right of the view the in point is pinned just short of 1, not at 1.
        const double in = stepped(x, W, 0, 0.999999, pointInNormed() + s, &accepted);
        // The item is changed first and the fields follow only when it accepts the value. The play
        // head then goes to the new in point.
        if (isTrimmed(type) && setPointIn(p, in) == 0) {
            store(&pointIn_, in);
            store(&playHead_, in);
            p->setNormalizedPlayHeadLocation(in, true);
            refreshTimeline();
        }
        break;
    }
    case SelectedPointOut: {
        // Left of the view the out point is pinned just above 0, so that a dragged duration does
        // not become nothing.
        const double v = stepped(x, W, 0.00000001, 1.0, pointOutNormed() + s, &accepted);
        if (isTrimmed(type)) {
            if (setPointOut(p, v) == 0) {
                store(&pointOut_, v);
                store(&playHead_, v);
                p->setNormalizedPlayHeadLocation(v, true);
                refreshTimeline();
            }
        } else if (isDurational(p, type)) {
            double D = 0;
            if (maximumDuration(p, &D) == 0) {
                // A maximum that is not negative uses the power curve, so the play head below is
                // cubed to match: an out position of 0.5 puts it at 0.125.
                const double seconds = D >= 0 ? Norm::denormalizeWithPowerCurve(v, D, 3) : v * D;
                if (setDuration(p, type, seconds) == 0) {
                    store(&pointOut_, v);
                    store(&playHead_, v);
                    p->setNormalizedPlayHeadLocation(D >= 0 ? v * v * v : v, true);
                    refreshTimeline();
                }
            }
        }
        break;
    }
    case SelectedSelectionBar: {
        // The selection of a duration item always starts at 0 and cannot be moved. The origin of
        // the drag stays where it was.
        if (visualizationType_ != 0) {
            afterDragStep(false, false);
            return;
        }
        const double in = pointInNormed(), out = pointOutNormed();
        double newIn = 0, newOut = 0;
        // At either end the selection keeps its length. For 0.2..0.5, a step of -0.3 gives 0..0.3
        // and a step of 0.6 gives 0.7..1.
        if (in + s < 0 || out + s < 0) {
            newIn = 0;
            newOut = out - in;
        } else if (in + s > 1 || out + s > 1) {
            newOut = 1;
            newIn = 1 - (out - in);
        } else {
            newIn = in + s;
            newOut = out + s;
            accepted = true;
        }
        if ((type == 10 || type == 1024) && dynamic_cast<Video*>(p)) {
            // Only the new in point is passed. The out point stored below is worked out here, and
            // sync replaces both with the item's own values afterwards.
            if (static_cast<Video*>(p)->transposeNormalizedTerminalPoints(newIn) == 0) {
                store(&pointIn_, newIn);
                store(&pointOut_, newOut);
                store(&playHead_, newIn);
                p->setNormalizedPlayHeadLocation(newIn, true);
            }
        } else {
            // An audio clip is not moved, and the player has nothing new to show.
            accepted = false;
        }
        break;
    }
    case SelectedTemplateTransposeBar:
    case SelectedTemplateSelectionBar: {
        auto* video = dynamic_cast<Video*>(p);
        // Checked again at each step, because sync can change the template state in the middle of
        // a drag.
        const bool allowed = visualizationType_ == 0 && templateLocked_ && video &&
                             (selectedObject_ == SelectedTemplateTransposeBar || video->rampedSpeedIsTrivial());
        if (!allowed) {
            afterDragStep(false, false);
            return;
        }
        const double in = pointInNormed(), out = pointOutNormed();
        double step = s;
        // The step is shortened so that the window stops at the edge with its length kept: for
        // 0.2..0.5 a step of -0.3 becomes -0.2, and for 0.6..0.9 a step of 0.3 becomes 0.1.
        if (in + s < 0) {
            step = -in;
        } else if (out + s > 1) {
            step = 1 - out;
        } else {
            accepted = true;
        }
        // This call takes the distance to move, unlike transposeNormalizedTerminalPoints above,
        // which takes the new in point.
        if (video->transposeTemplateLockedNormalizedTerminalPoints(step) == 0) {
            double low = 0, high = 1;
            if (video->rampedSpeedIsTrivial()) {
                low = in + step;
                high = out + step;
            } else if (video->getExtentOfNormedSourceCoverageOfLiveArea(&low, &high) != 0) {
                // If the extent cannot be read, the coverage falls back to the whole source.
                low = 0;
                high = 1;
            }
            {
                std::lock_guard lock(playListAssetEditingLock_);
                pointIn_ = in + step;
                pointOut_ = out + step;
                playHead_ = pointIn_;
                coverageLow_ = low;
                coverageHigh_ = high;
            }
            p->setNormalizedPlayHeadLocation(in + step, true);
        }
        break;
    }
    case SelectedPlayHead: {
        const double v = stepped(x, W, 0, 1, playheadNormed() + s, &accepted);
        // v is a bar position and is stored as such. The helper converts it for the item.
        if (setPlayHeadAtBarPosition(p, type, v) == 0) store(&playHead_, v);
        break;
    }
    default:
        return;
    }
    // A step that was pinned at an edge keeps the old origin, so the next one is measured from the
    // last accepted position and not from where the pointer left the view.
    if (accepted) currentLocalMousePoint_ = here;
    // Moving the play head changes no source property, so the delegate is not told about it.
    afterDragStep(accepted, selectedObject_ != SelectedPlayHead);
}

void SourceTemporalControl::timelineAfterRelease()
{
    const auto timeline = playListUIControl();
    if (!timeline) return;
    timeline->parsePlayListBoundingBox();
    timeline->playHeadToThresholdScrollConditional(5);
    // The playlist is scanned only in monitor states 1 and 3, and only on release, not during the
    // drag steps.
    if (monitorState_ == 1 || monitorState_ == 3) timeline->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
}

void SourceTemporalControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // The click's length is the person's, taken before the redraws below: on a busy machine they
    // alone outlast a quick click.
    const bool quick = lastMouseDownDate_ && clock_->now() - *lastMouseDownDate_ < kQuickClick;
    timelineAfterRelease();
    if (appDelegate_) appDelegate_->updateMonitorState_SourceTemporalControlAppDelegate(monitorState_);
    if (const auto timeline = playListUIControl()) {
        timeline->refreshBackPlate();
        timeline->visualizeSync();
    }
    const std::shared_ptr<Editing> bound = boundPlayList();
    if (auto* undo = undoDelegate()) {
        // An undo state is pushed only if something other than the play head was held, the item
        // reports a change and it does not represent a source bin asset.
        if (bound && selectedObject_ != SelectedNothing && selectedObject_ != SelectedPlayHead &&
            bound->extractablePlayListBeingEditedPropertiesHaveChanged() && !bound->representsSourceBinAsset())
            undo->pushUndoState();
        // Switched back on after every release, whether or not a state was pushed.
        undo->setAutoPushingUndoState(true);
    }
    // A quick click seeks wherever it lands, a grab widget included.
    if (quick && bound) {
        const double aw = adjustedDenormalizationWidth();
        const double x = toBar(event->position()).x();
        // The inverse of xOf, limited to 0..1: with 480 usable pixels of 500, a click at 130 gives
        // (130 - 10) / 480 = 0.25. A bar without usable width gives 0.
        const double u = std::clamp(aw != 0 ? (x - (size_.width() - aw) / 2.0) / aw : 0.0, 0.0, 1.0);
        if (setPlayHeadAtBarPosition(bound.get(), bound->getType(), u) == 0) {
            std::lock_guard lock(playListAssetEditingLock_);
            playHead_ = u;
        }
        if (const auto timeline = playListUIControl()) timeline->playHeadToThresholdScrollConditional(5);
        refreshMonitorAndPlayListUIControl();
    }
    lastMouseDownDate_.reset();
    leftMouseButtonDown_ = false;
    // Cleared only now, because the undo decision above still needs to know what was dragged.
    selectedObject_ = SelectedNothing;
    {
        std::lock_guard lock(playListAssetEditingLock_);
        playHeadState_ = 0;
    }
    repaint();
}
