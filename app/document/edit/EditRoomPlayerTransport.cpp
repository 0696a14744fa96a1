// The edit room's transport: play, speeds, steps, edit points and split, the edit menu, loop, and
// one project playing at a time.
#include "app/document/edit/EditRoomPlayer.h"

#include "app/document/ProjectPageHost.h"
#include "app/document/edit/EditRoomPlayerHost.h"
#include "app/document/edit/EditedItemPoints.h"
#include "app/document/edit/FullScreenMode.h"
#include "app/document/import/ImportPreview.h"
#include "app/document/SharedAcrossThreads.h"
#include "app/document/TransportRules.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "platform/notify/NotificationCenter.h"

#include <QAction>
#include <QFontMetrics>
#include <QPushButton>
#include <algorithm>

namespace {

constexpr const char* kStopBackgroundPlay = "com.zorvi.stopBackgroundPlay";
// The timeline's edit-point directions.
constexpr int kPreviousEditPoint = 1;
constexpr int kNextEditPoint = 0;

int tagOf(const QObject* sender) { return sender ? sender->property("tag").toInt() : 0; }

void stepPlayHead(QBObjCMediaPlayerPlayList& list, bool forward, bool notifying)
{
    unsigned frame = 0, total = 0;
    if (list.getFrameIndexPlayHeadLocation(&frame) != 0 || list.getTotalNumPlayableFrames(&total) != 0) return;
    if (const std::optional<unsigned> next = qb::document::steppedFrame(frame, total, forward))
        list.setFrameIndexPlayHeadLocation(*next, notifying);
}

}  // namespace

namespace qb::document {

void EditRoomPlayer::connectTransport()
{
    // The play button carries the playing state in its checked state.
    w_.playPause->setCheckable(true);
    connect(w_.playPause, &QPushButton::clicked, this,
            [this] { host_.playPausePressed(w_.playPause); });
    connect(w_.fastForward, &QPushButton::clicked, this, [this] { incrementMediaPlayerSpeed(); });
    connect(w_.fastReverse, &QPushButton::clicked, this, [this] { decrementMediaPlayerSpeed(); });
    connect(w_.stepForward, &QPushButton::clicked, this,
            [this] { host_.singleStepFrame(true); });
    connect(w_.stepReverse, &QPushButton::clicked, this,
            [this] { host_.singleStepFrame(false); });
    connect(w_.previousEditPoint, &QPushButton::clicked, this, [this] { moveToEditPoint(false); });
    connect(w_.nextEditPoint, &QPushButton::clicked, this, [this] { moveToEditPoint(true); });
    connect(w_.split, &QPushButton::clicked, this, [this] { splitEntry(); });
    connect(w_.loop, &QPushButton::clicked, this, [this] { toggleLoop(); });
    // In and Out trim the edited item, as the menu's items do.
    connect(w_.inButton, &QPushButton::clicked, this, [this] { editRoom_->inButtonHit(); });
    connect(w_.outButton, &QPushButton::clicked, this, [this] { editRoom_->outButtonHit(); });
    // A click on a transport button leaves the keys where they were (Space on the storyboard
    // still plays); Tab still reaches the buttons.
    for (QPushButton* button :
         {w_.playPause, w_.fastForward, w_.fastReverse,
          w_.stepForward, w_.stepReverse, w_.previousEditPoint,
          w_.nextEditPoint, w_.split, w_.inButton, w_.outButton, w_.loop,
          w_.fullScreen, w_.volumeDown, w_.volumeUp})
        button->setFocusPolicy(Qt::TabFocus);
    // The transport row fits a narrow window: each button may shrink to its own text (the play
    // button to its wider word) instead of the style's 80 points.
    for (QPushButton* button :
         {w_.playPause, w_.fastForward, w_.fastReverse,
          w_.stepForward, w_.stepReverse, w_.previousEditPoint,
          w_.nextEditPoint, w_.split, w_.inButton, w_.outButton, w_.loop,
          w_.fullScreen, w_.volumeDown, w_.volumeUp}) {
        const QFontMetrics metrics(button->font());
        int text = metrics.horizontalAdvance(button->text());
        if (button == w_.playPause)
            text = std::max(metrics.horizontalAdvance(tr("Play")), metrics.horizontalAdvance(tr("Pause"))) +
                   button->iconSize().width() + 4;
        button->setMinimumWidth(text + 16);
    }

    // Each item shows the key the picture and the storyboard give it. Only the open menu answers
    // it as a shortcut: in the window the key stays the views' own, and a focused check box, list
    // or text field keeps its use of it.
    struct Item {
        int tag;
        const char* command;
        const char* title;
        Qt::Key key;
    };
    static const Item items[] = {
        {0, "nleMenuEditSelected", "Play", Qt::Key_Space},
        {1, "nleMenuEditSelected", "Stop", Qt::Key_K},
        {2, "nleMenuEditSelected", "Fast Reverse", Qt::Key_J},
        {3, "nleMenuEditSelected", "Fast Forward", Qt::Key_L},
        {4, "nleMenuEditSelected", "Set In Point", Qt::Key_I},
        {5, "nleMenuEditSelected", "Set Out Point", Qt::Key_O},
        {6, "nleMenuEditSelected", "Previous Frame", Qt::Key_Left},
        {7, "nleMenuEditSelected", "Next Frame", Qt::Key_Right},
        {8, "nleSplitClick", "Split", Qt::Key_X},
        {9, "nleAddDissolve", "Add Dissolve", Qt::Key_D},
    };
    for (const Item& item : items) {
        auto* action = new QAction(tr(item.title), &s_.window);
        action->setObjectName(QLatin1String(item.command));
        action->setProperty("tag", item.tag);
        action->setShortcut(QKeySequence(item.key));
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [this, action] { menuEditSelected(action); });
        transportMenuItems_.push_back(action);
    }
    playPauseMenuItem_ = transportMenuItems_.front();
    auto* loop = new QAction(tr("Loop Playback"), &s_.window);
    loop->setShortcutContext(Qt::WidgetShortcut);
    loop->setObjectName(QStringLiteral("nleLoopPlayback"));
    connect(loop, &QAction::triggered, this, [this] { toggleLoop(); });
    transportMenuItems_.push_back(loop);
}

