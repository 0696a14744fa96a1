// The edit room from the keyboard: the order Tab takes through its controls, the frames that
// show when the player's picture or the storyboard has the keys, and where the keys go when a
// click or full screen moves them.
#include "app/document/edit/EditRoomPlayer.h"

#include "app/document/ProjectPageHost.h"
#include "app/document/bins/EditBin.h"
#include "app/document/edit/EditRoomPlayerHost.h"
#include "app/document/edit/FullScreenMode.h"
#include "app/document/import/EditRoomImport.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/KeyboardFocus.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QWindow>

namespace {

// Whether a press on `widget` gives the keys to it or to a widget around it, as Qt decides it.
bool takesKeysOnClick(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QWidget* taker = w->focusProxy() ? w->focusProxy() : w;
        if (w->isEnabled() && (taker->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) return true;
    }
    return false;
}

QWindow* topWindow(QWindow* window)
{
    while (window->parent()) window = window->parent();
    return window;
}

}  // namespace

namespace qb::document {

void EditRoomPlayer::orderEditRoomTabs()
{
    // As the room's columns read, each from the top: the edit bin; the picture, the controls
    // under it and the storyboard; the correction panels and the settings under them. Without
    // this the views made or moved after the form (the picture, the storyboard, the panels of
    // the edited clip, everything back from full screen) would come last, in the order made.
    std::vector<QWidget*> order{editBin_.editBinView(), import_->editRoomImportButton()};
    order.insert(order.end(), w_.tabBeforePicture.begin(), w_.tabBeforePicture.end());
    order.push_back(pictureContainer_.data());
    order.insert(order.end(), w_.tabUnderPicture.begin(), w_.tabUnderPicture.end());
    order.insert(order.end(), {w_.fastReverse, w_.stepReverse, w_.playPause, w_.stepForward, w_.fastForward,
                               w_.previousEditPoint, w_.nextEditPoint, w_.split, w_.inButton, w_.outButton, w_.loop,
                               w_.fullScreen, w_.volumeDown, w_.volume, w_.volumeUp,
                               engine_.storyboardView ? engine_.storyboardView->viewport() : nullptr});
    // Each panel's controls in its own order (its form's, row by row).
    for (QTableWidget* table : w_.settingsTables)
        for (int row = 0; row < table->rowCount(); ++row)
            for (QWidget* stop : qb::tabStops(table->cellWidget(row, 0))) order.push_back(stop);
    order.insert(order.end(), w_.tabAfterPanels.begin(), w_.tabAfterPanels.end());
    qb::chainTabOrder(order);
}

void EditRoomPlayer::frameKeyboardFocus(QWidget* around, QWindow* window) { new qb::WindowFocusFrame(around, window); }

QWidget* EditRoomPlayer::pictureContainer() const { return pictureContainer_; }

QWindow* EditRoomPlayer::nativeViewAt(const QWidget* holder) const
{
    if (!holder) return nullptr;
    if (engine_.storyboardView && holder == engine_.storyboardView->viewport()) return engine_.storyboardView->clipView();
    if (engine_.pictureView && holder == pictureContainer_.data()) return engine_.pictureView;
    return nullptr;
}

QWidget* EditRoomPlayer::keyHolder() const
{
    QWindow* focus = QGuiApplication::focusWindow();
    if (focus && engine_.storyboardView && focus == engine_.storyboardView->clipView()) return engine_.storyboardView->viewport();
    if (focus && engine_.pictureView && focus == engine_.pictureView.data()) return pictureContainer_;
    return QApplication::focusWidget();
}

void EditRoomPlayer::giveKeysTo(QWidget* holder)
{
    keysAfterClick_ = nullptr;
    keysAfterLateActivation_ = nullptr;
    if (!holder) holder = pictureContainer_ ? pictureContainer_.data() : w_.pictureArea;
    holder->window()->activateWindow();
    holder->setFocus(Qt::OtherFocusReason);
    // A native view's place hands the keys on to its window only as it takes the focus, which it
    // may hold already.
    if (QWindow* view = nativeViewAt(holder)) view->requestActivate();
}

bool EditRoomPlayer::inFullScreen() const { return fullScreen_ && fullScreen_->isFullScreen(); }

bool EditRoomPlayer::inRoom(const QWidget* widget) const
{
    const QWidget* top = widget->window();
    if (top == &s_.window) return host_.activePage() == Page::EditRoom;
    const QWidget* picture = pictureContainer_ ? pictureContainer_->window() : nullptr;
    if (!inFullScreen() || !picture || picture == &s_.window) return false;
    return top == picture || (top->parentWidget() && top->parentWidget()->window() == picture);
}

bool EditRoomPlayer::eventFilter(QObject* watched, QEvent* event)
{
    // A press on a control that takes no keys (a transport button, a label, the background) makes
    // the window system give the keys to the window clicked, where nothing holds them or Qt hands
    // them to the window's first control: Space would then press that control, or do nothing.
    // When the picture or the storyboard had the keys, they get them back as the click ends.
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        // A key typed before the keys came back from the window clicked reaches that window,
        // where no control takes it: it goes to the view the person clicked.
        QWidget* pending = keysAfterLateActivation_.data();
        QWindow* view = nativeViewAt(pending);
        if (view && watched == windowClicked_.data() && !QApplication::activePopupWidget() &&
            !QApplication::activeModalWidget()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
            QCoreApplication::sendEvent(view, &copy);
            return true;
        }
        keysAfterLateActivation_ = nullptr;
    }
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) || !watched->isWindowType())
        return false;
    if (type == QEvent::MouseButtonRelease) {
        // After the click: unless what it did gave the keys somewhere itself (full screen does),
        // or opened a menu, which activating the window would close under the pointer.
        if (keysAfterClick_)
            QMetaObject::invokeMethod(
                this,
                // The window system activates the top window of the one clicked.
                [this, clicked = QPointer<QWindow>(topWindow(static_cast<QWindow*>(watched)))] {
                    QWidget* holder = keysAfterClick_.data();
                    if (!holder || QApplication::activePopupWidget()) return;
                    giveKeysTo(holder);
                    windowClicked_ = clicked;
                    keysAfterLateActivation_ = holder;
                    sinceClick_.start();
                },
                Qt::QueuedConnection);
        return false;
    }
    keysAfterClick_ = nullptr;
    keysAfterLateActivation_ = nullptr;
    // A press on the picture or the storyboard gives that view the keys. A window manager that
    // focuses the clicked window's top level as well, after the view took them, leaves them with
    // no control at all: the next arrow went nowhere. They come back as after a transport click.
    QWidget* clickedView = nullptr;
    if (watched == engine_.pictureView.data())
        clickedView = pictureContainer_;
    else if (engine_.storyboardView && watched == engine_.storyboardView->clipView())
        clickedView = engine_.storyboardView->viewport();
    if (clickedView && !QApplication::activePopupWidget()) {
        keysAfterLateActivation_ = clickedView;
        windowClicked_ = topWindow(static_cast<QWindow*>(watched));
        sinceClick_.start();
        return false;
    }
    QWidget* holder = keyHolder();
    if (!nativeViewAt(holder) || QApplication::activePopupWidget()) return false;
    // A press on the picture or the storyboard gives that view the keys itself; the menu bar
    // leaves them where they are, and its menus act on the view that has them.
    if (watched == engine_.pictureView.data() || (engine_.storyboardView && watched == engine_.storyboardView->clipView())) return false;
    QWidget* target = QApplication::widgetAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    if (target && inRoom(target) && !qobject_cast<QMenuBar*>(target) && !takesKeysOnClick(target))
        keysAfterClick_ = holder;
    return false;
}

void EditRoomPlayer::keysWentTo(QWindow* window)
{
    // The window clicked activated late, on a loaded machine after the keys were given back, or
    // a window manager focused it after the view clicked took them: no person asked for that, so
    // they go back, each time until a later press or key ends the wait.
    constexpr qint64 kLateActivationMs = 5000;
    QWidget* holder = keysAfterLateActivation_.data();
    if (!holder || !window || window != windowClicked_ || sinceClick_.elapsed() > kLateActivationMs) return;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
    QMetaObject::invokeMethod(
        this,
        [this, keys = QPointer<QWidget>(holder), clicked = windowClicked_] {
            if (!keys) return;
            giveKeysTo(keys);
            keysAfterLateActivation_ = keys;
            windowClicked_ = clicked;
        },
        Qt::QueuedConnection);
}

}  // namespace qb::document
