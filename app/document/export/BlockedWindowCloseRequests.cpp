/*
 * Catches an X11 close request for one window while the blocked callback answers true, keeps it
 * from Qt and queues the close callback instead. The constructor resolves the two protocol atoms
 * and registers the object as an application-wide native event filter; the destructor takes it off
 * again. A build without XCB passes each event on, and on another window system the filter is not
 * installed.
 */
#include "app/document/export/BlockedWindowCloseRequests.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#ifdef QB_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace qb::document {

namespace {

#ifdef QB_HAVE_XCB
// Asks only for an atom that already exists, so a name nobody has interned gives 0, as does a
// failed reply. The call waits for the X server, and the caller must free the reply.
std::uint32_t atomNamed(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}
#endif

}  // namespace

BlockedWindowCloseRequests::BlockedWindowCloseRequests(QWidget& window, std::function<bool()> blocked,
                                                       std::function<void()> onClose)
    : window_(&window), blocked_(std::move(blocked)), onClose_(std::move(onClose))
{
#ifdef QB_HAVE_XCB
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;  // another window system: nothing to hear
    protocolsAtom_ = atomNamed(x11->connection(), "WM_PROTOCOLS");
    deleteWindowAtom_ = atomNamed(x11->connection(), "WM_DELETE_WINDOW");
    // A missing atom is 0, which would compare equal to a zero field of an unrelated message, so
    // both are required.
    if (protocolsAtom_ && deleteWindowAtom_) QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

BlockedWindowCloseRequests::~BlockedWindowCloseRequests()
{
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool BlockedWindowCloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#ifdef QB_HAVE_XCB
    if (eventType != "xcb_generic_event_t" || !message || !window_ || !window_->isVisible()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client and is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* request = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // The format is tested before the data is read as 32-bit words, and blocked_ is asked last,
    // once the message is known to be a close request for this window.
    if (request->format != 32 || request->type != protocolsAtom_ || request->data.data32[0] != deleteWindowAtom_ ||
        request->window != xcb_window_t(window_->effectiveWinId()) || !blocked_())
        return false;
    // Asked after this event is handled: the question runs a loop of its own.
    QTimer::singleShot(0, window_.data(), [this] {
        // The window is the timer's context as well, so its destruction cancels the queued call.
        if (window_) onClose_();
    });
    return true;
#else
    (void)eventType;
    (void)message;
    return false;
#endif
}

}  // namespace qb::document
