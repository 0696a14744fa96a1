// The edit room's engine player, storyboard timeline and trim bar, the commands behind its
// volume, decode resolution and timeline controls, and the wiring of the controls of both pages.
#include "app/document/edit/EditRoomPlayer.h"

#include "app/document/ControlText.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/edit/EditRoomPlayerHost.h"
#include "app/document/edit/FullScreenMode.h"
#include "app/document/edit/MonitorPictures.h"
#include "app/document/edit/PresetTiles.h"
#include "app/document/import/ImportPreview.h"
#include "app/document/SharedAcrossThreads.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/timeline/TimelineIcons.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "platform/gl/EGLBackend.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace {

using qb::document::attributedStringFrom;
using qb::document::fontOr;
using qb::document::setSliderVolume;
using qb::document::showAttributedString;
using qb::document::showText;
using qb::document::sliderVolume;

// The scrub's preset refresh waits for this long after the last step.
constexpr int kPresetRefreshDelayMs = 100;
// How long timeLineDoneMoving waits before it lets playback run on after a drag.
constexpr int kRestartDelayMs = 10;

// The picture and the timeline draw into native windows, which only a window back end of the GL
// layer takes; the offscreen one reads its own view records.
bool drawsIntoWindows() { return &qb::platform::glBackend() != &qb::platform::EGLBackend::instance(); }

// Calls `redraw` whenever the window system shows the watched window again (resized, uncovered):
// a native window keeps no picture of its own, and what the player drew last may not cover it.
class ExposeWatcher final : public QObject {
public:
    // The watched window is the parent, so the watcher is deleted with it and needs no owner of
    // its own.
    ExposeWatcher(QWindow* window, std::function<void()> redraw) : QObject(window), redraw_(std::move(redraw))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An expose event also comes when the window is hidden, hence the check. The event is
        // passed on afterwards, so the window still handles it itself.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) redraw_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> redraw_;
};

}  // namespace

