// The maker's firmware catalogue: an XML document whose "CameraDescription" elements (inside
// "CameraDescriptions") name the newest firmware of each kind of device and where to fetch
// it. Each kind's entry is the dictionary the device models take: "version" (a `Version`),
// "FirmwareURL" and, for the remote, "FirmwareURL2".
#pragma once

#include <QVariantMap>
#include <optional>

namespace pugi {
class xml_node;
}

namespace qb::devices {

struct FirmwareCatalogue {
  std::optional<QVariantMap> tessel;  // "WiFiTessel"
  std::optional<QVariantMap> remote;  // "WiFiRemote"
  std::optional<QVariantMap> camera;  // "VX2"

  // The last usable description of each kind wins; a description of another kind, or an
  // accessory or remote version that is not three numbers, is passed over.
  static FirmwareCatalogue read(const pugi::xml_node& document);
  // None when the text is not XML.
  static std::optional<FirmwareCatalogue> parse(const QByteArray& xml);
};

}  // namespace qb::devices
