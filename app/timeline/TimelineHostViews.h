#pragma once
// The views around the storyboard timeline: the scroll view that takes the mouse and keys and
// turns them into calls on the control's wrapper, the clip window the control draws into (a
// native window in the scroll view's viewport, since the control draws from its own threads),
// and the event forwarder over the player picture. The control counts in the clip window's device
// pixels, with y up from the bottom of the visible area as its OpenGL layout does; the views
// count in Qt's points, y down.

#include "app/uikit/QBOpenGLView.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "libs/common/Value.h"

#include <QAbstractScrollArea>
#include <QPointF>
#include <QWindow>

#include <memory>
#include <optional>

class QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;
class QKeyEvent;
class QMimeData;
class QMouseEvent;
class QWheelEvent;

namespace qb::platform {
class Executor;
}

// The project window's side of the storyboard view.
class NSScrollViewPlayListUIControlOpenGLDelegate {
public:
    virtual ~NSScrollViewPlayListUIControlOpenGLDelegate() = default;
    // The storyboard changed through a drop or paste: redraw the player picture.
    virtual void refreshMediaPlayerVideo_NSScrollViewPlayListUIControlOpenGLDelegate() = 0;
    // 3: the player should show the whole storyboard.
    virtual void updateMonitorState_NSScrollViewPlayListUIControlOpenGLDelegate(int state) = 0;
    // The selection is about to be deleted: an item taken out of the storyboard for editing must
    // be back in it first, or the storyboard refuses to let it go.
    virtual void storyboardSelectionWillChange_NSScrollViewPlayListUIControlOpenGLDelegate() {}
    // A drop begins and ends: the storyboard changes in several steps that make one undo step.
    virtual void storyboardDropWillBegin_NSScrollViewPlayListUIControlOpenGLDelegate() {}
    virtual void storyboardDropDidEnd_NSScrollViewPlayListUIControlOpenGLDelegate() {}
};

// The raw events of the storyboard and the player picture, with the view that received them.
class QBMediaPlayerEventsHandlerDelegate {
public:
    virtual ~QBMediaPlayerEventsHandlerDelegate() = default;
    virtual void keyDownEvent(QKeyEvent* event, QObject* recipient) = 0;
    virtual void mouseDownEvent(QMouseEvent* event, QObject* recipient) = 0;
    virtual void mouseUpEvent(QMouseEvent* event, QObject* recipient) = 0;
    virtual void mouseMovedEvent(QMouseEvent* event, QObject* recipient) = 0;
    // Spelled so.
    virtual void frameDidChangeForRecpient(QObject* recipient) = 0;
};

class NSScrollViewPlayListUIControlOpenGL;

// The window the control draws into. Its events go to the scroll view; a resize updates the
// control's context and an expose redraws.
class NSClipViewPlayListUIControlOpenGL : public QWindow {
    Q_OBJECT
public:
    explicit NSClipViewPlayListUIControlOpenGL(NSScrollViewPlayListUIControlOpenGL* scrollView);

    // Not owned: the project document owns the wrapper and ends it when the window closes. The
    // control takes this window's pixel density.
    void setUIControl(std::weak_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> control);
    std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> UIControl() const { return control_.lock(); }

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    NSScrollViewPlayListUIControlOpenGL* scrollView_;
    std::weak_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> control_;
};

class NSScrollViewPlayListUIControlOpenGL : public QAbstractScrollArea, public QBMediaPlayerPlayListUIControlHost {
    Q_OBJECT
    friend class NSClipViewPlayListUIControlOpenGL;

public:
    // Scroll changes and document sizes reported by the control's threads are applied through
    // `mainThread` (not owned).
    explicit NSScrollViewPlayListUIControlOpenGL(qb::platform::Executor* mainThread, QWidget* parent = nullptr);
    ~NSScrollViewPlayListUIControlOpenGL() override;

    // Not owned; it adopts both delegate interfaces (the project document).
    template <class D>
    void setDelegate(D* delegate)
    {
        delegate_ = delegate;
        events_ = delegate;
    }
    NSClipViewPlayListUIControlOpenGL* clipView() const { return clipView_; }
    // The init-args view a control is created in: the clip window.
    void* drawingView() { return clipView_; }
    std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> UIControl() const
    {
        return clipView_->UIControl();
    }

    // From any thread, never waiting for the main thread.
    void ScrollChanged(int x, int y) override;
    void DocumentSizeChanged(unsigned width, unsigned height) override;

