/*
 * Decides whether a folder is a card from the supported camera and which firmware wrote it. The
 * examination first requires real DCIM and MISC folders, then reads the version record in MISC
 * with a size limit, parses it as JSON and takes a firmware number from the version string. Only
 * when neither record file exists does it judge by the names of the media folders. Read and parse
 * failures are reported in the result's error text, while a folder that merely lacks the layout
 * returns without one. Examining can change the card, because a leftover second record is deleted.
 */
#include "app/devices/CameraCard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace qb::devices {
namespace {

enum class Kind { Missing, File, Folder, Other };

// What is at `path` itself; a symbolic link is Other.
Kind kindOf(const QString& path) {
  struct stat st;
  // Any failure of lstat counts as Missing, including a path that may not be searched.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return Kind::Missing;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  return Kind::Other;
}

// A regular file of at most `limit` bytes, read whole.
std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit, QString* error) {
  // O_NOFOLLOW refuses a link in the last path component, and O_NONBLOCK keeps the open from
  // waiting on a pipe. The type is then checked on the descriptor, so it concerns the very thing
  // that was opened.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = QStringLiteral("cannot open %1: %2").arg(path, qt_error_string(errno));
    return std::nullopt;
  }
  QByteArray bytes;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = QStringLiteral("%1 is not a file").arg(path);
  } else if (st.st_size > limit) {
    *error = QStringLiteral("%1 is too large (%2 bytes)").arg(path).arg(st.st_size);
  } else {
    // Read one byte past the limit, so a file that grew since fstat is caught as well.
    bytes.resize(limit + 1);
    qint64 got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
      // A signal interrupted the read before any data arrived, so it is simply tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(errno));
        break;
      }
      if (n == 0) break;
      got += n;
    }
    // An earlier read error is kept and not overwritten. With a limit of 100 the buffer holds 101
    // bytes, so a count of 101 proves the file is too long.
    if (error->isEmpty() && got > limit)
      *error = QStringLiteral("%1 is too large").arg(path);
    bytes.truncate(got);
  }
  ::close(fd);
  // The error text doubles as the failure flag, so callers must pass a non-null string that is
  // empty on entry.
  if (!error->isEmpty()) return std::nullopt;
  return bytes;
}

bool isMediaFolderName(const QString& name) {
  // Exactly three digits and one of these endings, in capitals: "100ZORVI" matches, "1000ZORVI"
  // and "100zorvi" do not.
  static const QRegularExpression re(
      QStringLiteral("^[0-9]{3}(ZORVI|M3D_R|S3D_L|G3D_R|G3D_L)$"));
  return re.match(name).hasMatch();
}

}  // namespace

std::optional<CardVersionRecord> parseCardVersionRecord(const QByteArray& bytes,
                                                        QString* error) {
  QByteArray text = bytes;
  // Qt's parser rejects a comma after the last member, so one directly before a newline and
  // closing brace is dropped. Other spacing is left alone and still fails to parse.
  text.replace(",\n}", "\n}");
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
    if (error)
      *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                            : QStringLiteral("not an object");
    return std::nullopt;
  }
  const QJsonObject o = doc.object();
  CardVersionRecord r;
  r.cameraType = o.value(QLatin1String("camera type")).toString();
  const QJsonValue fw = o.value(QLatin1String("firmware version"));
  // Left unset when the member is absent or not a string, which keeps that case distinct from an
  // empty version.
  if (fw.isString()) r.firmwareVersion = fw.toString();
  return r;
}

int cardFirmwareNumber(const QString& cameraType, const QString& firmwareVersion) {
  // The number starts at index 10, and shorter strings or another camera's prefix give 0. For type
  // "AB1" and version "AB1.01.01.50.00", the digits at 10 and 11 are read up to the dot, giving
  // 50.
  if (firmwareVersion.size() < 12 || !firmwareVersion.startsWith(cameraType)) return 0;
  // As %d reads: blanks, a sign, digits.
  qsizetype p = 10;
  while (p < firmwareVersion.size() && firmwareVersion[p].isSpace()) ++p;
  const qsizetype start = p;
  if (p < firmwareVersion.size() && (firmwareVersion[p] == u'+' || firmwareVersion[p] == u'-'))
    ++p;
  while (p < firmwareVersion.size() && firmwareVersion[p] >= u'0' && firmwareVersion[p] <= u'9')
    ++p;
  bool ok = false;
  const int n = QStringView(firmwareVersion).mid(start, p - start).toInt(&ok);
  // No digits, a lone sign or a value too large for int all give 0, the same as a genuine zero.
  return ok ? n : 0;
}

CardExamination examineCard(const QString& folder) {
  CardExamination result;
  const QString misc = folder + QLatin1String("/MISC");
  const QString dcim = folder + QLatin1String("/DCIM");
  if (kindOf(dcim) != Kind::Folder || kindOf(misc) != Kind::Folder) return result;

  const QString record = misc + QLatin1String("/version.txt");
  const QString lastRecord = misc + QLatin1String("/verlast.txt");
  const bool hasRecord = kindOf(record) == Kind::File;
  const bool hasLast = kindOf(lastRecord) == Kind::File;
  // The main record wins when both exist. The outcome of the deletion is not checked, and nothing
  // below depends on it.
  if (hasRecord && hasLast) ::unlink(QFile::encodeName(lastRecord).constData());

  if (hasRecord) {
    auto bytes = readSmallFile(record, kMaxVersionRecordSize, &result.error);
    if (!bytes) return result;
    auto parsed = parseCardVersionRecord(*bytes, &result.error);
    if (!parsed) return result;
    if (parsed->cameraType != kCameraModelCode) {
      result.camera = false;
      return result;
    }
    // A missing version becomes an empty string, which is too short for a number and so yields 0.
    const QString fw = parsed->firmwareVersion.value_or(QString());
    result.firmwareNumber = cardFirmwareNumber(parsed->cameraType, fw);
    result.version = Version::initWithCameraVersion(fw);
    return result;
  }
  // A card with only the second record stops here, so it is not taken for one from before records
  // existed.
  if (hasLast) return result;

  // No record at all: firmware older than the record. Its media folders tell it apart.
  const QStringList entries = QDir(dcim).entryList(QDir::Dirs | QDir::NoDotAndDotDot |
                                                   QDir::Hidden | QDir::NoSymLinks);
  for (const QString& name : entries) {
    if (isMediaFolderName(name)) {
      result.firmwareNumber = kFirmwareWithoutRecord;
      break;
    }
  }
  return result;
}

}  // namespace qb::devices