namespace qb::document {

// ---- Wiring of the controls

EditRoomPlayer::EditRoomPlayer(Widgets widgets, Shared shared, ProjectPageHost& host, EditRoomPlayerHost& playerHost,
                               EditBin& editBin, QObject* parent)
    : QObject(parent), w_(std::move(widgets)), s_(shared), host_(host), playerHost_(playerHost), editBin_(editBin)
{
    w_.volume->setMinimumWidth(80);
    connect(w_.volumeDown, &QPushButton::clicked, this, [this] { timelineVolumeDownClick(); });
    connect(w_.volumeUp, &QPushButton::clicked, this, [this] { timelineVolumeUpClick(); });
    // The slider reports changes made in code as well as by hand, which is why showVolumeOfOutput
    // blocks its signals.
    connect(w_.volume, &QSlider::valueChanged, this, [this] { applyTimelineVolume(); });
    // This signal comes only from a person's choice, so filling the box and choosing its first
    // entry in initializeMediaPlayer does not call decodeResolutionChange.
    connect(w_.decodeResolution, &QComboBox::activated, this, [this] { decodeResolutionChange(); });
    // The settings tables host live panels: nothing in them is ever selected, and Tab goes from
    // control to control through the panels instead of walking the tables' cells.
    for (QTableWidget* table : w_.settingsTables) {
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setFocusPolicy(Qt::NoFocus);
        table->setTabKeyNavigation(false);
    }
}

EditRoomPlayer::~EditRoomPlayer() = default;

ZV_StudioNSScrollViewPlayListUIControlOpenGL* EditRoomPlayer::storyboardView() const { return engine_.storyboardView; }
SourceTemporalControl* EditRoomPlayer::trimBar() const { return engine_.trimBar; }
NSViewResponderEventsHandler* EditRoomPlayer::pictureView() const { return engine_.pictureView; }

// ---- The edit room's player, timeline and trim bar

ZV_StudioNSScrollViewPlayListUIControlOpenGL* EditRoomPlayer::storyboardScrollView()
{
    // The view is made on first use and the same one is returned afterwards, so callers may ask
    // for it in whatever order the page is built.
    if (!engine_.storyboardView) {
        QWidget* host = w_.storyboardArea;
        auto* layout = qobject_cast<QVBoxLayout*>(host->layout());
        if (!layout) {
            layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        engine_.storyboardView = new ZV_StudioNSScrollViewPlayListUIControlOpenGL(host_.mainThread(), host);
        engine_.storyboardView->setObjectName(QStringLiteral("UIControlView"));
        engine_.storyboardView->setMinimumHeight(140);
        engine_.storyboardView->setMaximumHeight(220);
        layout->addWidget(engine_.storyboardView);
        frameKeyboardFocus(host, engine_.storyboardView->clipView());
        // The new view has to be given its place in the Tab order, which was made without it.
        orderEditRoomTabs();
    }
    return engine_.storyboardView;
}

SourceTemporalControl* EditRoomPlayer::sourceTemporalControl()
{
    if (!engine_.trimBar) {
        // Under the player picture, above the transport.
        engine_.trimBar = new SourceTemporalControl(w_.controlColumn);
        engine_.trimBar->setObjectName(QStringLiteral("_nleSourceTemporalControlOut"));
        engine_.trimBar->setFixedHeight(24);
        // The bar goes right after the picture. Were the picture not in this layout, the index
        // would be -1 and the bar would land at the top.
        const int at = w_.controlColumnLayout->indexOf(w_.pictureArea);
        w_.controlColumnLayout->insertWidget(at + 1, engine_.trimBar);
    }
    return engine_.trimBar;
}

// Makes the player, then, where the GL back end draws into windows, the picture's native window
// and the sound output. A call with a player in place does nothing.
void EditRoomPlayer::initializeMediaPlayer()
{
    if (engine_.mediaPlayer) return;
    // Held in a local until the check below passes: a failed player leaves engine_.mediaPlayer
    // empty, and a later call tries again.
    auto player = std::make_shared<QBObjCMediaPlayer>();
    // A player the engine could not make answers 1 to everything.
    if (player->setResolution(5) == 1) return;
    host_.mainThread();
    const EngineReceivers target = playerHost_.engineReceivers();
    player->addNormalizedPlayHeadLocationNotificationRequest(target.notices);
    player->addPlaybackStoppedInternallyNotificationRequest(target.notices);

    QComboBox* resolution = w_.decodeResolution;
    // Filled only once, as the box may outlive a player. The number beside each name is what
    // decodeResolutionChange passes to the engine.
    if (resolution->count() == 0) {
        resolution->addItem(tr("Full"), 1);
        resolution->addItem(tr("Half"), 2);
        resolution->addItem(tr("Quarter"), 3);
        resolution->addItem(tr("Eighth"), 4);
    }
    // Found by its number rather than its place, so reordering the entries keeps Half chosen.
    if (const int i = resolution->findData(2); i >= 0) resolution->setCurrentIndex(i);

    // The player is kept before the back end is checked: offscreen there is a player, but neither
    // a picture view nor a sound output.
    engine_.mediaPlayer = player;
    if (!drawsIntoWindows()) return;
    QPointer<NSViewResponderEventsHandler>& view = engine_.pictureView;
    // View, container, watcher and event filter are set up together once; a later call that finds
    // the view goes on to its native window and the sound.
    if (!view) {
        auto* layout = qobject_cast<QVBoxLayout*>(w_.pictureArea->layout());
        if (!layout) {
            layout = new QVBoxLayout(w_.pictureArea);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        view = new NSViewResponderEventsHandler;
        view->setObjectName(QStringLiteral("_mediaPlayerView"));
        view->setEventsDelegate(target.pictureEvents.get());
        view->setDelegate(fullScreen_->viewerDelegate());
        // The receiver is held weakly, so an exposure after the document let go of it does
        // nothing. The plain picture pointer holds because the watcher is the view's child and
        // goes with it.
        new ExposeWatcher(view, [events = std::weak_ptr<QBMediaPlayerEventsHandlerDelegate>(target.pictureEvents),
                                 picture = view.data()] {
            if (auto e = events.lock()) e->frameDidChangeForRecpient(picture);
        });
        pictureContainer_ = view->createContainer(w_.pictureArea);
        layout->addWidget(pictureContainer_);
        // The picture takes the room the controls leave.
        w_.pictureArea->setMinimumHeight(180);
        w_.controlColumnLayout->setStretchFactor(w_.pictureArea, 1);
        frameKeyboardFocus(w_.pictureArea, view);
        orderEditRoomTabs();
        // Installed on the application, so this object's eventFilter sees the events of its
        // objects before they do. It belongs in this branch to be set up along with the view.
        QCoreApplication::instance()->installEventFilter(this);
        // The picture is a window of its own, so keys moving to or from it show as a change of the
        // focus window.
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &EditRoomPlayer::keysWentTo);
    }

    // The surface is made over the native window, which a hidden page has not made yet.
    if (!view->handle()) {
        // A hidden page has not made the native window yet: it is made inside its container's
        // own, and as an OpenGL window from the start (remaking it would take it out of there).
        // Only the container turns native: native ancestors and their siblings would be drawn apart
        // from the rest of the window.
        pictureContainer_->setAttribute(Qt::WA_DontCreateNativeAncestors);
        // Called for its effect, not its value: it makes the container's native window, which the
        // view's own is then made inside.
        pictureContainer_->winId();
        // The surface type counts when the native window is created, so it is set before create.
        view->setSurfaceType(QSurface::OpenGLSurface);
        view->create();
    }
    // The picture of the view mode the main popup shows.
    monitors_->showMainViewMode();

    // An empty output is allowed: the player then runs without an audiblizer and the note tells
    // the person so.
    engine_.audioOutput = playerHost_.applicationAudioOutput();
    showSilentPlaybackNote(!engine_.audioOutput);
    if (engine_.audioOutput) {
        engine_.mediaPlayer->setMediaPlayerAudiblizer(engine_.audioOutput);
        engine_.audioOutput->setNormalizedVolume(1.0);
    }
}

void EditRoomPlayer::showSilentPlaybackNote(bool silent)
{
    // The label is made the first time there is no sound and only hidden or shown after that.
    // While sound works from the start, none is made.
    if (silent && !silentPlaybackNote_) {
        silentPlaybackNote_ = new QLabel(tr("No sound"), w_.timeBar);
        silentPlaybackNote_->setObjectName(QStringLiteral("_silentPlaybackNote"));
        silentPlaybackNote_->setToolTip(tr("No sound output could be opened, so playback is silent. Check the "
                                           "system's sound settings, then start the studio again."));
        w_.timeRow->insertWidget(w_.timeRow->indexOf(w_.volumeDown), silentPlaybackNote_);
    }
    if (silentPlaybackNote_) silentPlaybackNote_->setVisible(silent);
}

// Runs with each play head time shown, so the count keeps up with playback. A missing player or a
// failed query counts as no dropped frames, which hides the note.
void EditRoomPlayer::showDroppedFrames()
{
    unsigned dropped = 0;
    if (!engine_.mediaPlayer || engine_.mediaPlayer->getDroppedFrameCount(&dropped) != 0) dropped = 0;
    if (dropped && !droppedFramesNote_) {
        droppedFramesNote_ = new QLabel(w_.timeBar);
        droppedFramesNote_->setObjectName(QStringLiteral("_droppedFramesNote"));
        droppedFramesNote_->setToolTip(tr("Frames playback skipped because the computer could not prepare them in "
                                          "time. A lower decode resolution plays more of them."));
        w_.timeRow->insertWidget(w_.timeRow->indexOf(w_.volumeDown), droppedFramesNote_);
    }
    // Nothing has been dropped so far, so there is no label to update.
    if (!droppedFramesNote_) return;
    if (dropped) droppedFramesNote_->setText(dropped == 1 ? tr("1 frame dropped") : tr("%1 frames dropped").arg(dropped));
    droppedFramesNote_->setVisible(dropped != 0);
}

// Builds the storyboard timeline and connects it to the player, the receivers and the trim bar.
// The player comes first because the timeline is registered with it and the trim bar is handed it.
// What is registered here is withdrawn in tearDown, so a request added here needs its counterpart
// there.
void EditRoomPlayer::initializeTimeline()
{
    initializeMediaPlayer();
    std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL>& timeline = engine_.timeline;
    // Stops a second call from building another timeline, and an offscreen run from building one
    // at all.
    if (timeline || !drawsIntoWindows()) return;
    ZV_StudioNSScrollViewPlayListUIControlOpenGL* scroll = storyboardScrollView();
    playerHost_.delegateStoryboardView(*scroll, true);

    // The timeline is created over this view, so its native window has to exist first, even while
    // the page is hidden.
    if (!scroll->clipView()->handle()) scroll->clipView()->create();
    QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow args;
    args.setExternalNSView(scroll->drawingView());
    args.setExternalNSWindow(nullptr);
    timeline = QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL::Create(&args, qb::timeline::kTimelineIconFolder,
                                                                           scroll, host_.mainThread());
    // A failed creation leaves the member empty, since timeline refers to it. The trim bar is not
    // set up then, and a later call tries again.
    if (!timeline) return;
    scroll->clipView()->setUIControl(timeline);
    // The timeline works without a player too, so a player that could not be made does not end the
    // setup.
    if (engine_.mediaPlayer) engine_.mediaPlayer->addPlayListUIControlOpenGL(timeline);

    const EngineReceivers target = playerHost_.engineReceivers();
    timeline->addPlayListChangedNotificationRequest(target.notices);
    timeline->addCursorChangedNotificationRequest(target.notices);
    timeline->setExtractAssetEditingPlayListNotificationRequest(target.notices);
    timeline->setReleaseAssetEditingPlayListNotificationRequest(target.notices);
    timeline->setQuorbeamMetadataToDefaultNotificationRequest(target.notices);
    // A play list chosen before the timeline existed is put into it now.
    if (s_.playList) timeline->setPlayListWithoutNewEntrySelection(s_.playList.get());

    SourceTemporalControl* trim = sourceTemporalControl();
    trim->setAppDelegate(target.trimBar);
    trim->setMainThreadExecutor(host_.mainThread());
    trim->setupBarHeight(6, 10, 10, 2);
    trim->setGrabWidgetFillGradient(std::pair(QColor(Qt::yellow), QColor(Qt::yellow)));
    // May be empty when the player could not be made; tearDown passes null here as well.
    trim->setMediaPlayer(engine_.mediaPlayer);
    trim->setPlayListUIControl(timeline);
    // Taken after the bar has its place and fixed height, so it is the size the widget has at this
    // moment.
    trim->setDenormalizationSize(trim->size());
    trim->update();
}

// Takes the player, the timeline and the trim bar apart in an order that matters: notices are cut
// first, then the views and the trim bar let go of what they point to, then the timeline goes, and
// the player last. The references below name the members themselves, so resetting them empties
// engine_. Each part is checked first, so a document that never built its timeline or player can
// be torn down too.
void EditRoomPlayer::tearDown()
{
    // Engine threads may still be calling: from here on their notices reach nothing.
    playerHost_.detachEngineReceivers();
    // Needed after detaching as well: the player's requests are removed by the same receiver they
    // were added with.
    const EngineReceivers target = playerHost_.engineReceivers();
    std::shared_ptr<QBObjCMediaPlayer>& player = engine_.mediaPlayer;
    if (player) {
        // Playback stops and the play list is taken away before the files it plays from are
        // closed.
        player->setPlaySpeed(0);
        player->setPlayList(nullptr);
        player->closeAllFiles();
        // The receivers may be empty, and then there is no request to take back by name.
        if (target.notices) {
            player->removeNormalizedPlayHeadLocationNotificationRequest(target.notices);
            player->removePlaybackStoppedInternallyNotificationRequest(target.notices);
        }
    }
    // The views outlive this document's delegate: they stop calling it.
    if (engine_.pictureView) {
        engine_.pictureView->setEventsDelegate(nullptr);
        engine_.pictureView->setDelegate(nullptr);
    }
    // Undoes the true passed in initializeTimeline.
    if (engine_.storyboardView) playerHost_.delegateStoryboardView(*engine_.storyboardView, false);
    if (SourceTemporalControl* trim = engine_.trimBar) {
        // The trim bar is a widget that stays behind, so it must drop the edited item, player and
        // timeline before they are released.
        trim->setAppDelegate(nullptr);
        trim->setPlayListAssetEditing(nullptr);
        trim->setMediaPlayer(nullptr);
        trim->setPlayListUIControl(nullptr);
    }
    if (std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL>& timeline = engine_.timeline) {
        // The player forgets the timeline before the timeline is emptied and ended, so it is not
        // left holding a control that is shutting down.
        if (player) player->removePlayListUIControlOpenGL(timeline);
        timeline->setPlayList(nullptr);
        timeline->removeAllPlayListChangedNotificationRequests();
        timeline->removeAllCursorChangedNotificationRequests();
        timeline->clearExtractAssetEditingPlayListNotificationRequest();
        timeline->clearReleaseAssetEditingPlayListNotificationRequest();
        timeline->clearQuorbeamMetadataToDefaultNotificationRequest();
        // Comes after the play list and all requests are gone, as the last call before the
        // reference is dropped.
        timeline->prepareForTermination();
        timeline.reset();
    }
    // The control's deletion and whatever its views queued run now, while its window exists.
    playerHost_.drainMainThread();
    // The visualizer is taken off while the player still exists; both references are dropped only
    // after the monitor pictures are released.
    if (player && engine_.visualizer) player->removeMediaPlayerVisualizer(engine_.visualizer);
    monitors_->releaseMonitorPictures();
    player.reset();
    engine_.visualizer.reset();
    engine_.audioOutput.reset();
}

// ---- Volume

void EditRoomPlayer::applyTimelineVolume()
{
    // Without a sound output the slider still moves, but there is nothing to set.
    if (engine_.audioOutput) engine_.audioOutput->setNormalizedVolume(sliderVolume(w_.volume));
}

void EditRoomPlayer::timelineVolumeDownClick()
{
    QSlider* slider = w_.volume;
    setSliderVolume(slider, volumeStepDown(sliderVolume(slider)));
    // Applied directly as well, because the slider sends no change when the step leaves its value
    // as it was, for instance at the bottom of its range.
    applyTimelineVolume();
}

void EditRoomPlayer::timelineVolumeUpClick()
{
    QSlider* slider = w_.volume;
    setSliderVolume(slider, volumeStepUp(sliderVolume(slider)));
    applyTimelineVolume();
}

// Sets the slider from the output, the opposite way to applyTimelineVolume. With no output, a
// failed query or a value that is no number, it shows full volume.
void EditRoomPlayer::showVolumeOfOutput()
{
    double volume = 1.0;
    // The finite check has to come before the clamp below, which lets NaN through to the rounding,
    // where it has no defined result.
    if (!engine_.audioOutput || engine_.audioOutput->getNormalizedVolume(&volume) != 0 || !std::isfinite(volume))
        volume = 1.0;
    // Without this, setting the slider would call applyTimelineVolume and write the rounded value
    // back to the output.
    const QSignalBlocker quiet(w_.volume);
    QSlider* slider = w_.volume;
    // On a slider from 0 to 100, a volume of 0.256 becomes 26; one of 1.4 is clamped and becomes
    // 100.
    slider->setValue(slider->minimum() +
                     int(std::lround(std::clamp(volume, 0.0, 1.0) * (slider->maximum() - slider->minimum()))));
}

// ---- The play head's time

void EditRoomPlayer::showPlayHeadTime(const std::string& text)
{
    const QFont font = s_.frameTimeFont ? *s_.frameTimeFont : QFont();
    showAttributedString(w_.playHeadTime, attributedStringFrom(QString::fromStdString(text),
                                                               QColor::fromRgbF(1, 1, 1, 0.85f), font, Qt::AlignLeft));
    // The dropped frame count is refreshed here because this runs whenever the play head's time is
    // shown.
    showDroppedFrames();
}

// ---- Scrubbing

void EditRoomPlayer::scrub()
{
    const auto& edited = s_.currentEditItem;
    if (!edited || !engine_.mediaPlayer) return;
    // Raised before the play head moves. timeLineDoneMoving and restartMovie lower it again.
    engine_.scrubbing = true;
    engine_.mediaPlayer->setNormalizedPlayHeadLocation(importPanel_->scrubPosition());
    engine_.mediaPlayer->refreshVideo();
    std::string at;
    edited->getPlayHeadLocation(&at, 1);
    showText(w_.playHeadTime, QString::fromStdString(at), QColor::fromRgbF(1, 1, 1, 0.85f),
             fontOr(s_.frameTimeFont, 12));
    // Each step pushes the refresh back by the full delay: steps at 0, 60 and 120 ms give one
    // refresh at about 220 ms.
    restartRefreshTimer();
}

void EditRoomPlayer::restartRefreshTimer()
{
    QPointer<QTimer>& timer = refreshTimer_;
    // Starting a running timer begins its wait anew, so no second timer is made.
    if (timer && timer->isActive()) {
        timer->start(kPresetRefreshDelayMs);
        return;
    }
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] { timeToUpdatePresets(); });
    }
    timer->start(kPresetRefreshDelayMs);
}

