// The edit room's transport: play, speeds, steps, edit points and split, the edit menu, loop, and
// one project playing at a time; the import page's preview shares play, stop, rate and steps.
#include "app/document/ZQSController.h"

#include "app/document/edit/EditRoomTransport.h"
#include "app/document/edit/FullScreenController.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/QBMovieView.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "platform/notify/NotificationCenter.h"

#include "ui_ZQSProjectDocument.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QFontMetrics>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

namespace {

// Posted with the starting controller as its object, which is how stopBGMediaPlayerProc knows its
// own window's start and leaves it playing.
constexpr const char* kStopBackgroundPlay = "com.zorvi.stopBackgroundPlay";
constexpr int kImportPage = 0;
// The timeline's edit-point directions.
constexpr int kPreviousEditPoint = 1;
constexpr int kNextEditPoint = 0;

// A null sender, or one without the property, yields 0, the same number the Play item carries. An
// action routed through nleMenuEditSelected therefore needs its tag set.
int tagOf(const QObject* sender) { return sender ? sender->property("tag").toInt() : 0; }

}  // namespace

// Wires the buttons and builds the menu actions, so it has to run once, after ui_ and window_
// exist. A second call would connect the clicks again, and one click on the loop button would then
// flip the loop twice and change nothing.
void ZQSController::connectTransport()
{
    Ui::ZQSProjectDocument& ui = *ui_;
    // Both play buttons carry the playing state in their checked state.
    ui._nlePlayPauseButton->setCheckable(true);
    ui._playPause->setCheckable(true);
    // Qt flips a checkable button before it emits clicked, so the button already shows the wanted
    // state when the handler runs. Passing the button as sender tells playPausePressed not to flip
    // it again.
    connect(ui._nlePlayPauseButton, &QPushButton::clicked, this, [this] { playPausePressed(ui_->_nlePlayPauseButton); });
    connect(ui._playPause, &QPushButton::clicked, this, [this] { playPausePressed(ui_->_playPause); });
    connect(ui._nleFastForwardButton, &QPushButton::clicked, this, [this] { nleFastForwardButtonHit(); });
    connect(ui._nleFastReverseButton, &QPushButton::clicked, this, [this] { nleFastReverseButtonHit(); });
    connect(ui._nleForwardSingleStepFrameButton, &QPushButton::clicked, this,
            [this] { nleForwardSingleStepFrameButtonHit(); });
    connect(ui._nleReverseSingleStepFrameButton, &QPushButton::clicked, this,
            [this] { nleReverseSingleStepFrameButtonHit(); });
    connect(ui._nlePreviousButton, &QPushButton::clicked, this, [this] { MoveToPreviousEditPointButtonHit(); });
    connect(ui._nleNextButton, &QPushButton::clicked, this, [this] { MoveToNextEditPointButtonHit(); });
    connect(ui._nleSplitEntryButton, &QPushButton::clicked, this, [this] { SplitEntryButtonHit(); });
    connect(ui._loopButton, &QPushButton::clicked, this, [this] { nleLoopPlayback(); });
    // A click on a transport button leaves the keys where they were (Space on the storyboard
    // still plays); Tab still reaches the buttons.
    for (QPushButton* button :
         {ui._nlePlayPauseButton, ui._playPause, ui._nleFastForwardButton, ui._nleFastReverseButton,
          ui._nleForwardSingleStepFrameButton, ui._nleReverseSingleStepFrameButton, ui._nlePreviousButton,
          ui._nleNextButton, ui._nleSplitEntryButton, ui._loopButton})
        button->setFocusPolicy(Qt::TabFocus);
    // The transport row fits a narrow window: each button may shrink to its own text (the play
    // button to its wider word) instead of the style's 80 points.
    for (QPushButton* button :
         {ui._nlePlayPauseButton, ui._nleFastForwardButton, ui._nleFastReverseButton,
          ui._nleForwardSingleStepFrameButton, ui._nleReverseSingleStepFrameButton, ui._nlePreviousButton,
          ui._nleNextButton, ui._nleSplitEntryButton, ui._inButton, ui._outButton, ui._loopButton,
          ui._timelineFullScreenButton, ui._timelineVolumeDown, ui._timelineVolumeUp}) {
        const QFontMetrics metrics(button->font());
        int text = metrics.horizontalAdvance(button->text());
        // The label changes between the two words while running, so the wider one is measured
        // whichever is showing now; otherwise the text could be cut off after the first press.
        if (button == ui._nlePlayPauseButton)
            text = std::max(metrics.horizontalAdvance(tr("Play")), metrics.horizontalAdvance(tr("Pause"))) +
                   button->iconSize().width() + 4;
        // A text 30 wide gives a minimum of 46. The play button with a 32 wide word and a 16 wide
        // icon gives 32 + 16 + 4 + 16 = 68.
        button->setMinimumWidth(text + 16);
    }

    struct Item {
        int tag;
        const char* command;
        const char* title;
    };
    // The tag, together with the active page, selects the command in nleMenuEditSelected, so these
    // numbers must agree with editMenuCommand. The command string becomes just the action's object
    // name: Split, too, is connected to nleMenuEditSelected.
    static const Item items[] = {
        {0, "nleMenuEditSelected", "Play"},          {1, "nleMenuEditSelected", "Stop"},
        {2, "nleMenuEditSelected", "Fast Reverse"},  {3, "nleMenuEditSelected", "Fast Forward"},
        {4, "nleMenuEditSelected", "Set In Point"},  {5, "nleMenuEditSelected", "Set Out Point"},
        {6, "nleMenuEditSelected", "Previous Frame"}, {7, "nleMenuEditSelected", "Next Frame"},
        {8, "nleSplitClick", "Split"},
    };
    for (const Item& item : items) {
        // The window is the Qt parent and deletes the action with itself.
        auto* action = new QAction(tr(item.title), window_.get());
        action->setObjectName(QLatin1String(item.command));
        action->setProperty("tag", item.tag);
        connect(action, &QAction::triggered, this, [this, action] { nleMenuEditSelected(action); });
        transportMenuItems_.push_back(action);
    }
    // Relies on Play being first in the table above: updatePlayPauseButtonState rewrites this
    // action's text, so putting another item first would rename the wrong one.
    _playPauseMenuItem = transportMenuItems_.front();
    // Loop carries no tag and has its own slot. Sent through nleMenuEditSelected it would read as
    // tag 0, which is Play's.
    auto* loop = new QAction(tr("Loop Playback"), window_.get());
    loop->setObjectName(QStringLiteral("nleLoopPlayback"));
    connect(loop, &QAction::triggered, this, [this] { nleLoopPlayback(); });
    transportMenuItems_.push_back(loop);
}

