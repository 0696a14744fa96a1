// The application's one owner of the wireless accessory link. It watches the bus for the
// accessory's two USB ids, lists attached accessories and reports each to its delegate as an
// accessory description, reads and writes the accessory environment, and writes accessory
// firmware. Every tqusb call and every hot-plug callback runs on the controller's own device
// thread, one at a time, so work asked for during a firmware write waits behind it; the
// delegate and the callers' completions are called through the main-thread executor only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/tqusb/UsbTransport.h"
#include "libs/tqusb/tqusb.h"
#include "platform/executor/Executor.h"

namespace qb::devices {

// What the controller tells the application. Every method has an empty default; `handles`
// says which optional ones the delegate wants (the controller asks before sending
// addDirectUSBDescription, setUpdateProgress, setAppRebooting, and clearDirectDescriptions
// when an accessory went away).
class ZorviDeviceControllerDelegate {
 public:
  enum class Message { AddDirectUSBDescription, ClearDirectDescriptions, SetUpdateProgress,
                       SetAppRebooting };
  virtual ~ZorviDeviceControllerDelegate() = default;
  virtual bool handles(Message) const { return false; }

  // One accessory description (the "tessel…" keys) per listed accessory.
  virtual void addDirectUSBDescription(const QVariantMap&) {}
  virtual void clearDirectDescriptions() {}
  virtual void setUpdateProgress(unsigned /*percent*/) {}
  virtual void setAppRebooting() {}
  virtual void setRCConnecting(bool) {}
  virtual void setRCBootload() {}
  // After an accessory firmware write, also one that could not start (0 success).
  virtual void tesselFirmwareUpdateDone(int) {}
  // After a remote firmware write, also one that could not start (0 success).
  virtual void RCFirmwareUpdateDone(int) {}
};

// An accessory environment read from the device; shared so it can travel between threads.
struct AccessoryEnvironment {
  AccessoryEnvironment() = default;
  AccessoryEnvironment(const AccessoryEnvironment&) = delete;
  AccessoryEnvironment& operator=(const AccessoryEnvironment&) = delete;
  ~AccessoryEnvironment() { tqusb_tqenv_free(head); }
  tq_env_entry* head = nullptr;
};
using EnvironmentList = std::shared_ptr<AccessoryEnvironment>;

class ZorviUSBDeviceController {
 public:
  struct Options {
    // Before listing again an accessory restarted for answering application version 0.
    std::chrono::milliseconds rescanDelay{2500};
    // Longest wait for hot-plug events while the device thread has nothing else to do.
    int eventPollMs = 100;
  };
  static constexpr qint64 kMaxFirmwareSize = 1048576;
  static constexpr long kRemoteTimeoutUs = 20000000;

  // Starts the device thread and watches both accessory ids; devices already attached are
  // reported as arrivals. `main` runs the delegate calls and must outlive the controller.
  ZorviUSBDeviceController(std::shared_ptr<tqusb::UsbTransport> usb,
                           qb::platform::Executor& main, Options options);
  ZorviUSBDeviceController(std::shared_ptr<tqusb::UsbTransport> usb,
                           qb::platform::Executor& main)
      : ZorviUSBDeviceController(std::move(usb), main, Options{}) {}
  // Waits for the device thread's current call to end. Main thread.
  ~ZorviUSBDeviceController();
  ZorviUSBDeviceController(const ZorviUSBDeviceController&) = delete;
  ZorviUSBDeviceController& operator=(const ZorviUSBDeviceController&) = delete;

  // Main thread. Not owned; when an accessory arrived before, lists at once.
  void setDelegate(ZorviDeviceControllerDelegate* delegate);
  ZorviDeviceControllerDelegate* delegate() const { return shared_->delegate; }
  void rescanDevices();

