// Process-wide state of the accessory link, shared by the library's source files only.
#pragma once

#include <cstdint>
#include <mutex>

#include "libs/tqusb/tqusb.h"

namespace tqusb::detail {

struct State {
  uint8_t seqno = 0;
  uint8_t lastMsgType = 0;
  int pollDelay = 0;  // µs
  int lineno = 0;
  bool useLegacyUsbId = false;
  char debugBuf[1024] = {};
  int lastUsbError = 0;  // of the last bulk transfer; tells a vanished device from a refusal
};

// Recursive: a status callback may call back into the library on the same thread.
std::recursive_mutex& lock();
State& state();

void sleepUs(long us);
int64_t nowUs();

// Sends "file:line: text\n" to the status callback as ST_TQ_LOG.
void log(const tq_status_fn& status, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace tqusb::detail

#define TQ_LOG(status, ...) ::tqusb::detail::log((status), __FILE_NAME__, __LINE__, __VA_ARGS__)