// ---- Play and pause

QBObjCMediaPlayerPlayList* ZQSController::transportPlayList() const
{
    // In states 1 and 2 the edited item is what plays; without one, and in the other states, it is
    // the storyboard. The pointer is borrowed and may be null, so callers test it.
    if ((monitorState == 1 || monitorState == 2) && _currentEditItem) return _currentEditItem.get();
    return _playList.get();
}

// The play button's checked state is the request: checked means play, unchecked means pause. The
// button of the active page is brought to the wanted state first, then read, then acted on.
void ZQSController::playPausePressed(QObject* sender)
{
    Ui::ZQSProjectDocument& ui = *ui_;
    QPushButton* button = _activePage == kImportPage ? ui._playPause : ui._nlePlayPauseButton;
    button->setCheckable(true);
    // A menu item, or the controller itself, has not toggled the button as a click would. With the
    // button unchecked, a menu press checks it here and play becomes true.
    if (sender != button) button->setChecked(!button->isChecked());
    const bool play = button->isChecked();

    if (_activePage != kImportPage)
        playPauseEditRoom(play, sender);
    else
        importPanel_->playPausePreview(play);
    // Repeated here because playPauseEditRoom changes no label when there is no player, and the
    // preview path has to update the shared menu item as well.
    updatePlayPauseButtonState(play);
}

void ZQSController::playPauseEditRoom(bool play, QObject* sender)
{
    if (play) {
        _scrubbingTimeline = false;
        // At the end nothing would play: start again from the top, from a stopped player.
        if (QBObjCMediaPlayerPlayList* list = transportPlayList(); list && _mediaPlayer) {
            unsigned frame = 0, total = 0;
            // The getters return 0 on success. With 100 frames the last index is 99, and 99 + 1 >=
            // 100 restarts from 0, while index 98 plays on. An empty list has total 0 and is left
            // alone.
            if (list->getFrameIndexPlayHeadLocation(&frame) == 0 && list->getTotalNumPlayableFrames(&total) == 0 &&
                total > 0 && frame + 1 >= total) {
                setPlayerSpeedZeroAndPlayButtonPaused();
                list->setFrameIndexPlayHeadLocation(0, true);
            }
        }
        if (_mediaPlayer) {
            // A start made by the controller itself does not post the stop notice; a press from a
            // button or the menu does, before the speed is set.
            if (sender == this)
                setMediaSpeed(1);
            else
                setMediaSpeedAndNotify(1);
            // The floating bin goes while the picture plays; the edit page's own bin stays whole.
            if (_isFullScreen) fullScreen_->showEditBinOverlay(false);
        }
    } else {
        // Cleared even without a player, so the next speed step does not count on from an old
        // speed.
        _playbackSpeed = 0;
        if (_mediaPlayer) setPlayerSpeedZeroAndPlayButtonPaused();
        // On the storyboard, pausing moves the selection to the entry where the play head came to
        // rest.
        if (monitorState == 3 && UIControl) UIControl->selectPlayListEntryUnderPlayHead();
    }
}

