// Full screen, the view size and the floating panels.
#include "app/document/ZQSController.h"

#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/document/FullScreenKeys.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZVQSWindow.h"
#include "app/timeline/SourceTemporalControl.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "ui_ZQSProjectDocument.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>

using qb::document::OverlayFade;

namespace {

// The layout among `root` and its nested layouts that holds `widget` directly.
QLayout* layoutHolding(QLayout* root, QWidget* widget)
{
    // Reached for a parent without a layout, and also in the recursion: itemAt(i)->layout() is
    // null for an item that holds a widget or a spacer, so those branches end here.
    if (!root) return nullptr;
    // indexOf() looks only at the layout's own items, which is why nested layouts are searched one
    // by one below. The result is the layout whose index and stretch apply to the widget, not an
    // outer one.
    if (root->indexOf(widget) >= 0) return root;
    for (int i = 0; i < root->count(); ++i)
        if (QLayout* found = layoutHolding(root->itemAt(i)->layout(), widget)) return found;
    return nullptr;
}

}  // namespace

// Where a widget sat before full screen took it: its parent, its slot in the splitter or layout
// holding it, its frame and whether it showed.
struct ZQSController::WidgetPlace {
    // Guarded pointers: the widget, its parent or its layout may be destroyed while the widget is
    // away, and restore() then finds null instead of a dangling address.
    QPointer<QWidget> widget;
    QPointer<QWidget> parent;
    QPointer<QSplitter> splitter;
    QList<int> sizes;
    QPointer<QLayout> layout;
    // Position in the splitter or layout; it stays -1 when neither holds the widget, and restore()
    // then goes by parent and frame. The stretch is filled for box layouts only, the row and
    // column values for grids only.
    int index = -1;
    int stretch = 0;
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    QRect frame;
    bool visible = true;

    // Has to be called before the widget is moved, because everything is read from its current
    // parent. It only records; the caller does the move.
    static std::shared_ptr<WidgetPlace> of(QWidget* widget)
    {
        auto place = std::make_shared<WidgetPlace>();
        place->widget = widget;
        place->parent = widget->parentWidget();
        place->frame = widget->geometry();
        // Asked relative to the parent, so a widget on a page that is itself hidden still counts
        // as visible unless it was hidden on its own.
        place->visible = widget->isVisibleTo(widget->parentWidget());
        // Tested before the layouts, because a splitter manages its children itself and they are
        // in no QLayout. The sizes of all its panes are kept, since taking one out makes the
        // others grow.
        if (auto* split = qobject_cast<QSplitter*>(place->parent.data())) {
            place->splitter = split;
            place->index = split->indexOf(widget);
            place->sizes = split->sizes();
        } else if (QLayout* layout = place->parent ? layoutHolding(place->parent->layout(), widget) : nullptr) {
            place->layout = layout;
            place->index = layout->indexOf(widget);
            if (auto* box = qobject_cast<QBoxLayout*>(layout)) place->stretch = box->stretch(place->index);
            if (auto* grid = qobject_cast<QGridLayout*>(layout))
                grid->getItemPosition(place->index, &place->row, &place->column, &place->rowSpan, &place->columnSpan);
        }
        return place;
    }

    // Inserting into a splitter or layout also makes the widget a child of the old parent again.
    // The record stays filled afterwards, so a caller that may come back here has to reset it.
    void restore()
    {
        if (!widget) return;
        if (splitter) {
            // The saved index is capped at the present count: a widget saved at 2 goes in at 1
            // when only one pane is left, which is the end. The sizes follow the insertion, when
            // the list has an entry for this pane again.
            splitter->insertWidget(std::min(index, splitter->count()), widget);
            splitter->setSizes(sizes);
        } else if (auto* box = qobject_cast<QBoxLayout*>(layout.data())) {
            box->insertWidget(std::min(index, box->count()), widget, stretch);
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout.data())) {
            grid->addWidget(widget, row, column, rowSpan, columnSpan);
        } else {
            // setParent() hides the widget and drops its window flags, so a widget that had become
            // a window is a plain child again. The frame is relative to that parent and is set
            // after it, and visibility is applied last for all branches.
            widget->setParent(parent);
            widget->setGeometry(frame);
        }
        widget->setVisible(visible);
        // Lays out at once instead of on a later event, so code that runs right after sees the
        // final geometry.
        if (layout) layout->activate();
    }
};

