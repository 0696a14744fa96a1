/*
 * Plays the device side of the accessory link in memory, on a virtual clock. A bulk write gathers
 * bytes into an inbox, cuts them into frames and hands them to the accessory, whose answers wait
 * as packets until bulk reads fetch them. Loader and exec requests take the accessory off the bus
 * once its reply is read or the clock moves; a later clock step brings it back under a new
 * generation, which leaves older handles dead. Arrivals and departures are queued per hot-plug
 * registration and reach the callbacks only through handleEvents. One recursive bus mutex guards
 * the bus's lists, counters and clock.
 */
#include "libs/tqusb/testing/FakeAccessoryBus.h"

#include <algorithm>
#include <cstring>

#include "libs/tqusb/tqusb.h"

namespace tqusb {
namespace {

// Reads a big-endian 32-bit value at `at`; a payload too short for it reads as 0.
uint32_t get32(const std::vector<uint8_t>& p, size_t at) {
  if (p.size() < at + 4) return 0;
  return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 |
         p[at + 3];
}

}  // namespace

// Stands outside the unnamed namespace because FakeAccessory befriends tqusb::FakeHandle, and this
// class needs its private packets, inbox and generation.
class FakeHandle final : public UsbHandle {
 public:
  FakeHandle(std::shared_ptr<FakeAccessory> a, int generation)
      : a_(std::move(a)), generation_(generation) {}

  // The generation is fixed when the handle is opened, so after a re-enumeration the handle stays
  // dead even though the same accessory is attached again; the host has to list and open it anew.
  bool alive() const { return a_->attached && !a_->gone && a_->generation == generation_; }

  int setConfiguration(int) override { return alive() ? kUsbOk : kUsbErrorNoDevice; }
  int serialNumber(char* out, int size) override {
    if (!alive()) return kUsbErrorNoDevice;
    std::snprintf(out, size, "%s", a_->serial.c_str());
    // Measured from the buffer, not taken from snprintf, whose result would be the untruncated
    // length when the serial does not fit.
    return static_cast<int>(std::strlen(out));
  }
  int maxPacketSize(int interface, uint8_t endpoint) override {
    if (!alive()) return kUsbErrorNoDevice;
    if (interface != 1 || !a_->hasDataInterface) return kUsbErrorNotFound;
    if (endpoint != 0x82 || !a_->hasInEndpoint) return kUsbErrorPipe;
    return a_->maxPacket;
  }
  int claimInterface(int interface) override {
    if (!alive()) return kUsbErrorNoDevice;
    if (interface == 1) a_->packets.clear();  // a fresh link starts with nothing stale
    return kUsbOk;
  }
  int releaseInterface(int) override { return alive() ? kUsbOk : kUsbErrorNoDevice; }
  int controlTransfer(uint8_t, uint8_t, uint16_t, uint16_t, unsigned) override {
    return alive() ? kUsbOk : kUsbErrorNoDevice;
  }

