/*
 * Puts libusb behind the abstract USB interfaces, so callers deal in UsbDevice, UsbHandle and
 * integer codes. The transport owns one libusb context; deviceList hands out device wrappers, and
 * opening one yields a handle wrapper that closes itself when destroyed. Negative libusb codes are
 * passed on unchanged beside the kUsbError values set here. Hotplug registrations live in
 * hotplugs_, and their functions are called from libusb's event handling, so handleEvents has to
 * be run regularly. The wrappers do not keep the context alive: release them before the last
 * reference to the transport.
 */
#include "libs/tqusb/LibusbTransport.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>

namespace tqusb {
namespace {

class LibusbHandle final : public UsbHandle {
 public:
  explicit LibusbHandle(libusb_device_handle* h) : h_(h) {}
  ~LibusbHandle() override { libusb_close(h_); }

  int setConfiguration(int configuration) override {
    return libusb_set_configuration(h_, configuration);
  }

  // Answers the string's length or a negative code. Serial index 0 means the device has no such
  // string; then, and when reading the string fails, `out` becomes empty. If the device descriptor
  // cannot be read, `out` is left untouched.
  int serialNumber(char* out, int size) override {
    if (!out || size < 1) return kUsbErrorInvalidParam;
    libusb_device_descriptor d{};
    int rc = libusb_get_device_descriptor(libusb_get_device(h_), &d);
    if (rc < 0) return rc;
    if (d.iSerialNumber == 0) {
      out[0] = 0;
      return kUsbErrorNotFound;
    }
    rc = libusb_get_string_descriptor_ascii(h_, d.iSerialNumber,
                                            reinterpret_cast<unsigned char*>(out), size);
    if (rc < 0) {
      out[0] = 0;
      return rc;
    }
    out[std::min(rc, size - 1)] = 0;
    return rc;
  }

  // Looks at alternate setting 0 of the active configuration alone. An unknown interface gives
  // kUsbErrorNotFound, a known interface without that endpoint gives kUsbErrorPipe.
  int maxPacketSize(int interface, uint8_t endpoint) override {
    libusb_config_descriptor* cfg = nullptr;
    int rc = libusb_get_active_config_descriptor(libusb_get_device(h_), &cfg);
    if (rc < 0) return rc;
    int answer = kUsbErrorNotFound;
    for (int i = 0; i < cfg->bNumInterfaces; ++i) {
      const libusb_interface& itf = cfg->interface[i];
      if (itf.num_altsetting < 1 || itf.altsetting[0].bInterfaceNumber != interface) continue;
      answer = kUsbErrorPipe;
      const libusb_interface_descriptor& alt = itf.altsetting[0];
      for (int e = 0; e < alt.bNumEndpoints; ++e)
        if (alt.endpoint[e].bEndpointAddress == endpoint) {
          // Bits 0 to 10 hold the packet size; the higher bits describe extra transactions per
          // microframe. 0x1400 therefore gives 0x400, which is 1024 bytes.
          answer = alt.endpoint[e].wMaxPacketSize & 0x7FF;
          break;
        }
      break;
    }
    // The descriptor was allocated by libusb, so both loops leave by break rather than return to
    // reach this call.
    libusb_free_config_descriptor(cfg);
    return answer;
  }

  int claimInterface(int interface) override { return libusb_claim_interface(h_, interface); }
  int releaseInterface(int interface) override {
    return libusb_release_interface(h_, interface);
  }

  int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                      unsigned timeoutMs) override {
    // There is no data stage, so success is a count of 0 bytes.
    int rc = libusb_control_transfer(h_, requestType, request, value, index, nullptr, 0,
                                     timeoutMs);
    return rc < 0 ? rc : kUsbOk;
  }

  int bulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred,
                   unsigned timeoutMs) override {
    // On a timeout part of the data may already have moved, so `transferred` matters even when the
    // code is negative.
    return libusb_bulk_transfer(h_, endpoint, data, length, transferred, timeoutMs);
  }

 private:
  libusb_device_handle* h_;
};

class LibusbDevice final : public UsbDevice {
 public:
  // Takes its own reference, which lets the wrapper outlive the device list it was found in.
  explicit LibusbDevice(libusb_device* d) : d_(libusb_ref_device(d)) {}
  ~LibusbDevice() override { libusb_unref_device(d_); }