// ---- Play and pause

QBObjCMediaPlayerPlayList* EditRoomPlayer::transportPlayList() const
{
    const MonitorState state = s_.monitorState;
    if ((state == MonitorState::EditedItem || state == MonitorState::EditBinClip) && s_.currentEditItem) return s_.currentEditItem.get();
    return s_.playList.get();
}

void EditRoomPlayer::playPause(bool play, QObject* sender)
{
    if (play) {
        engine_.scrubbing = false;
        // At the end nothing would play: start again from the top, from a stopped player.
        if (QBObjCMediaPlayerPlayList* list = transportPlayList(); list && engine_.mediaPlayer) {
            unsigned frame = 0, total = 0;
            if (list->getFrameIndexPlayHeadLocation(&frame) == 0 && list->getTotalNumPlayableFrames(&total) == 0 &&
                total > 0 && frame + 1 >= total) {
                host_.setPlayerSpeedZeroAndPlayButtonPaused();
                list->setFrameIndexPlayHeadLocation(0, true);
            }
        }
        if (engine_.mediaPlayer) {
            if (sender == &s_.document)
                setMediaSpeed(1);
            else
                setMediaSpeedAndNotify(1);
            // The floating bin goes while the picture plays; the edit page's own bin stays whole.
            if (inFullScreen()) fullScreen_->showEditBinOverlay(false);
        }
    } else {
        engine_.playbackSpeed = 0;
        if (engine_.mediaPlayer) host_.setPlayerSpeedZeroAndPlayButtonPaused();
        if (s_.monitorState == MonitorState::Storyboard && engine_.timeline) engine_.timeline->selectPlayListEntryUnderPlayHead();
    }
}

void EditRoomPlayer::showPlayPauseMenuItem(bool playing)
{
    if (playPauseMenuItem_) playPauseMenuItem_->setText(playing ? tr("Pause") : tr("Play"));
}

// ---- Speeds

void EditRoomPlayer::setMediaSpeed(int speed)
{
    if (engine_.mediaPlayer) engine_.mediaPlayer->setPlaySpeed(speed);
    engine_.playbackSpeed = speed;
    host_.updatePlayPauseButtonState(speed != 0);
    if (speed == 0) host_.setPlayerSpeedZeroAndPlayButtonPaused();
}