  int bulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred,
                   unsigned) override {
    // The mutex must be recursive: unplug and advance lock it again further down, and so may a
    // script run by handle.
    std::lock_guard<std::recursive_mutex> g(a_->bus->mu_);
    *transferred = 0;
    if (!alive()) return kUsbErrorNoDevice;
    if (endpoint == 0x03) {
      a_->inbox.insert(a_->inbox.end(), data, data + length);
      *transferred = length;
      // The two length bytes count the sequence number, the type and the payload, but not
      // themselves. For 00 05 07 10 AA BB CC, len is 5, the payload is the last 3 bytes and 7
      // bytes leave the inbox. An incomplete frame stays there for the next write to finish.
      while (a_->inbox.size() >= 4 && alive()) {
        const size_t len = size_t(a_->inbox[0]) << 8 | a_->inbox[1];
        if (a_->inbox.size() < 2 + len || len < 2) break;
        FakeFrame f;
        f.seq = a_->inbox[2];
        f.type = a_->inbox[3];
        f.payload.assign(a_->inbox.begin() + 4, a_->inbox.begin() + 2 + len);
        a_->inbox.erase(a_->inbox.begin(), a_->inbox.begin() + 2 + len);
        a_->received.push_back(f);
        // With vanishAfterFrames 2, two frames are handled; the third is recorded in `received`,
        // then the accessory leaves without answering it. The counter ends at -1, which switches
        // the check off.
        if (a_->vanishAfterFrames >= 0 && a_->vanishAfterFrames-- == 0) {
          a_->bus->unplug(*a_);
          break;
        }
        a_->handle(f);
      }
      return kUsbOk;
    }
    if (endpoint != 0x82) return kUsbErrorPipe;
    if (a_->packets.empty()) {
      // Moving the clock can also start or finish a re-enumeration, so a read that times out may
      // find its handle dead next time.
      a_->bus->advance(300000);  // the transfer's time-out passes
      return kUsbErrorTimeout;
    }
    std::vector<uint8_t>& p = a_->packets.front();
    // The packet stays queued, so a retry with a larger buffer can still get it.
    if (static_cast<int>(p.size()) > length) return kUsbErrorOverflow;
    if (!p.empty()) std::memcpy(data, p.data(), p.size());
    *transferred = static_cast<int>(p.size());
    a_->packets.pop_front();
    // Leaving waits for the last packet because detach clears the queue, which would take the
    // reply away from the host.
    if (a_->packets.empty() && a_->reenumeratePending) a_->bus->startReenumeration(*a_);
    return kUsbOk;
  }

 private:
  std::shared_ptr<FakeAccessory> a_;
  int generation_;
};

namespace {

class FakeDevice final : public UsbDevice {
 public:
  FakeDevice(std::shared_ptr<FakeAccessory> a, UsbDescriptor d) : a_(std::move(a)), d_(d) {}
  int descriptor(UsbDescriptor* out) override {
    *out = d_;
    return kUsbOk;
  }
  int open(std::unique_ptr<UsbHandle>* out) override {
    // Devices from addOther carry no accessory: they can be listed but not opened.
    if (!a_) return kUsbErrorAccess;
    if (a_->openFails) return kUsbErrorAccess;
    // Uses the generation seen when the list was made, so an entry from before a re-enumeration
    // answers kUsbErrorNoDevice.
    auto h = std::make_unique<FakeHandle>(a_, gen_ < 0 ? 0 : gen_);
    if (!h->alive()) return kUsbErrorNoDevice;
    *out = std::move(h);
    return kUsbOk;
  }
  int gen_ = -1;

 private:
  std::shared_ptr<FakeAccessory> a_;
  UsbDescriptor d_;
};

}  // namespace

void FakeAccessory::queueReply(const std::vector<uint8_t>& bytes) {
  // With maxPacket 64, 150 bytes become packets of 64, 64 and 22. An exact multiple gets no
  // closing empty packet, while an empty reply still queues one empty packet. maxPacket must be
  // above 0 or the loop would not advance.
  for (size_t off = 0; off < bytes.size() || off == 0; off += maxPacket) {
    if (zeroLengthPackets) packets.emplace_back();
    const size_t n = std::min<size_t>(maxPacket, bytes.size() - off);
    packets.emplace_back(bytes.begin() + off, bytes.begin() + off + n);
    if (bytes.empty()) break;
  }
}

void FakeAccessory::queueFrame(uint8_t seq, uint8_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f = {uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2),
                            seq, type};
  f.insert(f.end(), payload.begin(), payload.end());
  queueReply(f);
}

void FakeAccessory::setEnvironment(const std::vector<uint8_t>& entries) {
  envMemory.assign(1024, 0xFF);
  // The first 8 bytes stand before the entries and are zeroed here, which leaves 1016 of the 1024
  // bytes for entries; longer input is cut.
  std::fill(envMemory.begin(), envMemory.begin() + 8, 0);
  std::copy_n(entries.begin(), std::min<size_t>(entries.size(), 1016), envMemory.begin() + 8);
}

