// Keys and mouse events the viewers pass on, and the full-screen overlays.
#include "app/document/ZQSController.h"
#include "app/document/DocumentLog.h"

#include "app/document/FullScreenKeys.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ViewerDelegate.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZVQSWindow.h"
#include "ui_ZQSProjectDocument.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimer>

using qb::document::OverlayFade;
using qb::document::ViewerKeyAction;

// The viewers' delegate: the document itself is no viewer delegate, so this hands their events on.
class ZQSController::ViewerEvents : public qb::ViewerDelegate {
public:
    explicit ViewerEvents(ZQSController* owner) : owner_(owner) {}
    void mouseSingleClick(QMouseEvent* event) override { owner_->mouseSingleClick(event); }
    void keyDown(QKeyEvent* event) override { owner_->keyDown(event); }
    void mouseMoved(QMouseEvent* event) override { owner_->mouseMoved(event); }
    void scrollWheel(QWheelEvent* event) override { owner_->scrollWheel(event); }

private:
    ZQSController* owner_;
};

void ZQSController::setUpViewerEvents()
{
    viewerEvents_ = std::make_shared<ViewerEvents>(this);
    ui_->_movieView->setDelegate(viewerEvents_.get());
}

qb::ViewerDelegate* ZQSController::viewerDelegate() const { return viewerEvents_.get(); }

void ZQSController::keyDown(QKeyEvent* event)
{
    if (!event) return;
    const qb::document::ViewerKey key = qb::document::viewerKeyOf(*event);
    qCDebug(lcDocument, "Keydown event key %d text \"%s\"", key.key, qPrintable(key.text));
    qCDebug(lcDocument, "Modifiers %08x %08x", unsigned(key.modifiers.toInt()), unsigned(key.modifiers.toInt()) & 0xffff0000u);
    qCDebug(lcDocument, "Char %d", key.text.isEmpty() ? 0 : int(key.text.front().unicode()));

    auto& ui = *ui_;
    const auto handOn = [event](QTableWidget* table) {
        QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), event->text(), event->isAutoRepeat());
        QCoreApplication::sendEvent(table, &copy);
    };
    switch (qb::document::viewerKeyAction(key, _activePage)) {
    case ViewerKeyAction::None: break;
    case ViewerKeyAction::LeaveFullScreen: leaveFullScreenWithEscape(); break;
    case ViewerKeyAction::SetInPoint: setInPointClick(); break;
    case ViewerKeyAction::SetOutPoint: setOutPointClick(); break;
    case ViewerKeyAction::AddToConvert: addToConvertClick(); break;
    case ViewerKeyAction::EditBinKey:
        if (_fullscreenWindow)
            for (std::size_t row : selectedBinRows(ui._qbMovClipTable))
                if (row < _qbMovThumbnails.size() && _qbMovThumbnails[row]) _qbMovThumbnails[row]->setSelected(false);
        handOn(ui._qbMovClipTable);
        break;
    case ViewerKeyAction::SourceBinKey: handOn(ui._sourceClipTable); break;
    }
}

void ZQSController::leaveFullScreenWithEscape()
{
    // Escape outside full screen has nothing to leave.
    if (!_isFullScreen) return;
    _isFullScreen = false;
    if (fullScreenPage_ == 1)
        leaveEditRoomFullScreen();
    else
        leaveMovieFullScreen();
    fullScreenPage_ = -1;
    setFullScreenShortcuts(false);
}

void ZQSController::mouseSingleClick(QMouseEvent*)
{
    // A click on the picture must not bury the open panels.
    if (!_isFullScreen || fullScreenPage_ != 1) return;
    for (std::size_t slot = 0; slot < _hudPanels.size(); ++slot) {
        qb::panels::expandablePanel* source = floatingPanelSource(int(slot));
        if (_hudPanels[slot] && source && source->expanded() && _hudPanels[slot]->isVisible()) _hudPanels[slot]->raise();
    }
}

void ZQSController::mouseMoved(QMouseEvent*)
{
    if (!_fullscreenWindow || !_fadeOutTimer || !overlayFade_) return;
    overlayFade_->push();
    _fadeOutTimer->start(int(OverlayFade::kRestMs));
    restoreCursor();
    // Hidden overlays come back with the pointer; otherwise only Escape would show them again.
    if (overlaysHidden_ || (binOverlay_ && binOverlay_->isHidden())) showOverlays();
}

void ZQSController::scrollWheel(QWheelEvent*) { mouseMoved(nullptr); }

void ZQSController::hideOverlays()
{
    if (!_fullscreenWindow) return;
    // Keys typed into an overlay that goes would reach no window: the picture takes them.
    const bool overlayHadKeys =
        (_hudTimeline && _hudTimeline->isActiveWindow()) || (binOverlay_ && binOverlay_->isActiveWindow());
    if (_hudTimeline && _hudTimeline->frameGeometry().intersects(_fullscreenWindow->frameGeometry()))
        _hudTimeline->hide();
    showEditBinOverlay(false);
    overlaysHidden_ = true;
    if (overlayHadKeys) {
        _fullscreenWindow->activateWindow();
        ui_->_mediaPlayerView->setFocus();
    }
    if (!cursorHidden_) {
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        cursorHidden_ = true;
    }
}

void ZQSController::showOverlays()
{
    showEditBinOverlay(true);
    if (_hudTimeline) _hudTimeline->show();
    overlaysHidden_ = false;
}

void ZQSController::showEditBinOverlay(bool shown)
{
    if (binOverlay_) binOverlay_->setVisible(shown);
}

void ZQSController::restoreCursor()
{
    if (!cursorHidden_) return;
    QGuiApplication::restoreOverrideCursor();
    cursorHidden_ = false;
}