    // The clip window's events, positions in its coordinates.
    void timelineMousePress(QMouseEvent* event);
    void timelineMouseMove(QMouseEvent* event);
    void timelineMouseRelease(QMouseEvent* event);
    // A combination borne by an item of the window runs that item; else copy, cut and paste on
    // the standard key sequences; every other key with text goes to the document.
    void timelineKeyPress(QKeyEvent* event);
    // The wheel scrolls the storyboard along its length, whichever way it turns.
    void timelineWheel(QWheelEvent* event);

    // Whether the storyboard holds its window's keys: its window took them last and no control of
    // the window has taken them since. A click on the menu bar activates the window itself without
    // giving any control the keys, and the Edit menu must then still act on the storyboard.
    bool holdsKeys() const;

    // The clipboard (the document's Edit commands). Copy answers false, leaving the clipboard as
    // it was, when the selection cannot be serialized; cut deletes only what copy put there.
    bool copy();
    bool cut();
    virtual bool paste();

    // A position in the clip window as the control takes it.
    QPointF controlPoint(QPointF p) const;
    // Device pixels of the clip window a point; the control lays out and scrolls in them.
    qreal pixelRatio() const;
    // The control's density, scroll and the bars' ranges follow the clip window's pixel ratio
    // when it differs from the one they were set for (another screen; `newControl`: a control just
    // attached, at the standard density).
    void followPixelRatio(bool newControl = false);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // The Option key of a drag is the control's modifier flag 4.
    void setModifierFlags(Qt::KeyboardModifiers modifiers);
    // The array under `key` in MIME data of `mimeType`; nothing when absent or refused.
    static std::optional<qb::Array> arrayFromMime(const QMimeData* mime, const char* mimeType, const char* key);
    // Storyboard objects in MIME data; nothing when absent or refused.
    static std::optional<qb::Array> storyboardObjects(const QMimeData* mime);
    // Shows where the dragged array would land; accepted as a copy when the control takes it.
    void enterDrag(QDragEnterEvent* event, const std::optional<qb::Array>& array);
    // Before a drop changes the storyboard: the player shows the storyboard.
    void beginDrop();
    void endDrop();
    // After a drop or paste changed the storyboard.
    void refreshAfterInsert();
    NSScrollViewPlayListUIControlOpenGLDelegate* scrollDelegate() const { return delegate_; }

private:
    void updateRanges();
    // The bars to the control's position, as far as they reach; the control follows the bars.
    void followControlScroll(int x, int y);
    // The pointer has left the storyboard vertically (y in the control's coordinates).
    bool outside(double y) const;
    // A bar's value as the control's scroll, and back.
    int toControl(int barValue) const;
    int toBar(int controlScroll) const;

    qb::platform::Executor* mainThread_;
    NSScrollViewPlayListUIControlOpenGLDelegate* delegate_ = nullptr;
    QBMediaPlayerEventsHandlerDelegate* events_ = nullptr;
    NSClipViewPlayListUIControlOpenGL* clipView_;
    // In the control's device pixels.
    QSize document_;
    // The ratio the control's density and scroll were last set for.
    qreal ratio_ = 1;
    // The clip window took the keys, and no control of this window has taken them since.
    bool keys_ = false;
    // Set while the control's own scroll is applied, so that it is not echoed back.
    bool applyingControlScroll_ = false;
    // Queued work checks this before touching a view that may be gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The player picture's view: its events and size changes go to the delegate, the size change
// before the new size takes effect.
class NSViewResponderEventsHandler : public qb::QBOpenGLView {
    Q_OBJECT
public:
    explicit NSViewResponderEventsHandler(QWindow* parent = nullptr);
    // Not owned.
    void setEventsDelegate(QBMediaPlayerEventsHandlerDelegate* delegate) { events_ = delegate; }
    // The window in a widget; the widget's resizes are reported before they reach the window.
    QWidget* createContainer(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QBMediaPlayerEventsHandlerDelegate* events_ = nullptr;
    QWidget* container_ = nullptr;
};

// The edit room's scroll view: it also takes clips dragged or pasted from the project's edit bin,
// whose drop object is a pair (row numbers, pasteboard array of the clips).
class ZV_StudioNSScrollViewPlayListUIControlOpenGL : public NSScrollViewPlayListUIControlOpenGL {
    Q_OBJECT
public:
    explicit ZV_StudioNSScrollViewPlayListUIControlOpenGL(qb::platform::Executor* mainThread, QWidget* parent = nullptr);
    // Storyboard objects on the clipboard go first; else the edit bin's clips at the play head.
    bool paste() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The clips of an edit-bin drop object; nothing when absent, unreadable or not a pair.
    static std::optional<qb::Array> editBinClips(const QMimeData* mime);
    // The edit-bin drop object itself; nothing when absent or unreadable.
    static std::optional<qb::Array> editBinPair(const QMimeData* mime);
};
