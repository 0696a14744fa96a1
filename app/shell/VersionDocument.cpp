#include "app/shell/VersionDocument.h"

#include <QCoreApplication>
#include <pugixml.hpp>
#include <cstring>

#include "libs/common/VersionString.h"

namespace qb::shell {
namespace {

// The first "ZorviStudio3" child of the first element named `container`, in document order.
std::optional<QString> firstEntry(const pugi::xml_document& document, const char* container) {
  const pugi::xml_node found = document.find_node([container](const pugi::xml_node& node) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), container) == 0;
  });
  if (!found) return std::nullopt;
  const pugi::xml_node entry = found.child("ZorviStudio3");
  if (!entry) return std::nullopt;
  return QString::fromUtf8(entry.text().get());
}

}  // namespace

std::shared_ptr<const VersionDocument> VersionDocument::parse(const QByteArray& xml) {
  pugi::xml_document document;
  // Read leniently: markup broken part-way (a root never closed, a mismatched end tag) keeps
  // the tree read up to the fault, which is what the host meant. Text with no element at all
  // is no document.
  const pugi::xml_parse_result read = document.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
  if (!read && !document.document_element()) return nullptr;
  auto parsed = std::make_shared<VersionDocument>();
  parsed->newestVersion_ = firstEntry(document, "Versions");
  parsed->news_ = firstEntry(document, "News");
  parsed->downloadAddress_ = firstEntry(document, "DownloadFiles");
  return parsed;
}

bool VersionDocument::needUpdate(const QString& installed) const {
  if (!newestVersion_) return false;
  return qb::versionStringToUInt(installed.toStdString()) <
         qb::versionStringToUInt(newestVersion_->toStdString());
}

QString installedApplicationVersion() {
  const QString version = QCoreApplication::applicationVersion().section(QLatin1Char('-'), 0, 0);
  return version.isEmpty() ? QStringLiteral("0.0.0.0") : version;
}

}  // namespace qb::shell
