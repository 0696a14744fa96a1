// The accessory controller: its device thread, hot-plug handling, the listing, the status
// reports of the link library, the firmware write and the environment calls.
#include "app/devices/ZorviUSBDeviceController.h"

#include <QDebug>
#include <QFile>
#include <future>

#include "app/devices/ZorviDevice.h"

namespace qb::devices {
namespace {

using Message = ZorviDeviceControllerDelegate::Message;

// Takes the length explicitly, so zero bytes inside a value are kept and no terminator is needed.
// Each byte becomes one character; bytes from 0x80 up map to U+0080 to U+00FF instead of being
// rejected.
QString ascii(const uint8_t* p, size_t n) {
  return QString::fromLatin1(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
}

// What the listing reads from one accessory's environment.
struct ListedSettings {
  // Stays 0 when the environment could not be read or holds no "MODE" value of at least two bytes.
  int connection = 0;
  QString passPhrase, ssid;
  // True when the environment was read and has no "nocamera" key yet; listOne then writes the key
  // in a second pass.
  bool noCameraDue = false;
};

// "WP": byte 1 the pass phrase length P, P bytes, one length byte S, S bytes of network
// name. A field that the value is too short to hold stays empty.
void readWP(const std::vector<uint8_t>& v, ListedSettings* out) {
  // For example 0, 3, a, b, c, 2, x, y has eight bytes: P is 3, the pass phrase is "abc", S sits
  // at index 5 and is 2, and 3 + 3 + 2 = 8 just fits, so the name is "xy". With S = 3 the sum
  // would be 9 and the name would stay empty while the pass phrase is kept.
  if (v.size() < 2) return;
  const size_t p = v[1];
  if (2 + p > v.size()) return;
  out->passPhrase = ascii(v.data() + 2, p);
  // A value that ends right after the pass phrase has no S byte to read; it passed the check
  // above, so it needs this one of its own.
  if (2 + p >= v.size()) return;
  const size_t s = v[2 + p];
  if (3 + p + s > v.size()) return;
  out->ssid = ascii(v.data() + 3 + p, s);
}

}  // namespace

ZorviUSBDeviceController::ZorviUSBDeviceController(std::shared_ptr<tqusb::UsbTransport> usb,
                                                   qb::platform::Executor& main,
                                                   Options options)
    : usb_(std::move(usb)), main_(main), options_(options) {
  // Started in the body, once the queue, mutex and condition variable that run() uses are
  // constructed.
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  postDevice([this] {
    const uint16_t ids[2][2] = {{TQ_LEGACY_USB_VID, TQ_LEGACY_USB_PID},
                                {TQ_USB_VID, TQ_USB_PID}};
    for (int i = 0; i < 2; ++i) {
      hotplugIds_[i] = usb_->addHotplug(ids[i][0], ids[i][1],
                                        [this](const tqusb::UsbDescriptor&, bool arrived) {
                                          // The callback just records the event. pumpEvents
                                          // decides afterwards whether it leads to a listing or is
                                          // merely counted, which depends on whether the library
                                          // is in the middle of a call.
                                          events_.push_back(arrived);
                                        });
      if (hotplugIds_[i] < 0) qWarning("Could not watch USB id %04x %04x: %d", ids[i][0],
                                       ids[i][1], hotplugIds_[i]);
    }
  });
}

ZorviUSBDeviceController::~ZorviUSBDeviceController() {
  shared_.reset();  // queued delegate calls find no controller and do nothing
  // The context, the list and the hot-plug registrations belong to the device thread, so they are
  // released there. Tasks queued earlier, a firmware write included, still run before this one.
  postDevice([this] {
    for (int id : hotplugIds_)
      if (id > 0) usb_->removeHotplug(id);
    tqusb_tqlist_free(connectedTessels_);
    connectedTessels_ = nullptr;
    if (ctx_) tqusb_exit(ctx_);
    ctx_ = nullptr;
  });
  // Leave after the cleanup task: run() stops only once the queue is empty.
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
}

// ---- threads ----

void ZorviUSBDeviceController::run(std::stop_token stop) {
  // One loop serves three sources in this order: queued tasks, a rescan whose delay has passed,
  // then USB events. The mutex is held just for the queue and the rescan fields, and released
  // around the work itself, because that work may lock it again, as usbDeviceAdded does when it
  // schedules a rescan.
  std::unique_lock lk(mu_);
  for (;;) {
    if (!tasks_.empty()) {
      Task t = std::move(tasks_.front());
      tasks_.pop_front();
      busy_ = true;
      lk.unlock();
      t();
      lk.lock();
      busy_ = false;
      continue;
    }
    if (stop.stop_requested()) return;
    const auto now = std::chrono::steady_clock::now();
    const bool rescanDue = rescanPending_ && now >= rescanAt_;
    // Cleared before the listing runs, so that a rescan scheduled by that listing is not wiped
    // out.
    if (rescanDue) rescanPending_ = false;
    busy_ = true;
    lk.unlock();
    if (rescanDue) {
      qInfo("Rescan devices");
      usbDeviceAdded(0, 0);
    }
    pumpEvents(options_.eventPollMs, false);
    lk.lock();
    busy_ = false;
    if (!tasks_.empty() || stop.stop_requested()) continue;
    // Sleeps at most 10 ms before polling USB again, or less when a rescan falls due sooner. A new
    // task or a stop request ends the sleep early, but neither is seen during the pumpEvents call
    // above until that returns.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    if (rescanPending_ && rescanAt_ < until) until = rescanAt_;
    wake_.wait_until(lk, stop, until, [this] { return !tasks_.empty(); });
  }
}

void ZorviUSBDeviceController::postDevice(Task task) {
  {
    std::lock_guard g(mu_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void ZorviUSBDeviceController::toMain(std::function<void(ZorviDeviceControllerDelegate&)> call) {
  // The weak pointer is taken now, but the delegate is looked up when the call runs on the main
  // thread. A delegate replaced in between therefore means the new one gets the call, and a
  // cleared one means the call is dropped.
  std::weak_ptr<Shared> weak = shared_;
  main_.post([weak, call = std::move(call)] {
    if (auto s = weak.lock(); s && s->delegate) call(*s->delegate);
  });
}

void ZorviUSBDeviceController::toMain(std::function<void(ZorviDeviceControllerDelegate&)> call,
                                      Message needs) {
  // The delegate is asked on the main thread, right before the call, so the device thread never
  // touches it.
  toMain([needs, call = std::move(call)](ZorviDeviceControllerDelegate& d) {
    if (d.handles(needs)) call(d);
  });
}

void ZorviUSBDeviceController::waitForDeviceThread() {
  // Repeats because delivering events can queue tasks or ask for another listing; gives up after
  // 1000 rounds. Must not be called on the device thread, which would then wait for itself.
  for (int round = 0; round < 1000; ++round) {
    // Asked on the device thread, which owns the hot-plug state.
    std::promise<bool> idle;
    postDevice([&] {
      pumpEvents(0, false);
      std::lock_guard g(mu_);
      const bool rescanDue = rescanPending_ && std::chrono::steady_clock::now() >= rescanAt_;
      idle.set_value(tasks_.empty() && !rescanDue && !relist_);
    });
    if (idle.get_future().get()) return;
  }
}

// ---- hot-plug and listing (device thread) ----

void ZorviUSBDeviceController::pumpEvents(int timeoutMs, bool countOnly) {
  // Events are handled in arrival order. A removal takes effect at once, while arrivals are
  // gathered into one listing at the end: "left, arrived" clears the tiles, sets the count to 1
  // and then lists once.
  usb_->handleEvents(timeoutMs);
  std::vector<bool> batch;
  // Swapped out before the loop because handling an event can reach the library, whose status
  // callback may pump again and append to events_; the loop must not walk a vector that grows.
  batch.swap(events_);
  bool arrived = false;
  for (bool a : batch) {
    if (!a) {
      if (countOnly)
        deviceConnected_ = 0;
      else
        usbDeviceRemoved();
      continue;
    }
    arrived = true;
    deviceConnected_ += 1;
  }
  if (countOnly) {
    // A listing here would re-enter the library from inside its own call. The flag leaves it to
    // the next pump outside one.
    if (arrived && connectionState_ == 0) relist_ = true;
    return;
  }
  if (arrived || relist_) {
    relist_ = false;
    // One listing covers every arrival of the batch; each one was counted above.
    usbDeviceAdded(0, 0);
  }
}

void ZorviUSBDeviceController::ensureContext() {
  if (ctx_) return;
  // The library reports through status(), which runs inside library calls made on this thread. If
  // no context results, ctx_ stays null, which is why callers test it after this call.
  tqusb_init_with(&ctx_, [this](tq_status_code c, void* arg) { return status(c, arg); }, usb_);
  tqusb_legacy();
}

void ZorviUSBDeviceController::remakeContext() {
  if (ctx_) tqusb_exit(ctx_);
  ctx_ = nullptr;
  ensureContext();
}

// The two ids are just logged; the listing covers whatever the library finds. Returns false when
// an accessory was restarted and the rest of the list was left to the delayed rescan, true in the
// other cases.
bool ZorviUSBDeviceController::usbDeviceAdded(uint16_t vendor, uint16_t product) {
  qInfo("Device added %04x %04x state %d", vendor, product, connectionState_.load());
  // Arrivals during a write are the accessory re-enumerating: the write reads the count.
  if (connectionState_ != 0) return true;
  // Made even when no delegate takes descriptions: setDelegate reads a non-null ctx_ as the sign
  // that there may be something to list.
  ensureContext();
  if (!ctx_ || !delegateLists_) return true;
  tqusb_tqlist_free(connectedTessels_);
  connectedTessels_ = nullptr;
  if (tqusb_list_tq(ctx_, &connectedTessels_) != 0 || !connectedTessels_) return true;
  for (const tq_list_t* node = connectedTessels_; node; node = node->next) {
    // An accessory answering version 0 is restarted once and looked at again after rescanDelay. If
    // it still answers 0, forcedReboot_ is set by then and it is listed as it is, which prevents
    // an endless restart loop. A later non-zero version clears the flag and allows a new restart.
    if (node->appVersion == 0 && !forcedReboot_) {
      qInfo("Turn tessel on and wait 2.5 seconds before refresh");
      forcedReboot_ = true;
      if (tqusb_connect_tq(ctx_, node->identifier.c_str()) == 0) tqusb_reboot(ctx_);
      tqusb_disconnect_tq(ctx_);
      // The rescan fields are shared with run() under this mutex. The lock is taken after the
      // library calls, so a slow restart does not block threads posting tasks.
      std::lock_guard g(mu_);
      rescanPending_ = true;
      rescanAt_ = std::chrono::steady_clock::now() + options_.rescanDelay;
      return false;
    }
    forcedReboot_ = node->appVersion == 0;
    listOne(*node);
  }
  return true;
}

void ZorviUSBDeviceController::listOne(const tq_list_t& node) {
  ListedSettings settings;
  // A failed link does not stop the listing: its code is carried into envRc, the environment steps
  // are skipped, and the accessory is still reported with connection 0 and empty network texts.
  const int linkRc = tqusb_connect_tq(ctx_, node.identifier.c_str());
  tq_env_entry* env = nullptr;
  const int envRc = linkRc == 0 ? tqusb_get_env(ctx_, &env) : linkRc;
  if (envRc == 0) {
    // The mode is the second byte, read as signed: 0, 2 gives connection 2, while a second byte of
    // 0xFF gives -1.
    if (const auto* mode = GetValue(env, "MODE"); mode && mode->size() >= 2)
      settings.connection = static_cast<int8_t>((*mode)[1]);
    if (!env) qInfo("ERR_OK on get env, env NULL");
    settings.noCameraDue = GetValue(env, "nocamera") == nullptr;
    if (const auto* wp = GetValue(env, "WP")) readWP(*wp, &settings);
  }
  tqusb_tqenv_free(env);
  // The first block is freed and reset here, since the second read below may be skipped and the
  // later free would otherwise release the same block twice. The values needed from it are already
  // copied into settings.
  env = nullptr;

  int remoteVersion = 0;
  if (node.rcConnected) {
    // A remote that is paired but does not answer within the timeout is reported with version 0;
    // the accessory is listed all the same.
    if (tqusb_connect_rc(ctx_, &remoteVersion, 20000000) != 0) remoteVersion = 0;
    tqusb_disconnect_rc();
  }

  // The block is read afresh and written back whole with the key added. The next listing finds the
  // key, so an accessory that kept it is not written again.
  if (envRc == 0 && settings.noCameraDue && tqusb_get_env(ctx_, &env) == 0 && env) {
    qInfo("Set cameramode");
    const uint8_t one = '1';
    if (SetValue(&env, "nocamera", &one, 1) == 0) tqusb_write_env(ctx_, env);
  }
  tqusb_tqenv_free(env);
  tqusb_disconnect_tq(ctx_);

  QString serial;
  if (node.serial) {
    serial = QString::fromLatin1(node.serial->data(), static_cast<qsizetype>(node.serial->size()));
    // A 14-character serial becomes 15 characters with the leading W; other lengths pass
    // unchanged, and a missing serial stays empty.
    if (serial.size() == 14) serial.prepend(QLatin1Char('W'));
  }
  QVariantMap d;
  d[QStringLiteral("tesselName")] = node.name ? QString::fromLatin1(node.name->c_str()) : QString();
  d[QStringLiteral("tesselID")] = QString::fromLatin1(node.identifier.c_str());
  d[QStringLiteral("tesselVersion")] =
      QVariant::fromValue(Version::initWithTQVersion(static_cast<uint8_t>(node.appVersion)));
  d[QStringLiteral("tesselSerial")] = serial;
  d[QStringLiteral("tesselRemote")] = node.rcConnected != 0;
  d[QStringLiteral("tesselRemoteVersion")] = remoteVersion;
  d[QStringLiteral("tesselSSID")] = settings.ssid;
  d[QStringLiteral("tesselPassPhrase")] = settings.passPhrase;
  d[QStringLiteral("tesselConnection")] = settings.connection;
  d[QStringLiteral("tesselRemoteID")] =
      node.rcName ? QString::fromLatin1(node.rcName->c_str()) : QString();
  toMain([d](ZorviDeviceControllerDelegate& del) { del.addDirectUSBDescription(d); },
         Message::AddDirectUSBDescription);
}

void ZorviUSBDeviceController::usbDeviceRemoved() {
  // A removal sets the count to zero instead of lowering it by one, because connect and
  // environment reports also raise it: it tells whether something is there, not how many.
  deviceConnected_ = 0;
  tqusb_tqlist_free(connectedTessels_);
  connectedTessels_ = nullptr;
  toMain([](ZorviDeviceControllerDelegate& d) { d.clearDirectDescriptions(); },
         Message::ClearDirectDescriptions);
}

// ---- main-thread entry points ----

void ZorviUSBDeviceController::setDelegate(ZorviDeviceControllerDelegate* delegate) {
  shared_->delegate = delegate;
  // An atomic copy for the device thread, which must not read the delegate. The answer is taken
  // here once, so a delegate that changes its mind has to be set again.
  delegateLists_ = delegate && delegate->handles(Message::AddDirectUSBDescription);
  postDevice([this] {
    if (ctx_) usbDeviceAdded(0, 0);  // an accessory arrived before there was a delegate
  });
}

void ZorviUSBDeviceController::rescanDevices() {
  postDevice([this] {
    qInfo("Rescan devices");
    usbDeviceAdded(0, 0);
  });
}

std::shared_ptr<const QByteArray> ZorviUSBDeviceController::readImage(const QString& path) {
  QFile f(path);
  // The size is checked again after reading at most one byte over the limit, so a file that grows
  // in between is refused too: 1048576 bytes pass, 1048577 do not.
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFirmwareSize) return nullptr;
  auto image = std::make_shared<QByteArray>(f.read(kMaxFirmwareSize + 1));
  if (image->isEmpty() || image->size() > kMaxFirmwareSize) return nullptr;
  return image;
}

bool ZorviUSBDeviceController::loadFirmware(const QString& path, const QString& identifier) {
  if (connectionState_ != 0) return false;
  auto image = readImage(path);
  if (!image) {
    qWarning("Invalid firmware file");
    return false;
  }
  int idle = 0;
  // Claims the write in one step, after the slower file read. From here until the state returns to
  // 0, further loads are refused and arrivals start no listing. The image is already in memory, so
  // the file may change while the task waits.
  if (!connectionState_.compare_exchange_strong(idle, 1)) return false;
  postDevice([this, id = identifier.toStdString(), image] { writeFirmware(id, image); });
  return true;
}

bool ZorviUSBDeviceController::loadRCFirmware(const QString& mainPath, const QString& uiPath,
                                              const QString& identifier) {
  if (connectionState_ != 0) return false;
  auto mainImage = readImage(mainPath);
  if (!mainImage) {
    qWarning("Invalid firmware file");
    return false;
  }
  auto uiImage = readImage(uiPath);
  // Both images are read before the state is claimed, so a bad second file leaves the controller
  // idle and nothing has been sent.
  if (!uiImage) {
    qWarning("Invalid RC file");
    return false;
  }
  int idle = 0;
  if (!connectionState_.compare_exchange_strong(idle, 1)) return false;
  postDevice([this, id = identifier.toStdString(), mainImage, uiImage] {
    writeRemoteFirmware(id, mainImage, uiImage);
  });
  return true;
}

// ---- device thread: the write ----

void ZorviUSBDeviceController::writeFirmware(std::string identifier,
                                             std::shared_ptr<const QByteArray> image) {
  // Starts from a new context, dropping whatever link an earlier task left. If none can be made,
  // code 4 takes the same path as a failed connection.
  remakeContext();
  int rc = ctx_ ? tqusb_connect_tq(ctx_, identifier.c_str()) : 4;
  if (rc != 0) {
    // Nothing was written: back to idle so later loads are taken and the window closes.
    qWarning("Error connecting to %s of %d", identifier.c_str(), rc);
    connectionState_ = 0;
    toMain([rc](ZorviDeviceControllerDelegate& d) { d.tesselFirmwareUpdateDone(rc); });
    return;
  }
  toMain([](ZorviDeviceControllerDelegate& d) { d.clearDirectDescriptions(); });
  connectionState_ = 2;
  qInfo("Call write_fw");
  rc = tqusb_write_fw(ctx_, reinterpret_cast<const uint8_t*>(image->constData()),
                      static_cast<int>(image->size()));
  qInfo("Write completed %d", rc);
  // Set before the delegate is told, so that a new load started from tesselFirmwareUpdateDone is
  // not refused as busy.
  connectionState_ = 0;
  toMain([rc](ZorviDeviceControllerDelegate& d) { d.tesselFirmwareUpdateDone(rc); });
}

void ZorviUSBDeviceController::writeRemoteFirmware(std::string identifier,
                                                   std::shared_ptr<const QByteArray> mainImage,
                                                   std::shared_ptr<const QByteArray> uiImage) {
  const auto bytes = [](const QByteArray& b) {
    return reinterpret_cast<const uint8_t*>(b.constData());
  };
  // Shared by the early exits and the normal end: the state goes idle first, then the delegate
  // hears the code, as in writeFirmware.
  const auto finish = [this](int rc) {
    connectionState_ = 0;
    toMain([rc](ZorviDeviceControllerDelegate& d) { d.RCFirmwareUpdateDone(rc); });
  };
  remakeContext();
  int rc = ctx_ ? tqusb_connect_tq(ctx_, identifier.c_str()) : 4;
  if (rc != 0) {
    // Nothing was written: back to idle so later loads are taken and the window closes.
    qWarning("Error connecting to %s of %d", identifier.c_str(), rc);
    return finish(rc);
  }
  int version = 0;
  rc = tqusb_connect_rc(ctx_, &version, kRemoteTimeoutUs);
  if (rc != 0) {
    qWarning("Error connecting to remote of %s of %d ver %d", identifier.c_str(), rc, version);
    // The accessory link is already open at this point and has to be closed when its remote does
    // not answer.
    tqusb_disconnect_tq(ctx_);
    return finish(rc);
  }
  toMain([](ZorviDeviceControllerDelegate& d) { d.clearDirectDescriptions(); });
  connectionState_ = 2;
  qInfo("Call write_rcfw");
  rc = tqusb_write_rcfw(ctx_, bytes(*mainImage), static_cast<int>(mainImage->size()),
                        bytes(*uiImage), static_cast<int>(uiImage->size()), kRemoteTimeoutUs);
  qInfo("Write completed %d", rc);
  // The second attempt needs a new context and both links, accessory first, since the remote is
  // reached through it. When either link fails, rc keeps the first write's code and that is what
  // the delegate gets; otherwise the retry's code replaces it.
  if (rc != 0) {
    tqusb_connect_rc(ctx_, &version, kRemoteTimeoutUs);
    tqusb_disconnect_tq(ctx_);
    remakeContext();
    if (tqusb_connect_tq(ctx_, identifier.c_str()) == 0 &&
        tqusb_connect_rc(ctx_, &version, kRemoteTimeoutUs) == 0) {
      qInfo("Retry write_rcfw");
      rc = tqusb_write_rcfw(ctx_, bytes(*mainImage), static_cast<int>(mainImage->size()),
                            bytes(*uiImage), static_cast<int>(uiImage->size()),
                            kRemoteTimeoutUs);
      qInfo("Retry completed %d", rc);
    }
  }
  tqusb_connect_rc(ctx_, &version, kRemoteTimeoutUs);  // the remote's version once more
  tqusb_disconnect_tq(ctx_);
  remakeContext();
  qInfo("rc updatedone");
  finish(rc);
}

int ZorviUSBDeviceController::status(tq_status_code code, void* arg) {
  // Runs inside a library call on the device thread, so it must not start another listing or
  // write; it posts to the main thread or updates the counters. A usual write goes 2, then 3 when
  // the application is started, then 0 when the accessory drops off the bus.
  switch (code) {
    case ST_TQ_PROGRESS: {
      const auto percent = static_cast<unsigned>(tq_status_int(arg));
      toMain([percent](ZorviDeviceControllerDelegate& d) { d.setUpdateProgress(percent); },
             Message::SetUpdateProgress);
      break;
    }
    case ST_TQ_DISCONNECT: {
      qInfo("Disconnect state=%d", connectionState_.load());
      deviceConnected_ = 0;
      // Only the end of a write leaves 3; 1 and 2 belong to the write task.
      int three = 3;
      // The exchange acts on 3 alone, so a disconnect during a listing (0) or in the middle of a
      // write (2) leaves the state as it was.
      connectionState_.compare_exchange_strong(three, 0);
      break;
    }
    case ST_TQ_CONNECT:
    case ST_TQ_READ_ENV:
      // Counted only: the write task alone writes firmware.
      deviceConnected_ += 1;
      break;
    case ST_TQ_RUN_BOOTLOAD:
      toMain([](ZorviDeviceControllerDelegate& d) { d.setAppRebooting(); },
             Message::SetAppRebooting);
      break;
    case ST_TQ_RUN_MAIN_APP: {
      int two = 2;
      // Moves on only from a running write. An accessory starting its application after a restart
      // asked for by a listing finds 0 here and changes nothing.
      connectionState_.compare_exchange_strong(two, 3);
      break;
    }
    case ST_RC_CONNECTING:
    case ST_RC_CONNECTED: {
      // One delegate call serves both reports: false while the remote is being connected, true
      // once it is.
      const bool connected = code == ST_RC_CONNECTED;
      qInfo("%s", connected ? "RC connect" : "RC connecting");
      toMain([connected](ZorviDeviceControllerDelegate& d) { d.setRCConnecting(connected); });
      break;
    }
    case ST_RC_RUN_BOOTLOAD:
      qInfo("RC Run bootload");
      toMain([](ZorviDeviceControllerDelegate& d) { d.setRCBootload(); });
      break;
    case ST_TQ_LOG:
      qDebug("Debug message: %s", static_cast<const char*>(arg));
      break;
    case ST_TQ_QUERY_CONNECTED:
      // The library waits here for the accessory to come back: deliver its arrival.
      pumpEvents(0, true);
      // Answers 0 after a disconnect until an arrival has been counted, which is how the waiting
      // library call learns that the accessory is back.
      if (arg) *static_cast<int*>(arg) = deviceConnected_;
      break;
    default:
      qDebug("Status Function %d", static_cast<int>(code));
      break;
  }
  return 0;
}

// ---- environment ----

void ZorviUSBDeviceController::usbDeviceOpenEnvironment(
    const QString& identifier, std::function<void(EnvironmentList)> done) {
  postDevice([this, id = identifier.toStdString(), done = std::move(done)] {
    EnvironmentList list;
    ensureContext();
    if (ctx_ && tqusb_connect_tq(ctx_, id.c_str()) == 0) {
      auto env = std::make_shared<AccessoryEnvironment>();
      // The list is handed over only when the read succeeded and gave at least one entry.
      // Otherwise `env` frees what it holds and `done` receives a null list.
      if (tqusb_get_env(ctx_, &env->head) == 0 && env->head) list = env;
      tqusb_disconnect_tq(ctx_);
    }
    std::weak_ptr<Shared> weak = shared_;
    main_.post([weak, done, list] {
      // `done` is dropped when the controller is gone by then, so callers cannot count on it for
      // releasing resources.
      if (weak.lock()) done(list);
    });
  });
}

void ZorviUSBDeviceController::usbDeviceWriteEnvironment(EnvironmentList list,
                                                         const QString& identifier,
                                                         std::function<void(int)> done) {
  postDevice([this, list, id = identifier.toStdString(), done = std::move(done)] {
    // Stays -1 when there is no context or link, which tells "never sent" apart from a code
    // returned by the write itself. The captured list keeps the entries alive until the task has
    // run.
    int rc = -1;
    ensureContext();
    if (ctx_ && tqusb_connect_tq(ctx_, id.c_str()) == 0) {
      rc = tqusb_write_env(ctx_, list ? list->head : nullptr);
      tqusb_disconnect_tq(ctx_);
      remakeContext();
    }
    std::weak_ptr<Shared> weak = shared_;
    main_.post([weak, done, rc] {
      if (weak.lock()) done(rc);
    });
  });
}

QString ZorviUSBDeviceController::environmentString(const EnvironmentList& list,
                                                    const char* key) {
  // A null list and a missing key both give an empty string, so the caller cannot tell them apart
  // from an empty value.
  if (!list) return {};
  const auto* v = GetValue(list->head, key);
  return v ? ascii(v->data(), v->size()) : QString();
}

int ZorviUSBDeviceController::setEnvironmentString(const EnvironmentList& list,
                                                   const QString& value, const char* key) {
  // The whole text is checked before the list is touched, so a refused value leaves the old one in
  // place. ASCII also makes the byte count equal the character count.
  for (QChar c : value)
    if (c.unicode() > 0x7F) return 3;  // the accessory keeps ASCII only
  return setEnvironmentData(list, value.toLatin1(), key);
}

int ZorviUSBDeviceController::setEnvironmentData(const EnvironmentList& list,
                                                 const QByteArray& value, const char* key) {
  if (!list) return 3;
  // The head is passed by address, so the call can change which entry comes first. The value is
  // stored by its length, with no terminating zero counted.
  return SetValue(&list->head, key, reinterpret_cast<const uint8_t*>(value.constData()),
                  static_cast<int>(value.size()));
}

}  // namespace qb::devices
