// libFuzzer: the application version document as the version check reads it, compared with a
// few installed versions and its news split into lines as the update dialog does.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "app/shell/VersionDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto document =
      qb::shell::VersionDocument::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  if (!document) return 0;
  for (const char* installed : {"0.0.0.0", "2.0.3.100", "127.127.127.2047", "2.0.0"})
    (void)document->needUpdate(QString::fromLatin1(installed));
  if (document->news()) (void)document->news()->split(QStringLiteral("\\n"));
  return 0;
}
