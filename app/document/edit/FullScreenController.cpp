// Full screen, the view size and the floating panels.
#include "app/document/edit/FullScreenController.h"

#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/EditBin.h"
#include "app/document/edit/CorrectionPanels.h"
#include "app/document/edit/EditRoomKeys.h"
#include "app/document/edit/FullScreenHost.h"
#include "app/document/edit/MonitorPictures.h"
#include "app/document/import/ImportPreview.h"
#include "app/document/SharedAcrossThreads.h"
#include "app/document/edit/FullScreenKeys.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/ViewerDelegate.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZVQSWindow.h"
#include "app/timeline/SourceTemporalControl.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// The layout among `root` and its nested layouts that holds `widget` directly.
QLayout* layoutHolding(QLayout* root, QWidget* widget)
{
    if (!root) return nullptr;
    if (root->indexOf(widget) >= 0) return root;
    for (int i = 0; i < root->count(); ++i)
        if (QLayout* found = layoutHolding(root->itemAt(i)->layout(), widget)) return found;
    return nullptr;
}

}  // namespace

namespace qb::document {

// Where a widget sat before full screen took it: its parent, its slot in the splitter or layout
// holding it, its frame and whether it showed.
struct FullScreenController::WidgetPlace {
    QPointer<QWidget> widget;
    QPointer<QWidget> parent;
    QPointer<QSplitter> splitter;
    QList<int> sizes;
    QPointer<QLayout> layout;
    int index = -1;
    int stretch = 0;
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    QRect frame;
    bool visible = true;

