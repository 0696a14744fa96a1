// A scripted USB bus for tests: accessories (with an optional paired remote) that answer the
// link's frames as the real ones do, including run modes, memory, deferred replies,
// re-enumeration after loader and exec requests, and packet-sized reads. It also installs a
// virtual clock, so the library's waits cost no time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/tqusb/UsbTransport.h"

namespace tqusb {

struct FakeFrame {
  uint8_t seq = 0;
  uint8_t type = 0;
  std::vector<uint8_t> payload;
};

struct FakeRemote {
  bool linked = true;        // radio link state answered to TQ_RC_STATUS (1, else 2)
  int runMode = 0;           // 0 application, 1 loader
  uint8_t appVersion = 0x49; // 1.1.1
  int unlinkedChecksAfterExec = 1;  // status queries answered "not linked" after an exec
  bool imageCheckOk = true;
  bool ignoreExec = false;          // stays in its loader
  std::vector<uint8_t> mainImage, uiImage;
  bool mainEnded = false, uiEnded = false;
  int execs = 0, loaderEntries = 0, pairClears = 0;
  int unlinkedLeft = 0;
};

class FakeAccessory {
 public:
  explicit FakeAccessory(std::string serial) : serial(std::move(serial)) {
    envMemory.assign(1024, 0xFF);
    identity.assign(32, 0);
  }

  // Identity on the bus.
  std::string serial;
  uint8_t deviceClass = 0xFF;
  uint16_t vendor = 0x2672, product = 0x0001;
  int maxPacket = 64;
  bool hasDataInterface = true, hasInEndpoint = true;
  bool openFails = false;

  // Behaviour.
  int runMode = 0;  // 0 application, 1 loader
  uint8_t appVersion = 0x52, bootVersion = 0x41;
  bool ignoreEnterLoader = false;  // re-enumerates but stays in its application
  int refuseChunks = 0;            // the next this many firmware chunks are refused
  int pollsBeforeReady = 0;        // deferred replies answer "not ready" this many polls
  int reenumerateUs = 50000;       // time off the bus after enter-loader and exec
  int vanishAfterFrames = -1;      // leaves the bus for good after this many frames
  bool zeroLengthPackets = false;  // every reply packet is preceded by an empty one
  std::string shellOutput;
  std::vector<uint8_t> envMemory;  // 1024 bytes at 0x40000000
  std::vector<uint8_t> identity;   // 32 bytes at 0x80000000
  std::map<uint32_t, std::vector<uint8_t>> flash;  // firmware chunks by address
  std::unique_ptr<FakeRemote> remote;
  // Called for every frame before the default handling; answering true skips it.
  std::function<bool(const FakeFrame&, FakeAccessory&)> script;

  // What happened.
  std::vector<FakeFrame> received;
  int reenumerations = 0;

  // Raw bytes the host will read next, split into packets of maxPacket.
  void queueReply(const std::vector<uint8_t>& bytes);
  // A reply frame with the given sequence number and type.
  void queueFrame(uint8_t seq, uint8_t type, const std::vector<uint8_t>& payload);
  void setEnvironment(const std::vector<uint8_t>& entries);  // from offset 8, 0xFF after
  void setSerialNumber(const std::string& fourteen);          // identity bytes 18 to 31
  std::vector<uint8_t> flashImage() const;

 private:
  friend class FakeAccessoryBus;
  friend class FakeHandle;
  void handle(const FakeFrame& f);
  void deferred(uint8_t seq, uint8_t type, uint8_t status);
  bool attached = true;
  bool gone = false;
  int generation = 0;
  int64_t returnsAt = -1;
  int pendingRunMode = 0;
  bool reenumeratePending = false;  // leaves the bus once its reply is read
  std::deque<std::vector<uint8_t>> packets;
  std::vector<uint8_t> inbox;
  uint8_t pendingStatus = 0;
  int pendingPolls = 0;
  class FakeAccessoryBus* bus = nullptr;
};

class FakeAccessoryBus final : public UsbTransport {
 public:
  FakeAccessoryBus();  // installs the virtual clock
  ~FakeAccessoryBus() override;  // restores the real one

  std::shared_ptr<FakeAccessory> add(const std::string& serial);
  void unplug(FakeAccessory& a);  // leaves the bus for good
  // Another device on the bus that is not an accessory.
  void addOther(uint16_t vendor, uint16_t product, uint8_t deviceClass = 0);

  // Read under the bus lock: the device thread moves the clock and counts arrivals while a test
  // watches from its own thread.
  int64_t now() const {
    std::lock_guard<std::recursive_mutex> g(mu_);
    return now_;
  }
  void advance(long us);
  bool attached(const std::string& serial) const;
  // Answer for ST_TQ_QUERY_CONNECTED: the accessory is on the bus.
  int arrivals() const {
    std::lock_guard<std::recursive_mutex> g(mu_);
    return arrivals_;
  }
  int departures() const {
    std::lock_guard<std::recursive_mutex> g(mu_);
    return departures_;
  }

  int deviceList(std::vector<std::shared_ptr<UsbDevice>>* out) override;
  int addHotplug(uint16_t vendor, uint16_t product, UsbHotplugFn fn) override;
  void removeHotplug(int id) override;
  int handleEvents(int timeoutMs) override;

 private:
  friend class FakeAccessory;
  friend class FakeHandle;
  void detach(FakeAccessory& a, int64_t returnsAt);
  void startReenumeration(FakeAccessory& a);
  void notify(const FakeAccessory& a, bool arrived);
  std::vector<std::shared_ptr<FakeAccessory>> accessories_;
  std::vector<UsbDescriptor> others_;
  struct Hotplug {
    uint16_t vendor, product;
    std::shared_ptr<UsbHotplugFn> fn;
    std::deque<std::pair<UsbDescriptor, bool>> events;  // since it was registered
  };
  std::map<int, Hotplug> hotplugs_;
  int nextHotplug_ = 1;
  int64_t now_ = 1000000;
  int arrivals_ = 0, departures_ = 0;
  mutable std::recursive_mutex mu_;
};

}  // namespace tqusb