  int descriptor(UsbDescriptor* out) override {
    libusb_device_descriptor d{};
    int rc = libusb_get_device_descriptor(d_, &d);
    if (rc < 0) return rc;
    out->deviceClass = d.bDeviceClass;
    out->idVendor = d.idVendor;
    out->idProduct = d.idProduct;
    return kUsbOk;
  }

  int open(std::unique_ptr<UsbHandle>* out) override {
    libusb_device_handle* h = nullptr;
    int rc = libusb_open(d_, &h);
    if (rc < 0) return rc;
    *out = std::make_unique<LibusbHandle>(h);
    return kUsbOk;
  }

 private:
  libusb_device* d_;
};

}  // namespace

struct LibusbTransport::Hotplug {
  libusb_hotplug_callback_handle handle = 0;
  // Runs inside libusb's callback, with true for an arrival and false for a departure.
  UsbHotplugFn fn;
};

std::shared_ptr<LibusbTransport> LibusbTransport::create(int* error) {
  libusb_context* ctx = nullptr;
  int rc = libusb_init(&ctx);
  if (error) *error = rc;
  if (rc < 0) return nullptr;
  // The constructor is private, so make_shared could not call it.
  return std::shared_ptr<LibusbTransport>(new LibusbTransport(ctx));
}

LibusbTransport::LibusbTransport(libusb_context* ctx) : ctx_(ctx) {}

LibusbTransport::~LibusbTransport() {
  // Callbacks are deregistered while the context still exists; libusb_exit frees it.
  for (auto& h : hotplugs_) libusb_hotplug_deregister_callback(ctx_, h->handle);
  libusb_exit(ctx_);
}

int LibusbTransport::deviceList(std::vector<std::shared_ptr<UsbDevice>>* out) {
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(ctx_, &list);
  if (n < 0) return static_cast<int>(n);
  out->clear();
  for (ssize_t i = 0; i < n; ++i) out->push_back(std::make_shared<LibusbDevice>(list[i]));
  // The 1 drops the list's own reference on the devices; those kept in `out` survive through the
  // reference each wrapper took.
  libusb_free_device_list(list, 1);
  return kUsbOk;
}

int LibusbTransport::addHotplug(uint16_t vendor, uint16_t product, UsbHotplugFn fn) {
  if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return kUsbErrorOther;
  // libusb keeps this address as user data, so the object lives on the heap and does not move when
  // hotplugs_ grows.
  auto hp = std::make_unique<Hotplug>();
  hp->fn = std::move(fn);
  auto cb = [](libusb_context*, libusb_device* dev, libusb_hotplug_event event,
               void* user) -> int {
    libusb_device_descriptor d{};
    UsbDescriptor desc;
    // If the descriptor cannot be read, `fn` is still called, with a default UsbDescriptor.
    if (libusb_get_device_descriptor(dev, &d) == 0) {
      desc.deviceClass = d.bDeviceClass;
      desc.idVendor = d.idVendor;
      desc.idProduct = d.idProduct;
    }
    static_cast<Hotplug*>(user)->fn(desc, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    // 0 keeps the registration; 1 would make libusb remove it.
    return 0;
  };
  // With the ENUMERATE flag, devices already attached are reported during this call, so `fn` can
  // run before the caller has the id.
  int rc = libusb_hotplug_register_callback(
      ctx_,
      static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                        LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
      LIBUSB_HOTPLUG_ENUMERATE, vendor, product, LIBUSB_HOTPLUG_MATCH_ANY, cb, hp.get(),
      &hp->handle);
  if (rc < 0) return rc;
  int id = hp->handle;
  hotplugs_.push_back(std::move(hp));
  return id;
}

void LibusbTransport::removeHotplug(int id) {
  auto it = std::find_if(hotplugs_.begin(), hotplugs_.end(),
                         [id](const auto& h) { return h->handle == id; });
  if (it == hotplugs_.end()) return;
  // Must come before the erase, which frees the Hotplug that libusb holds as user data.
  libusb_hotplug_deregister_callback(ctx_, (*it)->handle);
  hotplugs_.erase(it);
}

int LibusbTransport::handleEvents(int timeoutMs) {
  // Splits milliseconds into seconds and microseconds: 1500 becomes {1, 500000}. With 0 the call
  // handles what is pending and does not wait.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return libusb_handle_events_timeout_completed(ctx_, &tv, nullptr);
}

}  // namespace tqusb