void FakeAccessory::setSerialNumber(const std::string& s) {
  std::fill(identity.begin() + 18, identity.end(), 0);
  std::copy_n(s.begin(), std::min<size_t>(s.size(), 14), identity.begin() + 18);
}

// Offsets in the image are flash addresses, and gaps are filled with zeros: a single 480-byte
// chunk at 0x10000 gives an image of 66016 bytes.
std::vector<uint8_t> FakeAccessory::flashImage() const {
  std::vector<uint8_t> image;
  for (const auto& [addr, bytes] : flash) {
    if (image.size() < addr + bytes.size()) image.resize(addr + bytes.size());
    std::copy(bytes.begin(), bytes.end(), image.begin() + addr);
  }
  return image;
}

// Answers at once with an empty frame and keeps the real status for later TQ_POLL requests. There
// is one slot, so a new deferred request replaces the status of the one before.
void FakeAccessory::deferred(uint8_t seq, uint8_t type, uint8_t status) {
  queueFrame(seq, type, {});
  pendingStatus = status;
  pendingPolls = pollsBeforeReady;
}

void FakeAccessory::handle(const FakeFrame& f) {
  if (script && script(f, *this)) return;
  const uint8_t s = f.seq;
  switch (f.type) {
    case TQ_BOOT_VERSION: return queueFrame(s, f.type, {bootVersion});
    case TQ_APP_VERSION: return queueFrame(s, f.type, {appVersion});
    case TQ_FW_CHUNK: {
      // A chunk is taken only in the loader and only at 484 bytes: a 4-byte address and 480 bytes
      // of data. The acknowledgement is 0 when taken, 1 when refused.
      bool take = runMode == 1 && refuseChunks == 0 && f.payload.size() == 484;
      if (refuseChunks > 0) --refuseChunks;
      if (take) flash[get32(f.payload, 0)].assign(f.payload.begin() + 4, f.payload.end());
      return queueFrame(s, f.type, {uint8_t(take ? 0 : 1)});
    }
    case TQ_READ_MEMORY: {
      const uint32_t addr = get32(f.payload, 0);
      // At most 32 bytes are answered, and bytes outside the two memories read as 0. Reading 32
      // bytes at 0x400003FC gives the last 4 environment bytes and 28 zeros.
      const uint32_t count = std::min<uint32_t>(get32(f.payload, 4), 32);
      std::vector<uint8_t> out(count, 0);
      const std::vector<uint8_t>* mem = nullptr;
      uint32_t base = 0;
      if (addr >= 0x40000000 && addr < 0x40000000 + 1024) mem = &envMemory, base = 0x40000000;
      if (addr >= 0x80000000 && addr < 0x80000000 + 32) mem = &identity, base = 0x80000000;
      for (uint32_t i = 0; mem && i < count && addr - base + i < mem->size(); ++i)
        out[i] = (*mem)[addr - base + i];
      return queueFrame(s, f.type, out);
    }
    case TQ_EXEC:
    case TQ_ENTER_LOADER: {
      queueFrame(s, f.type, {0});
      // The new mode is only noted here; advance applies it when the accessory returns, so until
      // then runMode still tells the old one.
      pendingRunMode = f.type == TQ_EXEC ? 0 : (ignoreEnterLoader ? runMode : 1);
      reenumeratePending = true;
      return;
    }
    case TQ_RUN_MODE: return queueFrame(s, f.type, {uint8_t(runMode)});
    case TQ_WRITE_ENV: {
      // The first 8 bytes keep their value; old entries are wiped, so a shorter block leaves no
      // remains behind it.
      std::fill(envMemory.begin() + 8, envMemory.end(), 0xFF);
      std::copy_n(f.payload.begin(), std::min<size_t>(f.payload.size(), 1016),
                  envMemory.begin() + 8);
      return queueFrame(s, f.type, {0});
    }
    case TQ_RESET: return;
    case TQ_POLL: {
      uint8_t status = pendingStatus;
      // With pollsBeforeReady 2, two polls answer 0 and the third gives the status, which later
      // polls then repeat.
      if (pendingPolls > 0) --pendingPolls, status = 0;
      return queueFrame(s, TQ_POLL, {status});
    }
    case TQ_SHELL:
      return queueFrame(s, f.type, std::vector<uint8_t>(shellOutput.begin(), shellOutput.end()));
    default: break;
  }
  // Deferred requests: local remote-link ones and everything relayed to the remote.
  FakeRemote* r = remote.get();
  uint8_t status = 0;  // 0: never ready
  switch (f.type) {
    case TQ_RC_CONNECT: status = 1; break;
    case TQ_RC_STATUS:
      if (r && r->unlinkedLeft > 0) {
        --r->unlinkedLeft;
        status = 2;
      } else {
        status = r && r->linked ? 1 : 2;
      }
      break;
    default:
      // Relayed types have the high bit set. Without a remote they get no frame at all, not even
      // the empty one, so the host's read times out.
      if (!r || !(f.type & 0x80)) return;
      switch (f.type) {
        case TQ_APP_VERSION | 0x80: status = r->appVersion; break;
        // Shifted by one because 0 means not ready: the application answers 1, the loader 2.
        case TQ_RUN_MODE | 0x80: status = uint8_t(r->runMode + 1); break;
        case TQ_EXEC | 0x80:
          ++r->execs;
          if (!r->ignoreExec) r->runMode = 0;
          // The next this many TQ_RC_STATUS queries answer 2 even if `linked` is true, as if the
          // remote were restarting.
          r->unlinkedLeft = r->unlinkedChecksAfterExec;
          status = 1;
          break;
        case TQ_ENTER_LOADER | 0x80:
          ++r->loaderEntries;
          r->runMode = 1;
          status = 1;
          break;
        case TQ_RC_MAIN_CHUNK:
        case TQ_RC_UI_CHUNK: {
          auto& img = f.type == TQ_RC_MAIN_CHUNK ? r->mainImage : r->uiImage;
          // An empty chunk marks the end of the image.
          if (f.payload.empty())
            (f.type == TQ_RC_MAIN_CHUNK ? r->mainEnded : r->uiEnded) = true;
          img.insert(img.end(), f.payload.begin(), f.payload.end());
          status = 1;
          break;
        }
        case TQ_RC_IMAGE_CHECK: status = r->imageCheckOk ? 1 : 0; break;
        case TQ_RC_CLEAR_PAIRS: ++r->pairClears, status = 1; break;
        default: return;
      }
  }
  deferred(s, f.type, status);
}

