/*
 * Turns the catalogue's XML into one dictionary per kind of device. parse() loads the text and
 * read() walks the descriptions, collecting the child texts first and choosing the kind
 * afterwards, so the order of the children does not matter.
 */
#include "app/devices/FirmwareCatalogue.h"

#include <pugixml.hpp>

#include "app/devices/Version.h"
#include "app/devices/ZorviDevice.h"

namespace qb::devices {

FirmwareCatalogue FirmwareCatalogue::read(const pugi::xml_node& document) {
  FirmwareCatalogue c;
  // Gives all the text below an element, nested elements included.
  const pugi::xpath_query stringValue("string(.)");
  for (const pugi::xpath_node& found :
       document.select_nodes(".//CameraDescriptions/CameraDescription")) {
    std::optional<QString> type, version, url, url2;
    for (const pugi::xml_node& child : found.node().children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string name = child.name();
      auto value = [&] {
        return QString::fromStdString(stringValue.evaluate_string(child));
      };
      if (name == "CameraType") type = value();
      else if (name == "FirmwareVersion") version = value();
      else if (name == "FirmwareURL") url = value();
      else if (name == "FirmwareURL2") url2 = value();
    }
    auto entry = [&](const Version& v) {
      QVariantMap e;
      e[QStringLiteral("version")] = QVariant::fromValue(v);
      if (url) e[QStringLiteral("FirmwareURL")] = *url;
      return e;
    };
    // A description without a CameraType is an empty optional, which equals none of the names and
    // is passed over.
    if (type == QLatin1String("WiFiTessel")) {
      if (auto v = Version::initWithTQXMLVersion(version.value_or(QString())))
        c.tessel = entry(*v);
    } else if (type == QLatin1String("WiFiRemote")) {
      if (auto v = Version::initWithTQXMLVersion(version.value_or(QString()))) {
        // The whole entry is replaced, so a later description without a FirmwareURL does not
        // inherit the earlier one's.
        c.remote = entry(*v);
        if (url2) (*c.remote)[QStringLiteral("FirmwareURL2")] = *url2;
      }
    } else if (type == QLatin1String("VX2")) {
      // This conversion has no failure result, so a camera description yields an entry even
      // without a FirmwareVersion.
      c.camera = entry(Version::initWithCameraVersion(version.value_or(QString())));
    }
  }
  return c;
}

std::optional<FirmwareCatalogue> FirmwareCatalogue::parse(const QByteArray& xml) {
  pugi::xml_document doc;
  // Well-formed XML without descriptions gives a catalogue with three empty entries, not none.
  if (!doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()))) return std::nullopt;
  return read(doc);
}

}  // namespace qb::devices