  // Main thread. Answers false (and logs "Invalid firmware file") for a missing, unreadable
  // or too large image, and false while another write is asked for or running; otherwise
  // the write is queued and its end reported by tesselFirmwareUpdateDone.
  bool loadFirmware(const QString& path, const QString& identifier);
  // As loadFirmware for the remote paired with that accessory: its main image and its
  // user-interface image ("Invalid RC file" for the latter); a failed write is tried once
  // more over a fresh link; the end is reported by RCFirmwareUpdateDone.
  bool loadRCFirmware(const QString& mainPath, const QString& uiPath, const QString& identifier);

  // Queued behind any running write; `done` runs on the main thread. The list is empty when
  // the link did not open or the block was unreadable.
  void usbDeviceOpenEnvironment(const QString& identifier,
                                std::function<void(EnvironmentList)> done);
  // Writes the list and restarts the accessory: -1 when the link does not open, else the
  // write's code.
  void usbDeviceWriteEnvironment(EnvironmentList list, const QString& identifier,
                                 std::function<void(int)> done);
  // Changes on a list the caller holds (not while a write of it is queued).
  static QString environmentString(const EnvironmentList& list, const char* key);
  static int setEnvironmentString(const EnvironmentList& list, const QString& value,
                                  const char* key);
  static int setEnvironmentData(const EnvironmentList& list, const QByteArray& value,
                                const char* key);

  // 0 idle, 1 a firmware load was asked for, 2 a write runs, 3 the write told the accessory
  // to start its application.
  int connectionState() const { return connectionState_.load(); }
  int deviceConnected() const { return deviceConnected_.load(); }

  // For tests: returns once the device thread has delivered every hot-plug event and run
  // every task due now (a rescan waiting for its delay is not due).
  void waitForDeviceThread();

 private:
  struct Shared {
    ZorviDeviceControllerDelegate* delegate = nullptr;
  };
  using Task = std::function<void()>;

  void run(std::stop_token stop);
  void postDevice(Task task);
  void toMain(std::function<void(ZorviDeviceControllerDelegate&)> call,
              ZorviDeviceControllerDelegate::Message needs);
  void toMain(std::function<void(ZorviDeviceControllerDelegate&)> call);

  // Device thread only.
  void ensureContext();
  void remakeContext();
  bool usbDeviceAdded(uint16_t vendor, uint16_t product);
  void usbDeviceRemoved();
  // Delivers pending hot-plug events. Nested inside a library call they only count.
  void pumpEvents(int timeoutMs, bool countOnly);
  void listOne(const tq_list_t& node);
  int status(tq_status_code code, void* arg);
  void writeFirmware(std::string identifier, std::shared_ptr<const QByteArray> image);
  void writeRemoteFirmware(std::string identifier, std::shared_ptr<const QByteArray> mainImage,
                           std::shared_ptr<const QByteArray> uiImage);
  // Whole, non-empty and at most kMaxFirmwareSize bytes, or none.
  static std::shared_ptr<const QByteArray> readImage(const QString& path);

  std::shared_ptr<tqusb::UsbTransport> usb_;
  qb::platform::Executor& main_;
  Options options_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();  // main thread only
  std::atomic<bool> delegateLists_{false};  // the delegate takes accessory descriptions

  std::atomic<int> connectionState_{0};
  std::atomic<int> deviceConnected_{0};

  // Device thread only.
  tqusb_ctx* ctx_ = nullptr;
  tq_list_t* connectedTessels_ = nullptr;
  bool forcedReboot_ = false;
  int hotplugIds_[2] = {0, 0};
  std::vector<bool> events_;  // arrived (true) or left, since the last pump
  bool relist_ = false;       // an arrival was only counted while no write ran

  std::mutex mu_;
  std::condition_variable_any wake_;
  std::deque<Task> tasks_;
  std::chrono::steady_clock::time_point rescanAt_{};
  bool rescanPending_ = false;
  bool busy_ = false;
  std::jthread thread_;
};

}  // namespace qb::devices