// ---- Speeds

void ZQSController::setMediaSpeed(int speed)
{
    // The one place the speed setters share: player, remembered speed and button change together.
    // Any speed other than 0, whatever its sign, shows Pause.
    if (_mediaPlayer) _mediaPlayer->setPlaySpeed(speed);
    _playbackSpeed = speed;
    updatePlayPauseButtonState(speed != 0);
    if (speed == 0) setPlayerSpeedZeroAndPlayButtonPaused();
}

// Speed 0 is not announced, since stopping here gives other windows no reason to pause.
void ZQSController::setMediaSpeedAndNotify(int speed)
{
    // Delivered at once: every other window that plays has paused before this one starts.
    if (speed != 0) qb::platform::NotificationCenter::defaultCenter().post(kStopBackgroundPlay, this);
    setMediaSpeed(speed);
}

void ZQSController::incrementMediaPlayerSpeed()
{
    // The player's own speed is taken as the starting point, since it may differ from the
    // remembered one. Without a player the remembered value is stepped instead.
    if (_mediaPlayer) _mediaPlayer->getPlaySpeed(&_playbackSpeed);
    const int speed = qb::document::nextPlaySpeed(_playbackSpeed, true);
    setMediaSpeedAndNotify(speed);
    updatePlayPauseButtonState(speed != 0);
}

void ZQSController::decrementMediaPlayerSpeed()
{
    if (_mediaPlayer) _mediaPlayer->getPlaySpeed(&_playbackSpeed);
    const int speed = qb::document::nextPlaySpeed(_playbackSpeed, false);
    setMediaSpeedAndNotify(speed);
    updatePlayPauseButtonState(speed != 0);
}

void ZQSController::nleFastForwardButtonHit(QObject*) { incrementMediaPlayerSpeed(); }
void ZQSController::nleFastReverseButtonHit(QObject*) { decrementMediaPlayerSpeed(); }

void ZQSController::showPlayButton(QPushButton* button, bool playing)
{
    // A missing image keeps the icon the button had; text and tooltip still change.
    if (const std::unique_ptr<QIcon>& image = playing ? _pauseImage : _playImage) button->setIcon(*image);
    button->setText(playing ? tr("Pause") : tr("Play"));
    button->setToolTip(playing ? tr("Pause (Space)") : tr("Play (Space)"));
}

// The label names what the next press does, so a playing picture shows Pause. The menu item is
// shared, but just the active page's button is touched.
void ZQSController::updatePlayPauseButtonState(bool playing)
{
    if (_playPauseMenuItem) _playPauseMenuItem->setText(playing ? tr("Pause") : tr("Play"));
    QPushButton* button = _activePage == kImportPage ? ui_->_playPause : ui_->_nlePlayPauseButton;
    showPlayButton(button, playing);
    // The next click toggles from what is shown, so the state follows the picture.
    button->setCheckable(true);
    // setChecked does not emit clicked, so this cannot lead back into playPausePressed.
    button->setChecked(playing);
}

void ZQSController::stopMediaPlayerProc()
{
    int speed = 0;
    // Read before the stop, because afterwards it would be 0 and the test below could not tell
    // whether anything had been playing.
    if (_mediaPlayer) _mediaPlayer->getPlaySpeed(&speed);
    _playbackSpeed = 0;
    setPlayerSpeedZeroAndPlayButtonPaused();
    if (speed != 0 && _mediaPlayer) _mediaPlayer->clearTitles();
}

// Another document started playing.
void ZQSController::stopBGMediaPlayerProc(const qb::platform::Notification& note)
{
    if (note.object == this || !_mediaPlayer) return;
    int speed = 0;
    // A failed read or a player already at rest leaves this window as it is; going on would reach
    // the toggle below for nothing.
    if (_mediaPlayer->getPlaySpeed(&speed) != 0 || speed == 0) return;
    if (_activePage != kImportPage) {
        // The toggle below must pause, whatever the button showed.
        ui_->_nlePlayPauseButton->setCheckable(true);
        // playPausePressed(this) flips the button because the sender is not the button: checked
        // becomes unchecked, play is false, and the pausing branch runs, which posts no notice of
        // its own.
        ui_->_nlePlayPauseButton->setChecked(true);
        playPausePressed(this);
    } else {
        // The import page's button is the preview's: the player is stopped alone.
        setPlayerSpeedZeroAndPlayButtonPaused();
    }
    _mediaPlayer->clearTitles();
}

// ---- Single steps

