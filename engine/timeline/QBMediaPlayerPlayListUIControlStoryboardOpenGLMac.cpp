// The platform side of the timeline control: scrolling and the document size of its host.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGLMac;

std::unique_ptr<Self> Self::Create(qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow* window,
                                   const std::string& applicationResourcePath, QBMediaPlayerPlayListUIControlHost* host)
{
    if (!window || !window->view || !host) return nullptr;
    std::string path = applicationResourcePath;
    // The separate test for an empty path is needed: there both find_last_of and size() - 1 give
    // npos, so the first test alone would take the slash as present. "res" becomes "res/", "res/"
    // stays, and an empty path becomes "/".
    if (path.find_last_of("/\\") != path.size() - 1 || path.empty()) path += "/";
    auto format = getProtectedOSInitArgs();
    if (!format) return nullptr;
    auto control = std::make_unique<Self>(window, format.get(), path, host);
    // A constructor cannot return a status, so a control that failed to set up is recognised by
    // this flag and destroyed here.
    if (!control->macValid_) return nullptr;
    return control;
}

Self::QBMediaPlayerPlayListUIControlStoryboardOpenGLMac(qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow* window,
                                                        qb::display::OpenGLPlayerOSInitArgsProtected* format,
                                                        const std::string& applicationResourcePath,
                                                        QBMediaPlayerPlayListUIControlHost* host)
    : QBMediaPlayerPlayListUIControlStoryboardOpenGL(window, format, applicationResourcePath), host_(host)
{
    // Taken once the base class is fully built; the methods here test this copy before doing
    // anything.
    macValid_ = IsValid();
}

// The render thread may be drawing and calling our overrides: stop it while they still exist.
Self::~QBMediaPlayerPlayListUIControlStoryboardOpenGLMac() { PrepareBaseClassForTermination(); }

// Negative positions become 0, and the host hears only of a real change, so repeating a position
// costs no call.
unsigned Self::SetScroll(int x, int y, bool)
{
    if (!macValid_) return 1;
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    // The two exchanges are separate statements because joining them with || would skip storing y
    // whenever x had changed.
    const bool changed = scrollX_.exchange(x) != x;
    const bool changedY = scrollY_.exchange(y) != y;
    if ((changed || changedY) && host_) host_->ScrollChanged(x, y);
    return 0;
}

unsigned Self::GetScroll(int* x, int* y)
{
    if (!macValid_) return 1;
    if (!x || !y) return 2;
    *x = scrollX_.load();
    *y = scrollY_.load();
    return 0;
}

// Once the position is stored, a SetScroll to the same place finds no change and does not send it
// back to the host.
unsigned Self::ScrolledByHost(int x, int y)
{
    if (!macValid_) return 1;
    scrollX_ = x < 0 ? 0 : x;
    scrollY_ = y < 0 ? 0 : y;
    return 0;
}

// Lays the storyboard out, reports the new size to the host, then updates the drawing context. The
// caller must not hold playListMutex_ or interactionMutex_, as both are taken on the way.
unsigned Self::ParsePlayListBoundingBox()
{
    if (!macValid_) return 1;
    unsigned w = 0, h = 0, tray = 0;
    if (const unsigned s = GetFullPlayListVisualizationSizeForScroll(&w, &h, true)) return s;
    if (const unsigned s = GetTrackHeaderTrayWidth(&tray)) return s;
    if (host_) host_->DocumentSizeChanged(tray + w, h);
    return UpdateContext();
}

unsigned Self::SetPlayList(QBMediaPlayerPlayListStoryboard* playList, bool selectUnderPlayHead)
{
    if (!macValid_) return 1;
    // The base class must hold the new playlist before the document can be measured from it.
    if (const unsigned s = QBMediaPlayerPlayListUIControlStoryboardOpenGL::SetPlayList(playList, selectUnderPlayHead))
        return s;
    // Without a playlist there is no document to size.
    return playList ? ParsePlayListBoundingBox() : 0;
}

// The lock is released on return, which matters because the callers go on to
// ParsePlayListBoundingBox, and that takes the same mutex in UpdateContext.
bool Self::Retrimming()
{
    std::lock_guard l(interactionMutex_);
    return gestureMode_ == GestureRetrim && playHeadScrubbing_ == 0;
}

// Sizes the document after every successful release, whatever the gesture was.
unsigned Self::MouseUp()
{
    if (!macValid_) return 1;
    const unsigned status = QBMediaPlayerPlayListUIControlStoryboardOpenGL::MouseUp();
    return status ? status : ParsePlayListBoundingBox();
}

// Runs for each movement, so the full layout is repeated only while a retrim is under way.
unsigned Self::MouseMoved(float x, float y)
{
    if (!macValid_) return 1;
    const unsigned status = QBMediaPlayerPlayListUIControlStoryboardOpenGL::MouseMoved(x, y);
    return status == 0 && Retrimming() ? ParsePlayListBoundingBox() : status;
}

unsigned Self::Autoscroll()
{
    if (!macValid_) return 1;
    const unsigned status = QBMediaPlayerPlayListUIControlStoryboardOpenGL::Autoscroll();
    return status == 0 && Retrimming() ? ParsePlayListBoundingBox() : status;
}

// The back plate is marked for redrawing before the window is touched, so the mark stands even if
// the move is refused with 5.
unsigned Self::SetWindowPos(const qb::display::OpenGLScreenRect* rect)
{
    if (!macValid_) return 1;
    backPlateDirty_ = true;
    std::lock_guard l(interactionMutex_);
    return window_.setWindowPos(rect) ? 0 : 5;
}

unsigned Self::UpdateContext()
{
    if (!macValid_) return 1;
    backPlateDirty_ = true;
    // The window is used under interactionMutex_ here as in SetWindowPos, so the two cannot
    // overlap.
    std::lock_guard l(interactionMutex_);
    return window_.updateContext() ? 0 : 5;
}