FakeAccessoryBus::FakeAccessoryBus() {
  // The functions capture `this`, so the destructor must take them out before the bus is gone.
  tqusb_set_clock([this](long us) { advance(us); }, [this] { return now(); });
}

FakeAccessoryBus::~FakeAccessoryBus() { tqusb_set_clock({}, {}); }

std::shared_ptr<FakeAccessory> FakeAccessoryBus::add(const std::string& serial) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  auto a = std::make_shared<FakeAccessory>(serial);
  // A plain pointer: an accessory kept by a test must not be driven after the bus is destroyed.
  a->bus = this;
  accessories_.push_back(a);
  ++arrivals_;
  notify(*a, true);
  return a;
}

void FakeAccessoryBus::addOther(uint16_t vendor, uint16_t product, uint8_t deviceClass) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  others_.push_back(UsbDescriptor{deviceClass, vendor, product});
}

void FakeAccessoryBus::unplug(FakeAccessory& a) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  a.gone = true;
  a.reenumeratePending = false;
  detach(a, -1);
}

void FakeAccessoryBus::startReenumeration(FakeAccessory& a) {
  a.reenumeratePending = false;
  if (!a.gone) detach(a, now_ + a.reenumerateUs);
}

// Callers hold the bus lock. A departure is counted and announced only if the accessory was
// attached, so unplugging it while it is away adds none. A negative returnsAt means it does not
// come back.
void FakeAccessoryBus::detach(FakeAccessory& a, int64_t returnsAt) {
  if (a.attached) {
    a.attached = false;
    ++departures_;
    notify(a, false);
  }
  a.packets.clear();
  a.inbox.clear();
  a.returnsAt = returnsAt;
}

