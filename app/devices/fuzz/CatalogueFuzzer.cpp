// The firmware catalogue as it comes from the maker's host.
#include <cstddef>
#include <cstdint>

#include "app/devices/FirmwareCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  (void)qb::devices::FirmwareCatalogue::parse(xml);
  return 0;
}
