#pragma once
// The application version document from the maker's software host: the newest version, the
// news text and the download address, each the first "ZorviStudio3" child of the first
// "Versions", "News" and "DownloadFiles" element at any depth. Read once when it arrives.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace qb::shell {

class VersionDocument {
 public:
  // Markup broken part-way is read up to the fault; null when the text holds no element.
  static std::shared_ptr<const VersionDocument> parse(const QByteArray& xml);

  const std::optional<QString>& newestVersion() const { return newestVersion_; }
  // Line breaks are written as the two characters backslash and n.
  const std::optional<QString>& news() const { return news_; }
  const std::optional<QString>& downloadAddress() const { return downloadAddress_; }

  // Whether the newest version packs to more than `installed`; false without one.
  bool needUpdate(const QString& installed) const;

 private:
  std::optional<QString> newestVersion_;
  std::optional<QString> news_;
  std::optional<QString> downloadAddress_;
};

// The program's version up to its first "-" ("2.0.3.100-beta" is 2.0.3.100); "0.0.0.0" when
// the program has none.
QString installedApplicationVersion();

}  // namespace qb::shell
