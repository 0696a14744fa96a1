// Contexts, finding accessories on the bus, opening and closing the link, and the two
// transfer functions every message goes through.
#include "libs/tqusb/tqusb.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "libs/tqusb/LibusbTransport.h"
#include "libs/tqusb/TqState.h"

namespace tqusb::detail {

// The lock is recursive because locked functions call one another: tqusb_init runs
// tqusb_init_with, tqusb_connect_tq may run tqusb_disconnect_tq, and full_write reaches
// tqusb_write through the link. With a plain mutex the second acquisition on the same thread would
// deadlock.
std::recursive_mutex& lock() {
  static std::recursive_mutex m;
  return m;
}

State& state() {
  static State s;
  return s;
}

namespace {
// A function-local static is built on first use, so code that runs during static initialisation
// elsewhere still finds a valid, empty hook.
std::function<void(long)>& sleepHook() {
  static std::function<void(long)> f;
  return f;
}
std::function<int64_t()>& nowHook() {
  static std::function<int64_t()> f;
  return f;
}
}  // namespace

void sleepUs(long us) {
  if (sleepHook()) return sleepHook()(us);
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// Real time comes from steady_clock, so an interval measured with it is not disturbed when the
// wall clock is set.
int64_t nowUs() {
  if (nowHook()) return nowHook()();
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The text is built in the process-wide debugBuf, so callers must hold the lock, and a callback
// that wants to keep the text has to copy it: the next log call overwrites it.
void log(const tq_status_fn& status, const char* file, int line, const char* fmt, ...) {
  if (!status) return;
  char* buf = state().debugBuf;
  const int size = sizeof(state().debugBuf);
  int n = std::snprintf(buf, size, "%s:%d: ", file, line);
  // snprintf answers the length it wanted, not the length it wrote. A prefix that failed or did
  // not fit is dropped and the message starts at 0, which keeps size - n positive.
  if (n < 0 || n >= size) n = 0;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf + n, size - n, fmt, ap);
  va_end(ap);
  size_t len = std::strlen(buf);
  // The newline needs two bytes, one for itself and one for the new terminator; a message that
  // filled the buffer goes out without it.
  if (len + 1 < static_cast<size_t>(size)) {
    buf[len] = '\n';
    buf[len + 1] = 0;
  }
  status(ST_TQ_LOG, buf);
}

}  // namespace tqusb::detail

using namespace tqusb;
using namespace tqusb::detail;

namespace {

constexpr uint8_t kEpOut = 0x03;
constexpr uint8_t kEpIn = 0x82;
constexpr unsigned kBulkTimeoutMs = 300;
constexpr int kListBufferSize = 256;
constexpr int kMaxEmptyReads = 64;

void report(const tq_status_fn& status, tq_status_code code, const void* arg) {
  if (status) status(code, const_cast<void*>(arg));
}

bool matches(const UsbDescriptor& d) {
  // Both id pairs also need the vendor-specific class 0xFF, and the legacy pair counts only after
  // tqusb_legacy() has set its flag.
  if (d.deviceClass != 0xFF) return false;
  if (d.idVendor == TQ_USB_VID && d.idProduct == TQ_USB_PID) return true;
  return state().useLegacyUsbId && d.idVendor == TQ_LEGACY_USB_VID &&
         d.idProduct == TQ_LEGACY_USB_PID;
}

// An identifier longer than 63 characters is cut and still terminated; null becomes an empty
// string.
void copyIdentifier(char (&dst)[64], const char* src) {
  std::snprintf(dst, sizeof dst, "%s", src ? src : "");
}

// Fills the node's listing fields over a temporary link on `handle` (listing mode, step 6).
void queryAccessory(tqusb_ctx* ctx, tq_list_t* node, UsbHandle* handle) {
  tq_conn conn;
  // The handle is borrowed: `owned` stays empty, so the handle outlives conn and listInternal can
  // still release interface 1 through it.
  conn.handle = handle;
  // tqusb_read asks the bus for bufsize bytes into buffer, so bufsize must not exceed the 256
  // bytes assigned below; a packet size of 512 is capped here.
  conn.bufsize = std::min(node->maxPacketSize, kListBufferSize);
  conn.buffer.assign(kListBufferSize, 0);
  tq_link link{&conn, ctx->link.write, ctx->link.read, ctx->link.status};

  int version = 0;
  if (tq_get_appver(&link, &version, 0) > 0) node->appVersion = version;
  std::vector<uint8_t> identity;
  // The serial ends at 18 + 14 = 32, hence the size test. It need not be terminated, so strnlen
  // stops at the first NUL or after 14 characters.
  if (tq_addrs(&link, &identity) > 0 && identity.size() >= 32)
    node->serial = std::string(reinterpret_cast<const char*>(identity.data()) + 18,
                               strnlen(reinterpret_cast<const char*>(identity.data()) + 18, 14));

  // tqusb_get_env wants a context, and ctx holds no link to this device, so a stack context
  // carries the temporary link. It must not go to tqusb_exit, which would delete conn although
  // conn lives on the stack.
  tqusb_ctx temp;
  temp.usb = ctx->usb;
  copyIdentifier(temp.identifier, node->identifier.c_str());
  temp.link = link;
  tq_env_entry* env = nullptr;
  tqusb_get_env(&temp, &env);
  for (const tq_env_entry* e = env; e; e = e->next) {
    if (e->name == "name") {
      node->name = std::string(e->value.begin(),
                               e->value.begin() + std::min<size_t>(e->value.size(), 31));
      node->name->resize(strnlen(node->name->c_str(), node->name->size()));
    } else if (e->name == "RC") {
      // bytes 0, 1 unread; A at 2; A bytes; B; B bytes of the remote's identifier.
      const auto& v = e->value;
      if (v.size() >= 3) {
        // With A = 4, B sits at index 3 + 4 = 7 and the identifier starts at 8. If B says 20 but
        // the value has 18 bytes, min(20, 18 - 7 - 1) keeps 10, so a wrong length never reads past
        // the value.
        size_t b = 3 + v[2];
        if (b < v.size()) {
          size_t len = std::min<size_t>(v[b], v.size() - b - 1);
          node->rcName = std::string(v.begin() + b + 1, v.begin() + b + 1 + len);
        }
      }
    }
  }
  tqusb_tqenv_free(env);
  // 1 is linked; the accessory answers 2 while its remote is away or unpaired.
  if (tq_get_rcconn_status(&link) == 1) node->rcConnected = 1;
}

// The walk over the bus list (connect mode: match and set up; listing mode: also query).
int listInternal(tqusb_ctx* ctx, const std::vector<std::shared_ptr<UsbDevice>>& devices,
                 tq_list_t** out, bool listing) {
  if (!ctx || !out) return 3;
  *out = nullptr;
  // tail is the address of the pointer to fill next, so nodes keep the bus order and a skipped
  // device leaves no gap in the list.
  tq_list_t** tail = out;
  const tq_status_fn& status = ctx->link.status;
  for (const auto& dev : devices) {
    UsbDescriptor d;
    if (dev->descriptor(&d) != kUsbOk || !matches(d)) continue;
    // The handle and the node are owned by unique_ptrs inside the loop, so each `continue` below
    // drops both without further cleanup.
    std::unique_ptr<UsbHandle> h;
    if (dev->open(&h) != kUsbOk) {
      TQ_LOG(status, "device matched but open failed");
      continue;
    }
    auto node = std::make_unique<tq_list_t>();
    char ident[64] = {};
    int rc1 = h->setConfiguration(1);
    int rc2 = rc1 < 0 ? rc1 : h->serialNumber(ident, sizeof ident);
    if (rc1 < 0 || rc2 < 0) {
      TQ_LOG(status, "abandon cause: libusb fail to get active config or string descriptor "
                     "RC1 %d rc2 %d", rc1, rc2);
      continue;
    }
    node->identifier = ident;
    int mps = h->maxPacketSize(1, kEpIn);
    if (mps == kUsbErrorPipe) {
      TQ_LOG(status, "abandon cause: CDC data EPIN not found");
      continue;
    }
    if (mps <= 0) {
      TQ_LOG(status, "abandon cause: CDC data class interface not found");
      continue;
    }
    node->maxPacketSize = mps;
    if (h->claimInterface(0) != kUsbOk) {
      TQ_LOG(status, "abandon cause: fail to claim interface");
      continue;
    }
    // This is the CDC request SET_CONTROL_LINE_STATE, with value 3 raising DTR and RTS. Interface
    // 0 is claimed just for it; the bulk transfers run under the claim on interface 1.
    int crc = h->controlTransfer(0x21, 0x22, 3, 0, 0);
    h->releaseInterface(0);
    if (crc != kUsbOk) {
      TQ_LOG(status, "abandon cause: control transfer fail");
      continue;
    }
    if (h->claimInterface(1) != kUsbOk) {
      TQ_LOG(status, "abandon cause: fail to claim interface");
      continue;
    }
    // The query does bulk transfers, so it has to stay between the claim and the release of
    // interface 1.
    if (listing) queryAccessory(ctx, node.get(), h.get());
    node->device = dev;
    h->releaseInterface(1);
    *tail = node.release();
    tail = &(*tail)->next;
  }
  return 0;
}

// The context forgets the link first, so it never points at a deleted one, and calling this
// without a link does nothing. The interface is released before the delete because conn may own
// the handle.
void closeLink(tqusb_ctx* ctx) {
  tq_conn* conn = ctx->link.conn;
  ctx->link.conn = nullptr;
  if (!conn) return;
  if (conn->handle) conn->handle->releaseInterface(1);
  delete conn;
}

}  // namespace

// ---- context ----

int tqusb_init_with(tqusb_ctx** out, tq_status_fn status, std::shared_ptr<UsbTransport> usb) {
  Guard g(lock());
  if (!out) return 4;
  if (!usb) return 2;
  auto* ctx = new (std::nothrow) tqusb_ctx;
  if (!ctx) return 3;
  ctx->usb = std::move(usb);
  ctx->link.write = tqusb_write;
  ctx->link.read = tqusb_read;
  ctx->link.status = std::move(status);
  *out = ctx;
  return 0;
}

int tqusb_init(tqusb_ctx** out, tq_status_fn status) {
  Guard g(lock());
  if (!out) return 4;
  int err = 0;
  auto usb = LibusbTransport::create(&err);
  if (!usb) {
    std::printf("libusb_init error 0x%08x\n", static_cast<unsigned>(err));
    return 2;
  }
  return tqusb_init_with(out, std::move(status), std::move(usb));
}

int tqusb_exit(tqusb_ctx* ctx) {
  Guard g(lock());
  if (!ctx) return 0;
  // A link left open would hold the claimed interface for the life of the process.
  closeLink(ctx);
  delete ctx;
  return 0;
}

int tqusb_legacy() {
  Guard g(lock());
  state().useLegacyUsbId = true;
  return 0;
}

uint8_t tqusb_seqno() {
  Guard g(lock());
  return state().seqno;
}

void tqusb_set_clock(std::function<void(long)> sleep, std::function<int64_t()> now) {
  Guard g(lock());
  tqusb::detail::sleepHook() = std::move(sleep);
  tqusb::detail::nowHook() = std::move(now);
}

// ---- listing and link ----

int tqusb_list_tq(tqusb_ctx* ctx, tq_list_t** list) {
  Guard g(lock());
  if (!ctx || !list) return 3;
  std::vector<std::shared_ptr<UsbDevice>> devices;
  if (ctx->usb->deviceList(&devices) != kUsbOk) return 4;
  try {
    return listInternal(ctx, devices, list, true);
  } catch (const std::bad_alloc&) {
    return 4;
  }
}

int tqusb_tqlist_free(tq_list_t* list) {
  while (list) {
    // The next pointer is read before its node is deleted; a null list is simply an empty one.
    tq_list_t* next = list->next;
    delete list;
    list = next;
  }
  return 0;
}

int tqusb_connect_tq(tqusb_ctx* ctx, const char* identifier) {
  Guard g(lock());
  if (!ctx) return 3;
  const tq_status_fn& status = ctx->link.status;
  // With a link open, a null identifier accepts whichever accessory is linked, and the same
  // identifier succeeds without touching the bus. Only a different one closes the old link and
  // goes on to search.
  if (ctx->link.conn) {
    if (identifier && std::strcmp(identifier, ctx->identifier) != 0)
      tqusb_disconnect_tq(ctx);
    else
      return 0;
  }
  std::vector<std::shared_ptr<UsbDevice>> devices;
  if (ctx->usb->deviceList(&devices) != kUsbOk) {
    TQ_LOG(status, "libusb_get_device_list failure");
    return 4;
  }
  tq_list_t* found = nullptr;
  int rc;
  try {
    rc = listInternal(ctx, devices, &found, false);
  } catch (const std::bad_alloc&) {
    rc = 4;
  }
  // Frees the list on each return below. `node` points into that list, so what must outlive the
  // call is copied: the identifier into ctx, the packet size into conn.
  struct Free {
    tq_list_t*& l;
    ~Free() { tqusb_tqlist_free(l); }
  } freeFound{found};
  if (rc != 0) {
    TQ_LOG(status, "failure");
    return rc;
  }
  if (!found) {
    TQ_LOG(status, "no TQ found");
    return 1;
  }
  const tq_list_t* node = found;
  if (!identifier) {
    // Without an identifier the choice must be unambiguous: two matching accessories give 1
    // instead of the first one.
    if (found->next) {
      TQ_LOG(status, "more than one TQ found");
      return 1;
    }
  } else {
    while (node && node->identifier != identifier) node = node->next;
    if (!node) {
      TQ_LOG(status, "requested TQ not found");
      return 1;
    }
  }
  // The handle used by listInternal is gone, so the device is opened again; until conn takes it
  // over, each early return closes it through h.
  std::unique_ptr<UsbHandle> h;
  if (node->device->open(&h) != kUsbOk) {
    TQ_LOG(status, "libusb_open failed");
    return 1;
  }
  h->setConfiguration(1);
  copyIdentifier(ctx->identifier, node->identifier.c_str());
  report(status, ST_TQ_CONNECT, ctx->identifier);
  if (h->claimInterface(1) != kUsbOk) {
    TQ_LOG(status, "libusb_claim_interface failure");
    return 1;
  }
  auto* conn = new (std::nothrow) tq_conn;
  if (!conn) return 4;
  // conn now owns the handle, and `handle` is the plain pointer the transfer functions use, the
  // same field a borrowed link fills. closeLink deletes conn and the handle with it.
  conn->owned = std::move(h);
  conn->handle = conn->owned.get();
  conn->bufsize = node->maxPacketSize;
  conn->buffer.assign(node->maxPacketSize, 0);
  ctx->link.conn = conn;
  return 0;
}

int tqusb_disconnect_tq(tqusb_ctx* ctx) {
  Guard g(lock());
  if (!ctx) return 3;
  report(ctx->link.status, ST_TQ_DISCONNECT, ctx->identifier);
  if (!ctx->link.conn) return 3;
  closeLink(ctx);
  return 0;
}

// ---- transfers ----

int tqusb_write(tq_conn* conn, const uint8_t* data, int count, const tq_status_fn& status) {
  Guard g(lock());
  if (!conn || !conn->handle || !data || count < 0) return -1;
  int sent = 0;
  int rc = conn->handle->bulkTransfer(kEpOut, const_cast<uint8_t*>(data), count, &sent,
                                      kBulkTimeoutMs);
  state().lastUsbError = rc;
  if (rc != kUsbOk) {
    TQ_LOG(status, "libusb error %d", rc);
    return -1;
  }
  // This may be less than count; full_write loops until the rest has gone.
  return sent;
}

int tqusb_read(tq_conn* conn, uint8_t* dest, int count, const tq_status_fn& status) {
  Guard g(lock());
  if (!conn || !conn->handle || !dest || count < 0) return -1;
  // Bytes left from the last packet are served before the bus is asked again. A 64-byte packet
  // read with count 4 leaves pos 4 and pending 60, and a following read of 100 returns those 60
  // without a transfer.
  if (conn->pending == 0) {
    int got = 0;
    int rc = conn->handle->bulkTransfer(kEpIn, conn->buffer.data(), conn->bufsize, &got,
                                        kBulkTimeoutMs);
    state().lastUsbError = rc;
    if (rc != kUsbOk) {
      TQ_LOG(status, "libusb error %d", rc);
      return -1;
    }
    conn->pos = 0;
    // The clamp keeps pos + pending inside the buffer whatever length the transfer reports.
    conn->pending = std::clamp(got, 0, conn->bufsize);
    if (conn->pending == 0) return 0;
  }
  int n = std::min(count, conn->pending);
  std::memcpy(dest, conn->buffer.data() + conn->pos, n);
  conn->pos += n;
  conn->pending -= n;
  return n;
}

int full_write(const uint8_t* frame, tq_link* link, int count) {
  Guard g(lock());
  // Four bytes is the least because frame[3] is recorded as the message type before anything is
  // sent.
  if (!frame || !link || !link->write || count < 4) return -1;
  state().lastMsgType = frame[3];
  int done = 0;
  while (done < count) {
    int n = link->write(link->conn, frame + done, count - done, link->status);
    // A write that moves nothing counts as a failure, as the loop would otherwise never end.
    if (n <= 0) return -1;
    done += n;
  }
  return count;
}

int full_read(uint8_t* dest, tq_link* link, int count) {
  Guard g(lock());
  if (!dest || !link || !link->read || count < 0) return -1;
  int done = 0;
  int empty = 0;
  // A read that brings nothing is read again, but not for ever: a device that only sends
  // empty packets fails the read.
  while (done < count) {
    int n = link->read(link->conn, dest + done, count - done, link->status);
    if (n < 0) return -1;
    // The count covers the whole call and data does not reset it: 64 empty reads are tolerated,
    // the 65th fails.
    if (n == 0 && ++empty > kMaxEmptyReads) return -1;
    done += n;
  }
  return count;
}