    static std::shared_ptr<WidgetPlace> of(QWidget* widget)
    {
        auto place = std::make_shared<WidgetPlace>();
        place->widget = widget;
        place->parent = widget->parentWidget();
        place->frame = widget->geometry();
        place->visible = widget->isVisibleTo(widget->parentWidget());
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

    void restore()
    {
        if (!widget) return;
        if (splitter) {
            splitter->insertWidget(std::min(index, splitter->count()), widget);
            splitter->setSizes(sizes);
        } else if (auto* box = qobject_cast<QBoxLayout*>(layout.data())) {
            box->insertWidget(std::min(index, box->count()), widget, stretch);
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout.data())) {
            grid->addWidget(widget, row, column, rowSpan, columnSpan);
        } else {
            widget->setParent(parent);
            widget->setGeometry(frame);
        }
        widget->setVisible(visible);
        if (layout) layout->activate();
    }
};

// The viewers' delegate: their keys go to the document's key table, the rest stays here.
class FullScreenController::ViewerEvents : public qb::ViewerDelegate {
public:
    explicit ViewerEvents(FullScreenController* owner) : owner_(owner) {}
    void mouseSingleClick(QMouseEvent* event) override { owner_->mouseSingleClick(event); }
    void keyDown(QKeyEvent* event) override
    {
        owner_->fullScreenHost_.keyDown(event);
    }
    void mouseMoved(QMouseEvent* event) override { owner_->mouseMoved(event); }
    void scrollWheel(QWheelEvent* event) override { owner_->scrollWheel(event); }

private:
    FullScreenController* owner_;
};

FullScreenController::FullScreenController(Widgets widgets, Shared shared, ProjectPageHost& host,
                                           FullScreenHost& fullScreenHost, EditRoomKeys& keys, const EditBin& editBin,
                                           const ImportPreview& importPanel, const CorrectionPanels& panels,
                                           QObject* parent)
    : QObject(parent), w_(std::move(widgets)), s_(shared), host_(host), fullScreenHost_(fullScreenHost), keys_(keys),
      editBin_(editBin), panels_(panels),
      preview_(importPanel.preview())
{
    fullScreenMenuItem_ = new QAction(QStringLiteral("Enter Full Screen"), &s_.window);
    fullScreenMenuItem_->setObjectName(QStringLiteral("fullScreenMode"));
    fullScreenMenuItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    s_.window.addAction(fullScreenMenuItem_);
    connect(fullScreenMenuItem_, &QAction::triggered, this, [this] { fullScreenMode(); });
    connect(w_.fullScreenButton, &QPushButton::clicked, this, [this] { fullScreenMode(); });
    connect(w_.editRoomFullScreenButton, &QPushButton::clicked, this, [this] { fullScreenMode(); });
    for (QPushButton* size : {w_.viewSizeButton, w_.editRoomViewSizeButton}) {
        qb::panels::setButtonTag(size, kActualSizeTag);
        connect(size, &QPushButton::clicked, this, [this, size] { changeViewSize(size); });
    }
    viewerEvents_ = std::make_unique<ViewerEvents>(this);
    preview_->setDelegate(viewerEvents_.get());
}

FullScreenController::~FullScreenController()
{
    // Only widgets move here: the engine is gone by now.
    preview_->setDelegate(nullptr);
    if (saveMovieRect_) saveMovieRect_->restore();
    returnFloatingPanelContents();
    for (auto* place : {&saveTimelineRect_, &saveTransportRect_, &saveScrollRect_, &saveMediaRect_})
        if (*place) (*place)->restore();
    restoreCursor();
}

qb::ViewerDelegate* FullScreenController::viewerDelegate() const { return viewerEvents_.get(); }
QWidget* FullScreenController::hudTimeline() const { return hudTimeline_; }
QTimer* FullScreenController::fadeTimer() const { return fadeTimer_; }

// ---- View size

void FullScreenController::changeViewSize(QObject* sender)
{
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) return;
    const ViewSizeStep step = viewSizeStep(qb::panels::buttonTag(button));
    const auto& editItem = s_.currentEditItem;
    if (host_.activePage() == Page::EditRoom && editItem) {
        QWidget* view = w_.pictureArea;
        button->setText(step.title);
        qb::panels::setButtonTag(button, step.tag);
        if (step.actualSize) {
            const unsigned width = editItem->_frameWidth(), height = editItem->_frameHeight();
            if (width > 0 && height > 0 && width < 65536 && height < 65536) view->setFixedSize(int(width), int(height));
        } else {
            // Fitting: the view takes what its place offers again.
            view->setMinimumSize(0, 180);
            view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        if (s_.engine.visualizer) s_.engine.visualizer->updateContext();
        if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
        view->update();
    } else if (host_.activePage() == Page::ImportAndConversion && s_.currentJob) {
        button->setText(step.title);
        qb::panels::setButtonTag(button, step.tag);
        qb::QBMovieView* view = preview_;
        if (step.actualSize) {
            const qb::ZQSImportItem* clip = s_.currentJob->sourceItem();
            if (clip && clip->width() > 0 && clip->height() > 0 && clip->width() < 65536 && clip->height() < 65536)
                view->setFixedSize(clip->width(), clip->height());
        } else {
            view->setMinimumSize(0, 0);
            view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
    }
}

// ---- Full screen

void FullScreenController::setFullScreenShortcuts(bool on)
{
    if (fullScreenMenuItem_) {
        fullScreenMenuItem_->setText(on ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen"));
        fullScreenMenuItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    }
    // No Escape on the button: the full-screen view is a window of its own, which hands Escape on
    // itself; a shortcut of the main window's button as well would switch twice.
    w_.fullScreenButton->setShortcut(QKeySequence());
}

void FullScreenController::fullScreenMode()
{
    if (!isFullScreen_) {
        isFullScreen_ = true;
        fullScreenPage_ = host_.activePage();
        keysBefore_ = keys_.keyHolder();
        if (fullScreenPage_ == Page::EditRoom)
            enterEditRoomFullScreen();
        else
            enterMovieFullScreen();
        setFullScreenShortcuts(true);
    } else {
        leaveFullScreen();
    }
}

void FullScreenController::leaveFullScreen()
{
    isFullScreen_ = false;
    if (fullScreenPage_ == Page::EditRoom)
        leaveEditRoomFullScreen();
    else
        leaveMovieFullScreen();
    giveKeysBack();
    fullScreenPage_.reset();
    setFullScreenShortcuts(false);
}

void FullScreenController::exitFullScreen()
{
    if (!isFullScreen_) return;
    if (fullscreenWindow_) fullscreenWindow_->hide();
    fullScreenMode();
}

void FullScreenController::leaveFullScreenWithEscape()
{
    // Escape outside full screen has nothing to leave.
    if (!isFullScreen_) return;
    leaveFullScreen();
}

void FullScreenController::giveKeysBack()
{
    // Else the window gives them to its first control when it comes back, which Space would press.
    QWidget* keys = keysBefore_.data();
    keysBefore_ = nullptr;
    if (!keys || keys->window() != &s_.window || !keys->isVisible())
        keys = fullScreenPage_ == Page::EditRoom ? nullptr : preview_;
    keys_.giveKeysTo(keys);
}

void FullScreenController::enterMovieFullScreen()
{
    qb::QBMovieView* view = preview_;
    saveMovieRect_ = WidgetPlace::of(view);
    view->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    if (QScreen* screen = s_.window.screen()) view->setGeometry(screen->geometry());
    view->addAction(fullScreenMenuItem_);
    view->showFullScreen();
    view->activateWindow();
    view->setFocus();
}

void FullScreenController::leaveMovieFullScreen()
{
    qb::QBMovieView* view = preview_;
    view->removeAction(fullScreenMenuItem_);
    view->showNormal();
    if (saveMovieRect_) saveMovieRect_->restore();
    saveMovieRect_.reset();
    s_.window.activateWindow();
}

void FullScreenController::enterEditRoomFullScreen()
{
    QWidget& window = s_.window;
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect frame = screen ? screen->geometry() : window.geometry();
    // The overlays' sizes as the window shows them, before taking one out re-lays the others.
    const QSize binSize = w_.editBinArea->size(), transport = w_.transportBar->size(),
                timeline = w_.storyboardArea->size();

    auto fullscreen = std::make_shared<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    fullscreen->setObjectName(QStringLiteral("_fullscreenWindow"));
    fullscreen->setWindowTitle(window.windowTitle());
    fullscreen->setAutoFillBackground(true);
    QPalette background = fullscreen->palette();
    background.setColor(QPalette::Window, QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f));
    fullscreen->setPalette(background);
    fullscreen->setGeometry(frame);
    fullscreen->setMouseTracking(true);
    fullscreen->addAction(fullScreenMenuItem_);
    auto* fill = new QVBoxLayout(fullscreen.get());
    fill->setContentsMargins(0, 0, 0, 0);
    // Each place is taken just before its widget moves, and given back in the reverse order, so
    // that two widgets of one layout find their slots again.
    saveMediaRect_ = WidgetPlace::of(w_.pictureArea);
    fill->addWidget(w_.pictureArea);
    w_.pictureArea->show();

    // The overlays are windows of their own: a widget over the picture would be drawn under its
    // native window.
    const auto overlay = [&](const char* name) {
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
    saveScrollRect_ = WidgetPlace::of(w_.editBinArea);
    binStack->addWidget(w_.editBinArea);
    w_.editBinArea->show();

    // The transport and the timeline float over the bottom of the picture.
    auto [hud, hudStack] = overlay("_hudTimeline");
    saveTransportRect_ = WidgetPlace::of(w_.transportBar);
    hudStack->addWidget(w_.transportBar);
    saveTimelineRect_ = WidgetPlace::of(w_.storyboardArea);
    hudStack->addWidget(w_.storyboardArea, 1);
    w_.transportBar->show();
    w_.storyboardArea->show();

    const OverlayFrames frames = overlayFrames(
        frame, binSize,
        QSize(std::max(transport.width(), timeline.width()), transport.height() + timeline.height()));
    bin->setGeometry(frames.bin);
    hud->setGeometry(frames.timeline);
    hudTimeline_ = hud;
    binOverlay_ = bin;
    fullscreenWindow_ = fullscreen;

    for (const auto& panel : hudPanels_)
        if (panel) panel->setParent(fullscreen.get(), panel->windowFlags());
    if (!leaveFullScreenAction_) {
        // Owned by the project window, so that it outlives the full-screen window it leaves.
        leaveFullScreenAction_ = new QAction(tr("Leave Full Screen"), &window);
        leaveFullScreenAction_->setShortcut(QKeySequence(Qt::Key_Escape));
        leaveFullScreenAction_->setShortcutContext(Qt::WindowShortcut);
        connect(leaveFullScreenAction_, &QAction::triggered, this, [this] { leaveFullScreenWithEscape(); });
    }
    for (QWidget* w : {static_cast<QWidget*>(fullscreen.get()), hud, bin}) w->addAction(leaveFullScreenAction_);
    for (const auto& panel : hudPanels_)
        if (panel) panel->addAction(leaveFullScreenAction_);

    fullscreen->setWindowState(Qt::WindowFullScreen);
    fullscreen->show();
    fullscreen->raise();
    fullscreen->activateWindow();
    bin->show();
    hud->show();
    // The picture has the keys, so that Space and the room's other keys work at once.
    keys_.giveKeysTo(nullptr);

    if (!overlayFade_) overlayFade_ = std::make_shared<OverlayFade>();
    if (!fadeTimer_) {
        fadeTimer_ = new QTimer(this);
        connect(fadeTimer_, &QTimer::timeout, this, [this] {
            if (overlayFade_->due()) {
                hideOverlays();
                fadeTimer_->start(int(OverlayFade::kRestMs));
            } else {
                fadeTimer_->start(int(overlayFade_->remainingMs()));
            }
        });
    }
    overlayFade_->push();
    fadeTimer_->start(int(OverlayFade::kRestMs));
    overlaysHidden_ = false;

    const std::vector<std::size_t> selected = editBin_.selectedEditBinRows();
    for (std::size_t row = 0; row < s_.editBinCells.size(); ++row)
        if (s_.editBinCells[row])
            s_.editBinCells[row]->setSelected(std::find(selected.begin(), selected.end(), row) != selected.end());
    if (s_.engine.visualizer) s_.engine.visualizer->updateContext();
    if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
    w_.pictureArea->update();
}

void FullScreenController::leaveEditRoomFullScreen()
{
    // The whole-screen picture goes; the view's own picture comes back when it was taken away.
    monitors_->endWholeScreenPicture();
    if (fadeTimer_) fadeTimer_->stop();
    restoreCursor();
    if (hudTimeline_) hudTimeline_->hide();
    if (binOverlay_) binOverlay_->hide();
    returnFloatingPanelContents();
    for (const auto& panel : hudPanels_)
        if (panel) {
            if (leaveFullScreenAction_) panel->removeAction(leaveFullScreenAction_);
            panel->setParent(&s_.window, panel->windowFlags());
        }

    // Shown whatever the overlays' fade or the transport left them as: they were all shown on the
    // edit page that full screen was entered from.
    for (auto* place : {&saveTimelineRect_, &saveTransportRect_, &saveScrollRect_, &saveMediaRect_})
        if (*place) {
            (*place)->visible = true;
            (*place)->restore();
            place->reset();
        }
    hudTimeline_ = nullptr;
    binOverlay_ = nullptr;
    fullscreenWindow_.reset();
    overlaysHidden_ = false;

    for (const auto& cell : s_.editBinCells)
        if (cell) cell->setSelected(true);
    // Drawn again, as a changed setting is, but leaving full screen changes nothing of the project.
    if (host_.activePage() == Page::EditRoom && s_.currentEditItem && s_.engine.mediaPlayer) {
        if (s_.engine.trimBar) {
            s_.engine.trimBar->sync();
            s_.engine.trimBar->update();
        }
        if (s_.engine.timeline) s_.engine.timeline->visualizeWithBackPlateRefresh();
    }
    host_.showExportButtonIfAppropriate();
    // The views came back from another window: their place in the Tab order went with them.
    keys_.orderEditRoomTabs();
    if (s_.engine.visualizer) s_.engine.visualizer->updateContext();
    if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
    w_.pictureArea->update();
    s_.window.activateWindow();
}

// ---- Floating panels

qb::ZVQSSettingPanel* FullScreenController::floatingPanel(std::size_t index) const
{
    return index < hudPanels_.size() ? hudPanels_[index].data() : nullptr;
}

void FullScreenController::raiseFloatingPanels()
{
    if (!isFullScreen_) return;
    for (const auto& panel : hudPanels_)
        if (panel && panel->isVisible()) panel->raise();
}

qb::panels::expandablePanel* FullScreenController::floatingPanelSource(int sourcePanel) const
{
    if (sourcePanel < 0 || std::size_t(sourcePanel) >= hudSources_.size()) return nullptr;
    return hudSources_[std::size_t(sourcePanel)].get();
}

void FullScreenController::makeFloatingPanels()
{
    if (!hudPanels_.empty()) return;
    // The panels the actions name, by their forms; a slot no panel fills stays empty.
    const std::pair<int, const char*> forms[] = {{0, "studio3DExpandable"},
                                                 {1, "StudioVideoExpandable"},
                                                 {2, "StudioFramingExpandable"},
                                                 {5, "StudioPrimariesExpandable"}};
    hudPanels_.resize(8);
    hudSources_.resize(8);
    hudContentPlaces_.resize(8);
    // The copies show the edit room's panels of a clip with sound, and its look panel.
    for (const auto& [slot, form] : forms)
        for (const auto& panel : panels_.audioVideoPanels())
            if (panel && panel->nibName() == QLatin1String(form)) hudSources_[std::size_t(slot)] = panel;
    if (auto* look = panels_.lookPanel())
        hudSources_[6] = std::shared_ptr<qb::panels::expandablePanel>(std::shared_ptr<void>(), look);
    for (std::size_t slot = 0; slot < hudSources_.size(); ++slot) {
        const auto& source = hudSources_[slot];
        if (!source) continue;
        auto* floating = new qb::ZVQSSettingPanel(fullscreenWindow_ ? fullscreenWindow_.get() : &s_.window);
        floating->setWindowFlag(Qt::WindowStaysOnTopHint);
        floating->setObjectName(QStringLiteral("_hudPanel%1").arg(slot));
        floating->setWindowTitle(source->sectionEnableButton() ? source->sectionEnableButton()->text() : QString());
        floating->setSourcePanel(int(slot));
        if (fullscreenWindow_ && leaveFullScreenAction_) floating->addAction(leaveFullScreenAction_);
        new QVBoxLayout(floating);
        hudPanels_[slot] = floating;
    }
}

void FullScreenController::returnFloatingPanelContents()
{
    for (std::size_t slot = 0; slot < hudPanels_.size(); ++slot) {
        if (hudPanels_[slot]) hudPanels_[slot]->hide();
        if (slot < hudContentPlaces_.size() && hudContentPlaces_[slot]) {
            hudContentPlaces_[slot]->restore();
            hudContentPlaces_[slot].reset();
            // Back in its section, shown as the section is open or closed now.
            if (const auto& source = hudSources_[slot]; source && source->panel()) source->panel()->setVisible(source->expanded());
        }
    }
}

void FullScreenController::showHidePanel(int index)
{
    makeFloatingPanels();
    if (index < 0 || std::size_t(index) >= hudPanels_.size() || !hudPanels_[std::size_t(index)]) return;
    const auto slot = std::size_t(index);
    qb::ZVQSSettingPanel* floating = hudPanels_[slot];
    qb::panels::expandablePanel* source = hudSources_[slot].get();
    if (floating->isVisible()) {
        floating->hide();
    } else {
        // The panel's box moves into the floating copy until full screen ends.
        if (!hudContentPlaces_[slot] && source->panel()) {
            hudContentPlaces_[slot] = WidgetPlace::of(source->panel());
            floating->layout()->addWidget(source->panel());
            source->panel()->show();
        }
        floating->adjustSize();
        floating->show();
        floating->raise();
    }
    source->setExpanded(floating->isVisible());
    fullScreenHost_.relayoutCorrectionPanels();
}

// ---- Overlays and the pointer

void FullScreenController::mouseSingleClick(QMouseEvent*)
{
    // A click on the picture must not bury the open panels.
    if (!isFullScreen_ || fullScreenPage_ != Page::EditRoom) return;
    for (std::size_t slot = 0; slot < hudPanels_.size(); ++slot) {
        qb::panels::expandablePanel* source = floatingPanelSource(int(slot));
        if (hudPanels_[slot] && source && source->expanded() && hudPanels_[slot]->isVisible()) hudPanels_[slot]->raise();
    }
}

void FullScreenController::mouseMoved(QMouseEvent*)
{
    if (!fullscreenWindow_ || !fadeTimer_ || !overlayFade_) return;
    overlayFade_->push();
    fadeTimer_->start(int(OverlayFade::kRestMs));
    restoreCursor();
    // Hidden overlays come back with the pointer; otherwise only Escape would show them again.
    if (overlaysHidden_ || (binOverlay_ && binOverlay_->isHidden())) showOverlays();
}

void FullScreenController::scrollWheel(QWheelEvent*) { mouseMoved(nullptr); }

void FullScreenController::hideOverlays()
{
    const auto& fullscreen = fullscreenWindow_;
    const auto& hud = hudTimeline_;
    if (!fullscreen) return;
    // An overlay under the pointer stays, and the pointer with it: the person is about to use it,
    // and a click meant for it would land on the picture.
    const QPoint pointer = QCursor::pos();
    for (const QWidget* overlay : {static_cast<QWidget*>(hud.data()), static_cast<QWidget*>(binOverlay_.data())})
        if (overlay && overlay->isVisible() && overlay->frameGeometry().contains(pointer)) return;
    // Keys typed into an overlay that goes would reach no window: the picture takes them.
    const bool overlayHadKeys = (hud && hud->isActiveWindow()) || (binOverlay_ && binOverlay_->isActiveWindow());
    if (hud && hud->frameGeometry().intersects(fullscreen->frameGeometry())) hud->hide();
    showEditBinOverlay(false);
    overlaysHidden_ = true;
    if (overlayHadKeys) keys_.giveKeysTo(nullptr);
    if (!cursorHidden_) {
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        cursorHidden_ = true;
    }
}

void FullScreenController::showOverlays()
{
    showEditBinOverlay(true);
    if (hudTimeline_) hudTimeline_->show();
    overlaysHidden_ = false;
}

void FullScreenController::showEditBinOverlay(bool shown)
{
    if (binOverlay_) binOverlay_->setVisible(shown);
}

void FullScreenController::restoreCursor()
{
    if (!cursorHidden_) return;
    QGuiApplication::restoreOverrideCursor();
    cursorHidden_ = false;
}

}  // namespace qb::document
