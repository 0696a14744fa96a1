// The USB services the accessory link needs, as an interface: the real one is libusb-1.0
// (LibusbTransport), tests put a scripted bus in its place (FakeAccessoryBus).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tqusb {

// Result codes follow libusb's numbering so that logged codes read the same on both sides.
enum UsbResult : int {
  kUsbOk = 0,
  kUsbErrorIo = -1,
  kUsbErrorInvalidParam = -2,
  kUsbErrorAccess = -3,
  kUsbErrorNoDevice = -4,
  kUsbErrorNotFound = -5,
  kUsbErrorBusy = -6,
  kUsbErrorTimeout = -7,
  kUsbErrorOverflow = -8,
  kUsbErrorPipe = -9,
  kUsbErrorNoMem = -11,
  kUsbErrorOther = -99,
};

struct UsbDescriptor {
  uint8_t deviceClass = 0;
  uint16_t idVendor = 0;
  uint16_t idProduct = 0;
};

// An open device. Every call answers kUsbOk or a negative UsbResult unless said otherwise.
class UsbHandle {
 public:
  virtual ~UsbHandle() = default;
  virtual int setConfiguration(int configuration) = 0;
  // The serial-number string descriptor as ASCII, NUL-terminated within `size`; answers its
  // length or a negative code.
  virtual int serialNumber(char* out, int size) = 0;
  // In the active configuration: the interface whose first alternate setting has `interface`
  // as its number, and in it the endpoint `endpoint`. Answers the endpoint's maximum packet
  // size; kUsbErrorNotFound when the interface is missing, kUsbErrorPipe when the endpoint
  // is, another negative code when the configuration could not be read.
  virtual int maxPacketSize(int interface, uint8_t endpoint) = 0;
  virtual int claimInterface(int interface) = 0;
  virtual int releaseInterface(int interface) = 0;
  // A control request without data stage; timeoutMs 0 waits without end.
  virtual int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                              uint16_t index, unsigned timeoutMs) = 0;
  // One bulk transfer; `transferred` gets the bytes moved (also on a time-out).
  virtual int bulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred,
                           unsigned timeoutMs) = 0;
};

class UsbDevice {
 public:
  virtual ~UsbDevice() = default;
  virtual int descriptor(UsbDescriptor* out) = 0;
  virtual int open(std::unique_ptr<UsbHandle>* out) = 0;
};

// Arrived (true) or left (false), with the device's descriptor.
using UsbHotplugFn = std::function<void(const UsbDescriptor&, bool arrived)>;

class UsbTransport {
 public:
  virtual ~UsbTransport() = default;
  // The devices on the bus now; a negative code when the list could not be had.
  virtual int deviceList(std::vector<std::shared_ptr<UsbDevice>>* out) = 0;
  // Calls `fn` for every arrival and departure of a device with these ids (already attached
  // ones count as arrivals). Answers a positive registration id or a negative code.
  virtual int addHotplug(uint16_t vendor, uint16_t product, UsbHotplugFn fn) = 0;
  virtual void removeHotplug(int id) = 0;
  // Delivers pending hot-plug events on the calling thread, waiting at most timeoutMs.
  virtual int handleEvents(int timeoutMs) = 0;
};

}  // namespace tqusb