void EditRoomPlayer::setMediaSpeedAndNotify(int speed)
{
    // Delivered at once: every other window that plays has paused before this one starts.
    if (speed != 0) qb::platform::NotificationCenter::defaultCenter().post(kStopBackgroundPlay, &s_.document);
    setMediaSpeed(speed);
}

void EditRoomPlayer::incrementMediaPlayerSpeed()
{
    if (engine_.mediaPlayer) engine_.mediaPlayer->getPlaySpeed(&engine_.playbackSpeed);
    const int speed = nextPlaySpeed(engine_.playbackSpeed, true);
    setMediaSpeedAndNotify(speed);
    host_.updatePlayPauseButtonState(speed != 0);
}

void EditRoomPlayer::decrementMediaPlayerSpeed()
{
    if (engine_.mediaPlayer) engine_.mediaPlayer->getPlaySpeed(&engine_.playbackSpeed);
    const int speed = nextPlaySpeed(engine_.playbackSpeed, false);
    setMediaSpeedAndNotify(speed);
    host_.updatePlayPauseButtonState(speed != 0);
}

void EditRoomPlayer::stopPlayer()
{
    engine_.playbackSpeed = 0;
    if (engine_.mediaPlayer) engine_.mediaPlayer->setPlaySpeed(0);
    // The button and the menu's Play/Pause item both show it stopped.
    host_.updatePlayPauseButtonState(false);
}

void EditRoomPlayer::stopMediaPlayerProc()
{
    int speed = 0;
    if (engine_.mediaPlayer) engine_.mediaPlayer->getPlaySpeed(&speed);
    engine_.playbackSpeed = 0;
    host_.setPlayerSpeedZeroAndPlayButtonPaused();
    if (speed != 0 && engine_.mediaPlayer) engine_.mediaPlayer->clearTitles();
}

void EditRoomPlayer::stopBackgroundPlayer(const qb::platform::Notification& note)
{
    if (note.object == &s_.document || !engine_.mediaPlayer) return;
    int speed = 0;
    if (engine_.mediaPlayer->getPlaySpeed(&speed) != 0 || speed == 0) return;
    if (host_.activePage() != Page::ImportAndConversion) {
        // The toggle below must pause, whatever the button showed.
        w_.playPause->setCheckable(true);
        w_.playPause->setChecked(true);
        host_.playPausePressed(&s_.document);
    } else {
        // The import page's button is the preview's: the player is stopped alone.
        host_.setPlayerSpeedZeroAndPlayButtonPaused();
    }
    engine_.mediaPlayer->clearTitles();
}

// ---- Single steps

void EditRoomPlayer::stepFrame(bool forward)
{
    stopMediaPlayerProc();
    w_.playPause->setChecked(false);
    const MonitorState state = s_.monitorState;
    if ((state == MonitorState::EditedItem || state == MonitorState::EditBinClip) && s_.currentEditItem)
        stepPlayHead(*s_.currentEditItem, forward, true);
    else if (state == MonitorState::Storyboard && s_.playList)
        stepPlayHead(*s_.playList, forward, false);
    if (engine_.mediaPlayer) engine_.mediaPlayer->refreshVideo();
    if (s_.monitorState == MonitorState::Storyboard && engine_.timeline) engine_.timeline->selectPlayListEntryUnderPlayHead();
    if (engine_.storyboardView) engine_.storyboardView->update();
    if (engine_.trimBar) {
        engine_.trimBar->sync();
        engine_.trimBar->update();
    }
}

// ---- Edit points and split

void EditRoomPlayer::moveToEditPoint(bool next)
{
    if (!engine_.timeline) return;
    stopMediaPlayerProc();
    engine_.timeline->moveTo(next ? kNextEditPoint : kPreviousEditPoint);
}

void EditRoomPlayer::splitEntry()
{
    if (!engine_.timeline) return;
    stopMediaPlayerProc();
    playerHost_.handBackEditedItem();
    engine_.timeline->splitSelectedEntry();
}

void EditRoomPlayer::addDissolve()
{
    if (!engine_.timeline) return;
    stopMediaPlayerProc();
    playerHost_.handBackEditedItem();
    engine_.timeline->addTransitionAfterSelectedEntry();
    if (engine_.mediaPlayer) engine_.mediaPlayer->refreshVideo();
}

