#pragma once
// The timeline control as the application makes it: bound to the view it draws in and to the
// scroll view around it. The control keeps its scroll position itself; the view follows through
// a host that posts each change to the main thread and never waits for it, so drawing threads
// never wait on the main thread (and the main thread may stop them at teardown).

#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include <atomic>
#include <memory>
#include <string>

// The scroll view around the control, as the control sees it. Both calls come from any thread
// and must return without waiting for the main thread.
class QBMediaPlayerPlayListUIControlHost {
public:
    virtual ~QBMediaPlayerPlayListUIControlHost() = default;
    virtual void ScrollChanged(int x, int y) = 0;
    // The size of the scrolled document: the tray, the laid-out tracks and one empty cell.
    virtual void DocumentSizeChanged(unsigned width, unsigned height) = 0;
};

class QBMediaPlayerPlayListUIControlStoryboardOpenGLMac : public QBMediaPlayerPlayListUIControlStoryboardOpenGL {
public:
    // The control drawing into the record's view, or null: no view, no host, or a control that
    // could not be made valid. The resource path gets a final slash.
    static std::unique_ptr<QBMediaPlayerPlayListUIControlStoryboardOpenGLMac> Create(
        qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow* window, const std::string& applicationResourcePath,
        QBMediaPlayerPlayListUIControlHost* host);

    QBMediaPlayerPlayListUIControlStoryboardOpenGLMac(qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow* window,
                                                      qb::display::OpenGLPlayerOSInitArgsProtected* format,
                                                      const std::string& applicationResourcePath,
                                                      QBMediaPlayerPlayListUIControlHost* host);
    ~QBMediaPlayerPlayListUIControlStoryboardOpenGLMac() override;

    // Stores the position (at least 0) and tells the host; 0.
    unsigned SetScroll(int x, int y, bool flag) override;
    unsigned GetScroll(int* x, int* y) override;
    // The user scrolled the view: the control takes the position without telling the host.
    unsigned ScrolledByHost(int x, int y);
    // Sizes the host's document from the layout.
    unsigned ParsePlayListBoundingBox() override;
    unsigned SetPlayList(QBMediaPlayerPlayListStoryboard* playList, bool selectUnderPlayHead) override;
    // Gestures that may change the layout resize the document after them.
    unsigned MouseUp() override;
    unsigned MouseMoved(float x, float y) override;
    unsigned Autoscroll() override;
    // Edits that may change the layout size the document after they succeed.
    unsigned DeleteSelected() override;
    unsigned SetClipboardRepresentationPlayListEntry(QBMediaPlayerClipboardRepresentationPlayListEntry* rep, float x,
                                                     float y, QBMediaPlayerPlayListEntry** out) override;
    unsigned SetClipboardRepresentationQuorbeamMetadata(QBMediaPlayerClipboardRepresentationQuorbeamMetadata* rep,
                                                        float x, float y, QBMediaPlayerPlayListEntry** out) override;
    unsigned SetClipboardRepresentationPlayListEntryTransition(
        QBMediaPlayerClipboardRepresentationPlayListEntryTransition* rep, float x, float y,
        QBMediaPlayerPlayListEntry** out) override;
    unsigned SetClipboardRepresentationPlayListEntry(QBMediaPlayerClipboardRepresentationPlayListEntry* rep,
                                                     QBMediaPlayerPlayListEntry** out) override;
    unsigned SetClipboardRepresentationQuorbeamMetadata(QBMediaPlayerClipboardRepresentationQuorbeamMetadata* rep,
                                                        QBMediaPlayerPlayListEntry** out) override;
    unsigned SetClipboardRepresentationPlayListEntryTransition(
        QBMediaPlayerClipboardRepresentationPlayListEntryTransition* rep, QBMediaPlayerPlayListEntry** out) override;
    unsigned SetClipboardRepresentationCollection(QBMediaPlayerClipboardRepresentationCollection* collection, float x,
                                                  float y, QBMediaPlayerPlayListEntry** out) override;
    unsigned SetClipboardRepresentationCollection(QBMediaPlayerClipboardRepresentationCollection* collection,
                                                  QBMediaPlayerPlayListEntry** out) override;
    // A supplied view never moves: 5 (the context is updated all the same).
    unsigned SetWindowPos(const qb::display::OpenGLScreenRect* rect);
    unsigned UpdateContext();

private:
    // A retrim (not a scrub) changes the layout on every step.
    bool Retrimming();
    bool macValid_ = false;
    QBMediaPlayerPlayListUIControlHost* host_;
    std::atomic<int> scrollX_{0}, scrollY_{0};
};
