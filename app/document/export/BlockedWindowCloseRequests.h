#pragma once
// The window system's close button on a window that a window-modal sheet blocks: Qt drops that
// request without a word. While `blocked` answers true, this hears it (on X11) and hands it to
// `onClose` on the main thread's next pass, so that the window can say why it stays.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace qb::document {

class BlockedWindowCloseRequests final : public QAbstractNativeEventFilter {
public:
    BlockedWindowCloseRequests(QWidget& window, std::function<bool()> blocked, std::function<void()> onClose);
    ~BlockedWindowCloseRequests() override;
    BlockedWindowCloseRequests(const BlockedWindowCloseRequests&) = delete;
    BlockedWindowCloseRequests& operator=(const BlockedWindowCloseRequests&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> window_;
    std::function<bool()> blocked_;
    std::function<void()> onClose_;
    // The window manager's close request: a WM_PROTOCOLS message carrying WM_DELETE_WINDOW.
    std::uint32_t protocolsAtom_ = 0, deleteWindowAtom_ = 0;
};

}  // namespace qb::document