namespace {

// Moves the play head by one step, or leaves it when either getter fails or steppedFrame returns
// no frame to go to.
void stepFrame(QBObjCMediaPlayerPlayList& list, bool forward, bool notifying)
{
    unsigned frame = 0, total = 0;
    if (list.getFrameIndexPlayHeadLocation(&frame) != 0 || list.getTotalNumPlayableFrames(&total) != 0) return;
    if (const std::optional<unsigned> next = qb::document::steppedFrame(frame, total, forward))
        list.setFrameIndexPlayHeadLocation(*next, notifying);
}

}  // namespace

void ZQSController::nleForwardSingleStepFrameButtonHit(QObject*) { singleStepFrame(true); }

void ZQSController::nleReverseSingleStepFrameButtonHit(QObject*) { singleStepFrame(false); }

void ZQSController::singleStepFrame(bool forward)
{
    if (_activePage == kImportPage)
        importPanel_->stepPreviewFrame(forward);
    else
        stepEditRoomFrame(forward);
}

// Playback stops first, so the player does not run on from the frame being stepped to. The
// picture, the selection and the source bar are refreshed after the move, so that they show the
// new frame.
void ZQSController::stepEditRoomFrame(bool forward)
{
    stopMediaPlayerProc();
    ui_->_nlePlayPauseButton->setChecked(false);
    // Unlike transportPlayList, this does not fall back to the storyboard: in state 1 or 2 without
    // an edited item no frame moves, though the views are still refreshed.
    if ((monitorState == 1 || monitorState == 2) && _currentEditItem)
        stepFrame(*_currentEditItem, forward, true);
    else if (monitorState == 3 && _playList)
        stepFrame(*_playList, forward, false);
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
    if (monitorState == 3 && UIControl) UIControl->selectPlayListEntryUnderPlayHead();
    if (UIControlView) UIControlView->update();
    if (_nleSourceTemporalControlOut) {
        _nleSourceTemporalControlOut->sync();
        _nleSourceTemporalControlOut->update();
    }
}

// ---- Edit points and split

void ZQSController::MoveToPreviousEditPointButtonHit(QObject*)
{
    // Tested before the stop, so without a timeline the press leaves playback running.
    if (!UIControl) return;
    stopMediaPlayerProc();
    UIControl->moveTo(kPreviousEditPoint);
}

void ZQSController::MoveToNextEditPointButtonHit(QObject*)
{
    if (!UIControl) return;
    stopMediaPlayerProc();
    UIControl->moveTo(kNextEditPoint);
}

void ZQSController::SplitEntryButtonHit(QObject*)
{
    if (!UIControl) return;
    stopMediaPlayerProc();
    handBackEditedItem();
    UIControl->splitSelectedEntry();
}

// Takes the same route as the other menu items, so the sender's tag decides what happens, not this
// method's name.
void ZQSController::nleSplitClick(QObject* sender) { nleMenuEditSelected(sender); }

// ---- The edit menu and loop

void ZQSController::nleMenuEditSelected(QObject* sender)
{
    using C = qb::document::EditMenuCommand;
    // The same tag can mean different commands by page: stop, slower and faster have one case for
    // the edit room's player and another for the import page's preview.
    switch (qb::document::editMenuCommand(tagOf(sender), _activePage)) {
    case C::PlayPause: playPausePressed(sender); break;
    case C::StopPlayer:
        _playbackSpeed = 0;
        if (_mediaPlayer) _mediaPlayer->setPlaySpeed(0);
        updatePlayPauseButtonState(false);
        break;
    // Stops the preview's movie view directly and sets its button by name, along with the shared
    // menu text, leaving the edit room's player alone.
    case C::StopPreview: {
        QPushButton* button = ui_->_playPause;
        button->setChecked(false);
        ui_->_movieView->setRate(0);
        if (_playPauseMenuItem) _playPauseMenuItem->setText(tr("Play"));
        showPlayButton(button, false);
        break;
    }
    case C::SlowerPlayer: decrementMediaPlayerSpeed(); break;
    case C::SlowerPreview: importPanel_->decrementPreviewPlayerSpeed(); break;
    case C::FasterPlayer: incrementMediaPlayerSpeed(); break;
    case C::FasterPreview: importPanel_->incrementPreviewPlayerSpeed(); break;
    case C::ImportInPoint: setInPointClick(); break;
    case C::ImportOutPoint: setOutPointClick(); break;
    // The handlers called with nullptr here ignore their sender, so none is needed.
    case C::StepBackward: nleReverseSingleStepFrameButtonHit(nullptr); break;
    case C::StepForward: nleForwardSingleStepFrameButtonHit(nullptr); break;
    case C::Split: SplitEntryButtonHit(nullptr); break;
    case C::InPoint:
    case C::OutPoint:
    case C::Nothing: break;
    }
}

void ZQSController::nleLoopPlayback(QObject*)
{
    // Flipped before the status update, so that the update runs with the new value.
    _loopPlayback = !_loopPlayback;
    updateLoopButtonStatus(true);
}