// The previews follow the play head only when it rests, never during playback.
void EditRoomPlayer::timeToUpdatePresets()
{
    QPointer<QTimer>& timer = refreshTimer_;
    if (timer) timer->stop();
    // The play button is checked while playing. The refresh is then dropped, not postponed; the
    // next restartRefreshTimer asks for another.
    if (!w_.playPause->isChecked()) presetTiles_->updateAllPresets();
    // This usually runs inside the timer's own timeout signal, so the timer must not be deleted on
    // the spot.
    if (timer) timer->deleteLater();
    // Cleared at once, although the timer lives until the event loop deletes it. Otherwise
    // restartRefreshTimer could start a timer that is about to go.
    timer = nullptr;
}

// Null while no refresh is waiting: before the first restart, after a refresh has run and after
// stopPresetRefresh.
QTimer* EditRoomPlayer::presetRefreshTimer() const { return refreshTimer_; }

// Drops a waiting refresh without running it.
void EditRoomPlayer::stopPresetRefresh()
{
    if (refreshTimer_) {
        refreshTimer_->stop();
        // Deleting directly clears the guarded pointer too, so the next restartRefreshTimer makes
        // a new timer.
        delete refreshTimer_;
    }
}

void EditRoomPlayer::timeLineStartedMoving() { engine_.scrubbing = true; }