// ---- View size

void ZQSController::changeViewSize(QObject* sender)
{
    // The button carries the state: its tag selects the step, and the step's title and tag are
    // written back for the next press. Page 1 sizes the edit room's view and page 0 the movie
    // view; without an item on that page nothing changes, not even the label.
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) return;
    const qb::document::ViewSizeStep step = qb::document::viewSizeStep(qb::panels::buttonTag(button));
    if (_activePage == 1 && _currentEditItem) {
        QWidget* view = ui_->_mediaPlayerView;
        button->setText(step.title);
        qb::panels::setButtonTag(button, step.tag);
        if (step.actualSize) {
            const unsigned width = _currentEditItem->_frameWidth(), height = _currentEditItem->_frameHeight();
            // Both sides are checked while still unsigned, so the conversion to int cannot
            // overflow. A 1920 by 1080 frame fixes the view at that size; a width of 0 or 70000
            // leaves the view's size alone.
            if (width > 0 && height > 0 && width < 65536 && height < 65536) view->setFixedSize(int(width), int(height));
        } else {
            // Fitting: the view takes what its place offers again.
            view->setMinimumSize(0, 180);
            // setFixedSize() pinned the minimum as well as the maximum, so both have to be lifted
            // before the layout can resize the view. QWIDGETSIZE_MAX is Qt's value for no maximum.
            view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        if (_visualizer) _visualizer->updateContext();
        if (_mediaPlayer) _mediaPlayer->refreshVideo();
        view->update();
    } else if (_activePage == 0 && _currentSourceItem) {
        button->setText(step.title);
        qb::panels::setButtonTag(button, step.tag);
        qb::QBMovieView* view = ui_->_movieView;
        if (step.actualSize) {
            const qb::ZQSImportItem* clip = _currentSourceItem->sourceItem();
            if (clip && clip->width() > 0 && clip->height() > 0 && clip->width() < 65536 && clip->height() < 65536)
                view->setFixedSize(clip->width(), clip->height());
        } else {
            view->setMinimumSize(0, 0);
            view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
    }
}

// ---- Full screen

void ZQSController::setUpFullScreenActions()
{
    // Meant to run once for a document: a second call would create another action and connect each
    // button again, and one press would then switch full screen twice.
    auto& ui = *ui_;
    _fullScreenMenuItem = new QAction(QStringLiteral("Enter Full Screen"), window_.get());
    _fullScreenMenuItem->setObjectName(QStringLiteral("fullScreenMode"));
    _fullScreenMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Adding the action to the window makes its shortcut work there without a menu. The shortcut
    // acts only in the active window, so the full-screen windows are given the same action when
    // they open.
    window_->addAction(_fullScreenMenuItem);
    connect(_fullScreenMenuItem, &QAction::triggered, this, [this] { fullScreenMode(_fullScreenMenuItem); });
    connect(ui._fullScreenButton, &QPushButton::clicked, this, [this] { fullScreenMode(ui_->_fullScreenButton); });
    connect(ui._timelineFullScreenButton, &QPushButton::clicked, this, [this] { fullScreenMode(ui_->_timelineFullScreenButton); });
    connect(ui._previousFrame, &QPushButton::clicked, this, [this] { revPressed(ui_->_previousFrame); });
    connect(ui._nextFrame, &QPushButton::clicked, this, [this] { fwdPressed(ui_->_nextFrame); });
    // Both size buttons start from the same tag, which changeViewSize() reads on the first press.
    for (QPushButton* size : {ui._viewSizeButton, ui._nleViewSizeButton}) {
        qb::panels::setButtonTag(size, qb::document::kActualSizeTag);
        connect(size, &QPushButton::clicked, this, [this, size] { changeViewSize(size); });
    }
    setUpViewerEvents();
}

void ZQSController::setFullScreenShortcuts(bool on)
{
    // Without the action only the button's shortcut is cleared.
    if (_fullScreenMenuItem) {
        _fullScreenMenuItem->setText(on ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen"));
        _fullScreenMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    }
    // No Escape on the button: the full-screen view is a window of its own, which hands Escape on
    // itself; a shortcut of the main window's button as well would switch twice.
    ui_->_fullScreenButton->setShortcut(QKeySequence());
}

// A toggle that ignores its sender. The page is remembered on entry and decides how to leave:
// entered on page 1, it goes back through the edit room's path even if _activePage has become 0
// meanwhile. Any page other than 1 uses the movie view.
void ZQSController::fullScreenMode(QObject*)
{
    if (!_isFullScreen) {
        _isFullScreen = true;
        fullScreenPage_ = _activePage;
        if (_activePage == 1)
            enterEditRoomFullScreen();
        else
            enterMovieFullScreen();
    } else {
        _isFullScreen = false;
        if (fullScreenPage_ == 1)
            leaveEditRoomFullScreen();
        else
            leaveMovieFullScreen();
        fullScreenPage_ = -1;
    }
    setFullScreenShortcuts(_isFullScreen);
}

void ZQSController::exitFullScreen()
{
    // Needed because fullScreenMode() toggles: without this check, a call made outside full screen
    // would enter it. _fullscreenWindow is set only by the edit room's full screen, hence the test
    // below.
    if (!_isFullScreen) return;
    if (_fullscreenWindow) _fullscreenWindow->hide();
    fullScreenMode(this);
}

void ZQSController::enterMovieFullScreen()
{
    qb::QBMovieView* view = ui_->_movieView;
    // Taken while the view is still in its layout; after setParent(nullptr) its old slot could no
    // longer be read.
    saveMovieRect_ = WidgetPlace::of(view);
    view->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // Places the new window on the project window's screen first, so that it goes full screen
    // there and not on another display.
    if (QScreen* screen = window_->screen()) view->setGeometry(screen->geometry());
    view->addAction(_fullScreenMenuItem);
    view->showFullScreen();
    view->activateWindow();
    view->setFocus();
}

void ZQSController::leaveMovieFullScreen()
{
    qb::QBMovieView* view = ui_->_movieView;
    view->removeAction(_fullScreenMenuItem);
    // Ends the full-screen window state while the view is still a window; restore() then makes it
    // a child again. The reset after that keeps ~FullScreenRelease from restoring it a second
    // time.
    view->showNormal();
    if (saveMovieRect_) saveMovieRect_->restore();
    saveMovieRect_.reset();
    window_->activateWindow();
}

// Lends four widgets of the page to three windows: the picture to the full-screen window, the edit
// bin to one overlay, the transport and timeline to another. leaveEditRoomFullScreen() gives them
// back. Their old places must be recorded one at a time, each just before its own move.
void ZQSController::enterEditRoomFullScreen()
{
    auto& ui = *ui_;
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const QRect frame = screen ? screen->geometry() : window_->geometry();
    // The overlays' sizes as the window shows them, before taking one out re-lays the others.
    const QSize binSize = ui._qbMovScrollView->size(), transport = ui._nleGradientWindow->size(),
                timeline = ui._qtScrollView->size();

    // It has no parent and lives through the shared pointer alone. The overlays are its children
    // and go with it, so the borrowed widgets have to be out of all three before it is released.
    auto fullscreen = std::make_shared<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    fullscreen->setObjectName(QStringLiteral("_fullscreenWindow"));
    fullscreen->setWindowTitle(window_->windowTitle());
    fullscreen->setAutoFillBackground(true);
    QPalette background = fullscreen->palette();
    background.setColor(QPalette::Window, QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f));
    fullscreen->setPalette(background);
    fullscreen->setGeometry(frame);
    fullscreen->setMouseTracking(true);
    fullscreen->addAction(_fullScreenMenuItem);
    auto* fill = new QVBoxLayout(fullscreen.get());
    fill->setContentsMargins(0, 0, 0, 0);
    // Each place is taken just before its widget moves, and given back in the reverse order, so
    // that two widgets of one layout find their slots again.
    _saveMediaRect = WidgetPlace::of(ui._mediaPlayerView);
    fill->addWidget(ui._mediaPlayerView);
    ui._mediaPlayerView->show();

    // The overlays are windows of their own: a widget over the picture would be drawn under its
    // native window.
    const auto overlay = [&](const char* name) {
        // As a Qt::Tool window with a parent, the overlay stays above the full-screen window and
        // is deleted with it.
        auto* w = new QWidget(fullscreen.get(), Qt::Tool | Qt::FramelessWindowHint);
        w->setObjectName(QLatin1String(name));
        auto* stack = new QVBoxLayout(w);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        // The frame the overlay is given holds; its controls fit it as they fitted the window.
        stack->setSizeConstraint(QLayout::SetNoConstraint);
        return std::pair{w, stack};
    };
    auto [bin, binStack] = overlay("_editBinOverlay");
    _saveScrollRect = WidgetPlace::of(ui._qbMovScrollView);
    binStack->addWidget(ui._qbMovScrollView);
    ui._qbMovScrollView->show();

    // The transport and the timeline float over the bottom of the picture.
    auto [hud, hudStack] = overlay("_hudTimeline");
    saveTransportRect_ = WidgetPlace::of(ui._nleGradientWindow);
    hudStack->addWidget(ui._nleGradientWindow);
    // Recorded after the transport has left. If the two sat at 2 and 3 in one box, the transport
    // is saved as 2 and the timeline now also as 2. On return the timeline goes in at 2 first,
    // then the transport at 2 pushes it back to 3.
    _saveTimelineRect = WidgetPlace::of(ui._qtScrollView);
    hudStack->addWidget(ui._qtScrollView, 1);
    ui._nleGradientWindow->show();
    ui._qtScrollView->show();

    // The lower overlay holds both widgets stacked, so it needs the larger width and the sum of
    // the heights: a transport of 1200 by 60 over a timeline of 1180 by 200 asks for 1200 by 260.
    const qb::document::OverlayFrames frames = qb::document::overlayFrames(
        frame, binSize,
        QSize(std::max(transport.width(), timeline.width()), transport.height() + timeline.height()));
    bin->setGeometry(frames.bin);
    hud->setGeometry(frames.timeline);
    _hudTimeline = hud;
    binOverlay_ = bin;
    _fullscreenWindow = fullscreen;

    // Panels left from an earlier use move to the new window. The window flags are passed along
    // because setParent() without them would turn each panel into an embedded child.
    for (const auto& panel : _hudPanels)
        if (panel) panel->setParent(fullscreen.get(), panel->windowFlags());
    if (!leaveFullScreenAction_) {
        // Owned by the project window, so that it outlives the full-screen window it leaves.
        leaveFullScreenAction_ = new QAction(tr("Leave Full Screen"), window_.get());
        leaveFullScreenAction_->setShortcut(QKeySequence(Qt::Key_Escape));
        // This context answers only in the active window, and the overlays and panels are windows
        // of their own, so the action is added to each of them below.
        leaveFullScreenAction_->setShortcutContext(Qt::WindowShortcut);
        connect(leaveFullScreenAction_, &QAction::triggered, this, [this] { leaveFullScreenWithEscape(); });
    }
    for (QWidget* w : {static_cast<QWidget*>(fullscreen.get()), hud, bin}) w->addAction(leaveFullScreenAction_);
    for (const auto& panel : _hudPanels)
        if (panel) panel->addAction(leaveFullScreenAction_);

    // Set before show(), so the window opens full screen instead of appearing at its plain
    // geometry first.
    fullscreen->setWindowState(Qt::WindowFullScreen);
    fullscreen->show();
    fullscreen->raise();
    fullscreen->activateWindow();
    bin->show();
    hud->show();
    ui._mediaPlayerView->setFocus();

    if (!overlayFade_) overlayFade_ = std::make_shared<OverlayFade>();
    // The timer and its connection are made once and reused by later entries; leaving only stops
    // the timer.
    if (!_fadeOutTimer) {
        _fadeOutTimer = new QTimer(this);
        connect(_fadeOutTimer, &QTimer::timeout, this, [this] {
            // When the rest is over the overlays are hidden and the timer waits a full rest again.
            // Otherwise it is restarted with just the time overlayFade_ still reports, so a push
            // during the wait puts off the hiding without a restart of the timer at each push.
            if (overlayFade_->due()) {
                hideOverlays();
                _fadeOutTimer->start(int(OverlayFade::kRestMs));
            } else {
                _fadeOutTimer->start(int(overlayFade_->remainingMs()));
            }
        });
    }
    overlayFade_->push();
    _fadeOutTimer->start(int(OverlayFade::kRestMs));
    overlaysHidden_ = false;

    const std::vector<std::size_t> selected = selectedBinRows(ui._qbMovClipTable);
    // Thumbnails and table rows share their index. With row 2 alone selected among four, thumbnail
    // 2 is marked and the other three are not; leaving full screen marks them all again.
    for (std::size_t row = 0; row < _qbMovThumbnails.size(); ++row)
        if (_qbMovThumbnails[row])
            _qbMovThumbnails[row]->setSelected(std::find(selected.begin(), selected.end(), row) != selected.end());
    if (_visualizer) _visualizer->updateContext();
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
    ui._mediaPlayerView->update();
}

// The order matters: the timer stops, the panel contents and borrowed widgets go home, the
// floating panels change parent, and only then is the full-screen window released. Anything still
// inside it would be deleted with it.
void ZQSController::leaveEditRoomFullScreen()
{
    auto& ui = *ui_;
    // The whole-screen picture goes; the view's own picture comes back when it was taken away.
    monitorOutputs_->endWholeScreenPicture();
    // Stopped before anything moves, so that hideOverlays() cannot run in the middle of the
    // return.
    if (_fadeOutTimer) _fadeOutTimer->stop();
    restoreCursor();
    if (_hudTimeline) _hudTimeline->hide();
    if (binOverlay_) binOverlay_->hide();
    // The section boxes leave the floating panels first; the loop after this moves only the
    // emptied panels.
    returnFloatingPanelContents();
    for (const auto& panel : _hudPanels)
        if (panel) {
            if (leaveFullScreenAction_) panel->removeAction(leaveFullScreenAction_);
            // Kept for the next full screen: as children of the project window they survive the
            // release of _fullscreenWindow below.
            panel->setParent(window_.get(), panel->windowFlags());
        }

    // Shown whatever the overlays' fade or the transport left them as: they were all shown on the
    // edit page that full screen was entered from.
    for (auto* place : {&_saveTimelineRect, &saveTransportRect_, &_saveScrollRect, &_saveMediaRect})
        if (*place) {
            (*place)->visible = true;
            (*place)->restore();
            // An empty place means there is nothing to put back, which is what ~FullScreenRelease
            // tests.
            place->reset();
        }
    // Both point to children of the full-screen window, so they are cleared before it is released.
    _hudTimeline = nullptr;
    binOverlay_ = nullptr;
    _fullscreenWindow.reset();
    overlaysHidden_ = false;

    for (const auto& cell : _qbMovThumbnails)
        if (cell) cell->setSelected(true);
    // Drawn again, as a changed setting is, but leaving full screen changes nothing of the project.
    if (_activePage == 1 && _currentEditItem && _mediaPlayer) {
        if (_nleSourceTemporalControlOut) {
            _nleSourceTemporalControlOut->sync();
            _nleSourceTemporalControlOut->update();
        }
        if (UIControl) UIControl->visualizeWithBackPlateRefresh();
    }
    showExportButtonIfAppropriate();
    // The views came back from another window: their place in the Tab order went with them.
    orderEditRoomTabs();
    if (_visualizer) _visualizer->updateContext();
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
    ui._mediaPlayerView->update();
    window_->activateWindow();
}

// Covers a document that goes away while still in full screen: places not yet given back are
// restored in the same order as on a normal exit, here with the visibility they were saved with.
// The owner's form and saved places are used, so they must still exist when this runs.
ZQSController::FullScreenRelease::~FullScreenRelease()
{
    // Only widgets move here: the engine is gone by now.
    ZQSController& d = *owner;
    d.ui_->_movieView->setDelegate(nullptr);
    if (d.saveMovieRect_) d.saveMovieRect_->restore();
    d.returnFloatingPanelContents();
    for (auto* place : {&d._saveTimelineRect, &d.saveTransportRect_, &d._saveScrollRect, &d._saveMediaRect})
        if (*place) (*place)->restore();
    d.restoreCursor();
}

// ---- Floating panels

qb::panels::expandablePanel* ZQSController::floatingPanelSource(int sourcePanel) const
{
    // Gives null for an index out of range and for a slot without a panel. Until
    // makeFloatingPanels() has run the list is empty, so each index gives null.
    if (sourcePanel < 0 || std::size_t(sourcePanel) >= hudSources_.size()) return nullptr;
    return hudSources_[std::size_t(sourcePanel)].get();
}

void ZQSController::makeFloatingPanels()
{
    // Built once, on first use. The sources are looked up only then, so _panelsAV and _lookPanel
    // have to be filled before the first call.
    if (!_hudPanels.empty()) return;
    // The panels the actions name, by their forms; a slot no panel fills stays empty.
    const std::pair<int, const char*> forms[] = {{0, "studio3DExpandable"},
                                                 {1, "StudioVideoExpandable"},
                                                 {2, "StudioFramingExpandable"},
                                                 {5, "StudioPrimariesExpandable"}};
    // Three lists in step, indexed by slot: the floating window, the section it copies, and the
    // home of the box it borrowed. Slots 0, 1, 2, 5 and 6 can be filled; 3, 4 and 7 stay null.
    _hudPanels.resize(8);
    hudSources_.resize(8);
    hudContentPlaces_.resize(8);
    for (const auto& [slot, form] : forms)
        for (const auto& panel : _panelsAV)
            if (panel && panel->nibName() == QLatin1String(form)) hudSources_[std::size_t(slot)] = panel;
    // A shared pointer built on an empty owner: it points to the look panel without owning it, so
    // the panel is never deleted through this list and has to outlive its use here.
    if (_lookPanel)
        hudSources_[6] = std::shared_ptr<qb::panels::expandablePanel>(std::shared_ptr<void>(), _lookPanel.get());
    for (std::size_t slot = 0; slot < hudSources_.size(); ++slot) {
        const auto& source = hudSources_[slot];
        if (!source) continue;
        auto* floating = new qb::ZVQSSettingPanel(_fullscreenWindow ? _fullscreenWindow.get() : window_.get());
        floating->setWindowFlag(Qt::WindowStaysOnTopHint);
        floating->setObjectName(QStringLiteral("_hudPanel%1").arg(slot));
        floating->setWindowTitle(source->sectionEnableButton() ? source->sectionEnableButton()->text() : QString());
        floating->setSourcePanel(int(slot));
        if (_fullscreenWindow && leaveFullScreenAction_) floating->addAction(leaveFullScreenAction_);
        // Left empty on purpose: showHidePanel() puts the section's box into this layout when the
        // panel is first shown.
        new QVBoxLayout(floating);
        _hudPanels[slot] = floating;
    }
}

void ZQSController::returnFloatingPanelContents()
{
    // Each floating window is hidden, but only slots with a recorded place have a box to return.
    // Resetting the place lets showHidePanel() borrow the box again in the next full screen. With
    // no panels made, the loop does nothing.
    for (std::size_t slot = 0; slot < _hudPanels.size(); ++slot) {
        if (_hudPanels[slot]) _hudPanels[slot]->hide();
        if (slot < hudContentPlaces_.size() && hudContentPlaces_[slot]) {
            hudContentPlaces_[slot]->restore();
            hudContentPlaces_[slot].reset();
            // Back in its section, shown as the section is open or closed now.
            if (const auto& source = hudSources_[slot]; source && source->panel()) source->panel()->setVisible(source->expanded());
        }
    }
}

void ZQSController::showHidePanel(int index)
{
    // Comes before the range check, because the list is empty until the panels are made. After the
    // check, an index such as 3, whose slot is empty, is simply ignored.
    makeFloatingPanels();
    if (index < 0 || std::size_t(index) >= _hudPanels.size() || !_hudPanels[std::size_t(index)]) return;
    const auto slot = std::size_t(index);
    qb::ZVQSSettingPanel* floating = _hudPanels[slot];
    // Not null here: a floating window is made only for a slot that has a source.
    qb::panels::expandablePanel* source = hudSources_[slot].get();
    if (floating->isVisible()) {
        floating->hide();
    } else {
        // The panel's box moves into the floating copy until full screen ends.
        if (!hudContentPlaces_[slot] && source->panel()) {
            // Recorded before addWidget() takes the box out of its section. Hiding the panel
            // leaves the box inside, so showing it again skips this step and keeps the first
            // record, the true home.
            hudContentPlaces_[slot] = WidgetPlace::of(source->panel());
            floating->layout()->addWidget(source->panel());
            source->panel()->show();
        }
        floating->adjustSize();
        floating->show();
        floating->raise();
    }
    // Read after the hide or show above, so the section's open state follows what the floating
    // panel now is. returnFloatingPanelContents() later uses that state to show or hide the box in
    // its section.
    source->setExpanded(floating->isVisible());
    showHideChange();
}

// This and the commands below differ only in the name looked up. The result is dereferenced
// directly, so floatingPanelIndex() has to know each name used here; renaming one means changing
// both places.
void ZQSController::showHide3D(QObject*) { showHidePanel(*qb::document::floatingPanelIndex("showHide3D")); }
void ZQSController::showHideImageControls(QObject*)
{
    showHidePanel(*qb::document::floatingPanelIndex("showHideImageControls"));
}
void ZQSController::showHideTools(QObject*) { showHidePanel(*qb::document::floatingPanelIndex("showHideTools")); }
void ZQSController::showHideFramingControls(QObject*)
{
    showHidePanel(*qb::document::floatingPanelIndex("showHideFramingControls"));
}
void ZQSController::showHideWorkspaceControls(QObject*)
{
    showHidePanel(*qb::document::floatingPanelIndex("showHideWorkspaceControls"));
}
void ZQSController::showHidePrimaryControls(QObject*)
{
    showHidePanel(*qb::document::floatingPanelIndex("showHidePrimaryControls"));
}
void ZQSController::showHideLookControls(QObject*)
{
    showHidePanel(*qb::document::floatingPanelIndex("showHideLookControls"));
}
void ZQSController::showHideDebayerControls(QObject*)
{
    showHidePanel(*qb::document::floatingPanelIndex("showHideDebayerControls"));
}
