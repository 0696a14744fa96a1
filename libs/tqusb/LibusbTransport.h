// UsbTransport over libusb-1.0: one libusb context per transport.
#pragma once

#include "libs/tqusb/UsbTransport.h"

struct libusb_context;

namespace tqusb {

class LibusbTransport final : public UsbTransport {
 public:
  // Answers none (and `error` the libusb code) when libusb would not start.
  static std::shared_ptr<LibusbTransport> create(int* error = nullptr);
  ~LibusbTransport() override;

  int deviceList(std::vector<std::shared_ptr<UsbDevice>>* out) override;
  int addHotplug(uint16_t vendor, uint16_t product, UsbHotplugFn fn) override;
  void removeHotplug(int id) override;
  int handleEvents(int timeoutMs) override;

 private:
  explicit LibusbTransport(libusb_context* ctx);
  struct Hotplug;
  libusb_context* ctx_;
  std::vector<std::unique_ptr<Hotplug>> hotplugs_;
};

}  // namespace tqusb
