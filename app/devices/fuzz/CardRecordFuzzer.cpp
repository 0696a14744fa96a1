// The card's version record as the camera (or anyone with the card) wrote it.
#include <cstddef>
#include <cstdint>

#include "app/devices/CameraCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (static_cast<qint64>(size) > qb::devices::kMaxVersionRecordSize) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (auto r = qb::devices::parseCardVersionRecord(bytes)) {
    const QString fw = r->firmwareVersion.value_or(QString());
    (void)qb::devices::cardFirmwareNumber(r->cameraType, fw);
    (void)qb::devices::Version::initWithCameraVersion(fw);
  }
  return 0;
}