// Ends a drag. If the play button is still checked, playback goes on after a short delay;
// otherwise the player is left stopped with the button showing pause.
void EditRoomPlayer::timeLineDoneMoving()
{
    // Lowered before the early return, so the flag does not stay up when there is no item or
    // player.
    engine_.scrubbing = false;
    if (host_.activePage() == Page::ImportAndConversion || !s_.currentEditItem || !engine_.mediaPlayer) return;
    // The delayed call has this object as its context, so it is dropped if the object is gone by
    // then.
    if (w_.playPause->isChecked())
        QTimer::singleShot(kRestartDelayMs, this, [this] { restartMovie(); });
    else
        host_.setPlayerSpeedZeroAndPlayButtonPaused();
}

void EditRoomPlayer::restartMovie()
{
    engine_.scrubbing = false;
    // Goes on at speed 1, forwards, whatever the speed was before the drag.
    setMediaSpeedAndNotify(1);
}

// ---- Decode resolution

void EditRoomPlayer::decodeResolutionChange()
{
    if (!engine_.mediaPlayer) return;
    QComboBox* choice = w_.decodeResolution;
    // The entry's number, 1 for Full to 4 for Eighth, as initializeMediaPlayer stored it.
    engine_.mediaPlayer->setResolution(choice->currentData().toInt());
    // A resting picture would keep the old resolution until the next frame, so it is drawn again,
    // but only where the edit room shows an item.
    if (host_.activePage() == Page::EditRoom && s_.currentEditItem) engine_.mediaPlayer->refreshVideo();
}

}  // namespace qb::document