// ---- The edit menu and loop

void EditRoomPlayer::menuEditSelected(QObject* sender)
{
    using C = EditMenuCommand;
    switch (editMenuCommand(tagOf(sender), host_.activePage())) {
    case C::PlayPause: host_.playPausePressed(sender); break;
    case C::StopPlayer: stopPlayer(); break;
    case C::StopPreview:
        showPlayPauseMenuItem(false);
        importPanel_->stopPreview();
        break;
    case C::SlowerPlayer: decrementMediaPlayerSpeed(); break;
    case C::SlowerPreview: importPanel_->decrementPreviewPlayerSpeed(); break;
    case C::FasterPlayer: incrementMediaPlayerSpeed(); break;
    case C::FasterPreview: importPanel_->incrementPreviewPlayerSpeed(); break;
    case C::ImportInPoint: importPanel_->setInPointClick(); break;
    case C::ImportOutPoint: importPanel_->setOutPointClick(); break;
    case C::StepBackward: host_.singleStepFrame(false); break;
    case C::StepForward: host_.singleStepFrame(true); break;
    case C::Split: splitEntry(); break;
    case C::AddDissolve: addDissolve(); break;
    case C::InPoint:
    case C::OutPoint:
    case C::Nothing: break;
    }
}

void EditRoomPlayer::toggleLoop()
{
    engine_.loopPlayback = !engine_.loopPlayback;
    updateLoopButtonStatus(true);
}

// ---- What the editing half shows on the transport

void EditRoomPlayer::setMediaPlayerControlsEnabled(bool enabled, bool isBin)
{
    w_.playPause->setEnabled(enabled);
    showPlaying(false);
    w_.playPause->update();
    updateLoopButtonStatus(enabled);
    for (QWidget* w : {w_.stepReverse, w_.stepForward, w_.fastReverse, w_.fastForward, w_.inButton, w_.outButton})
        w->setEnabled(enabled);
    // Entry commands work on the storyboard, not on a clip of the edit bin.
    for (QWidget* w : {w_.split, w_.previousEditPoint, w_.nextEditPoint}) w->setEnabled(enabled && !isBin);
}

void EditRoomPlayer::setLoopPictures(const QIcon& on, const QIcon& off)
{
    loopImage_ = on;
    loopOffImage_ = off;
}

void EditRoomPlayer::updateLoopButtonStatus(bool enabled)
{
    QPushButton* loop = w_.loop;
    loop->setCheckable(true);
    loop->setChecked(engine_.loopPlayback);
    if (const std::optional<QIcon>& image = engine_.loopPlayback ? loopImage_ : loopOffImage_) loop->setIcon(*image);
    loop->setEnabled(enabled);
}

void EditRoomPlayer::showPlayButtonStopped() { showPlaying(false); }

void EditRoomPlayer::showPlaying(bool playing) { qb::document::showPlaying(w_.playPause, playing, s_.playPictures); }

bool EditRoomPlayer::playButtonChecked() const { return w_.playPause->isChecked(); }

void EditRoomPlayer::clickPlayButton()
{
    QPushButton* play = w_.playPause;
    if (play->isCheckable()) play->setChecked(!play->isChecked());
    emit play->clicked(play->isChecked());
}

void EditRoomPlayer::revealPlayButton() { w_.playPause->show(); }

void EditRoomPlayer::showTransport(bool show)
{
    // The rest of the transport row goes with its panel; each is marked itself for callers that ask.
    QWidget* shown[] = {engine_.trimBar.data(), w_.stepForward, w_.previousEditPoint, w_.stepReverse,
                        w_.split, w_.playPause, w_.timeBar, engine_.storyboardView.data(),
                        w_.fastReverse, w_.fastForward, w_.nextEditPoint, w_.inButton,
                        w_.outButton, w_.loop};
    for (QWidget* w : shown)
        if (w) w->setVisible(show);
    QWidget* enabled[] = {engine_.trimBar.data(), w_.stepForward, w_.previousEditPoint, w_.stepReverse};
    for (QWidget* w : enabled)
        if (w) w->setEnabled(show);
}

void EditRoomPlayer::showTrimButtons(bool in, bool out)
{
    w_.inButton->setVisible(in);
    w_.outButton->setVisible(out);
}

}  // namespace qb::document
