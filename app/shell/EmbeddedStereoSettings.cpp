/*
 * Copies the settings file carried in the program's resources to the user's cache folder and
 * appends that folder to XDG_DATA_DIRS, so that the view modes' own lookup can find it. When that
 * lookup already succeeds, nothing is written or changed.
 */
#include "app/shell/EmbeddedStereoSettings.h"

#include <QByteArray>
#include <QFile>
#include <filesystem>
#include <span>
#include <system_error>

#include "app/document/edit/ViewModes.h"
#include "app/shell/ShellResources.h"
#include "libs/common/FileUtil.h"
#include "platform/Xdg.h"

namespace qb::shell {

bool offerEmbeddedStereoSettings() {
  if (!qb::document::threeDSettingsPath().isEmpty()) return true;
  initShellResources();
  QFile embedded(QStringLiteral(":/shell/ThreeDSettings.plist"));
  if (!embedded.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = embedded.readAll();

  namespace fs = std::filesystem;
  const fs::path share = qb::platform::xdgCacheHome() / "com.zorvi.quorbeamStudio" / "share";
  const fs::path file = share / "StereoMenuAgent" / "ThreeDSettings.plist";
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return false;
  QFile present(QString::fromStdString(file.string()));
  // A copy that is absent, unreadable or different in any byte is written anew; an equal one is
  // left alone.
  const bool same = present.open(QIODevice::ReadOnly) && present.readAll() == bytes;
  if (!same &&
      !qb::writeFileAtomically(file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                               std::size_t(bytes.size())),
                               ec))
    return false;

  // With the variable unset or empty the two standard folders are spelled out, since a value
  // naming only our folder would hide them.
  QByteArray dirs = qgetenv("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = "/usr/local/share:/usr/share";
  qputenv("XDG_DATA_DIRS", dirs + ':' + QByteArray::fromStdString(share.string()));
  return !qb::document::threeDSettingsPath().isEmpty();
}

}  // namespace qb::shell