bool FakeAccessoryBus::attached(const std::string& serial) const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  for (const auto& a : accessories_)
    if (a->serial == serial && a->attached) return true;
  return false;
}

void FakeAccessoryBus::advance(long us) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  now_ += us;
  // Pending departures run first and count from the new time. With reenumerateUs 0 the accessory
  // leaves and returns within one call; with 50000 it needs a later step of at least that much.
  for (auto& a : accessories_)
    if (a->reenumeratePending) startReenumeration(*a);
  for (auto& a : accessories_) {
    if (a->attached || a->gone || a->returnsAt < 0 || now_ < a->returnsAt) continue;
    a->attached = true;
    a->returnsAt = -1;
    ++a->generation;
    a->runMode = a->pendingRunMode;
    ++a->reenumerations;
    ++arrivals_;
    notify(*a, true);
  }
}

// Only queues the event, since callers hold the bus lock and callbacks must run without it.
void FakeAccessoryBus::notify(const FakeAccessory& a, bool arrived) {
  for (auto& [id, h] : hotplugs_)
    if (h.vendor == a.vendor && h.product == a.product)
      h.events.emplace_back(UsbDescriptor{a.deviceClass, a.vendor, a.product}, arrived);
}

int FakeAccessoryBus::deviceList(std::vector<std::shared_ptr<UsbDevice>>* out) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  out->clear();
  for (const auto& a : accessories_) {
    if (!a->attached) continue;
    auto d = std::make_shared<FakeDevice>(a, UsbDescriptor{a->deviceClass, a->vendor, a->product});
    d->gen_ = a->generation;
    out->push_back(d);
  }
  for (const auto& o : others_) out->push_back(std::make_shared<FakeDevice>(nullptr, o));
  return kUsbOk;
}

int FakeAccessoryBus::addHotplug(uint16_t vendor, uint16_t product, UsbHotplugFn fn) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  const int id = nextHotplug_++;
  Hotplug h{vendor, product, std::make_shared<UsbHotplugFn>(std::move(fn)), {}};
  // Devices already attached count as arrivals, delivered with the next events.
  for (const auto& a : accessories_)
    if (a->attached && a->vendor == vendor && a->product == product)
      h.events.emplace_back(UsbDescriptor{a->deviceClass, a->vendor, a->product}, true);
  hotplugs_[id] = std::move(h);
  return id;
}

void FakeAccessoryBus::removeHotplug(int id) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  hotplugs_.erase(id);
}

// Answers at once and leaves the clock alone. Sharing ownership of each callback lets one remove
// its own registration while it runs; events already collected are still delivered after that.
// Order holds within a registration, not across them.
int FakeAccessoryBus::handleEvents(int) {
  std::vector<std::pair<std::shared_ptr<UsbHotplugFn>, std::pair<UsbDescriptor, bool>>> due;
  {
    std::lock_guard<std::recursive_mutex> g(mu_);
    for (auto& [id, h] : hotplugs_) {
      for (const auto& e : h.events) due.emplace_back(h.fn, e);
      h.events.clear();
    }
  }
  // Called without the bus lock, so a callback may use the bus.
  for (const auto& [fn, e] : due) (*fn)(e.first, e.second);
  return kUsbOk;
}

}  // namespace tqusb
