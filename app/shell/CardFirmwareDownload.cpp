#include "app/shell/CardFirmwareDownload.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "app/devices/FirmwareCache.h"

namespace qb::shell {
namespace {

using qb::devices::CameraCardUpdateResult;
using qb::devices::FirmwareDownloader;

// One name inside a folder: nothing that climbs out of it or reaches another.
bool isPlainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The last segment of the address's path, decoded after splitting, so an escaped "/" stays
// inside the name (and is refused there).
QString lastSegment(const QUrl& url) {
  const QString path = url.path(QUrl::FullyEncoded);
  return QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
}

}  // namespace

CardFirmwareDownload::CardFirmwareDownload(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent) {
  qRegisterMetaType<CardFirmwareResult>();
  for (int which : {Compressed, Plain}) {
    // Files of a download to a card never touch the firmware cache.
    auto download = std::make_unique<FirmwareDownloader>(qb::devices::FirmwareCache(QString()));
    download->setNetwork(network);
    connect(download.get(), &FirmwareDownloader::finished, this,
            [this, which](FirmwareDownloader::Outcome outcome, const QString& message) {
              downloadEnded(static_cast<Which>(which), outcome, message);
            });
    connect(download.get(), &FirmwareDownloader::progress, this, [this, which](double percent) {
      // The archive's progress while it runs; the plain file's once it is the one left.
      if (which == Compressed || !downloads_[Compressed]->isRunning()) emit progress(percent);
    });
    downloads_[which] = std::move(download);
  }
  connect(&card_, &qb::devices::CameraCardUpdate::progress, this, &CardFirmwareDownload::progress);
  connect(&card_, &qb::devices::CameraCardUpdate::finished, this, &CardFirmwareDownload::unpacked);
}

CardFirmwareDownload::~CardFirmwareDownload() {
  // The downloads' temporaries go with them; the unpacking is stopped by its own end.
  cancelling_ = true;
}

void CardFirmwareDownload::setTimeout(int milliseconds) {
  for (auto& d : downloads_) d->setTimeout(milliseconds);
}

QString CardFirmwareDownload::destinationFor(const QString& mountPoint, const QString& volumeName,
                                             const QUrl& plain, const QUrl& compressed,
                                             QString* error) {
  const QFileInfo card(mountPoint);
  if (!isPlainName(volumeName)) {
    *error = tr("The card's name \"%1\" cannot be used as a folder name.").arg(volumeName);
    return {};
  }
  if (mountPoint.isEmpty() || !card.isAbsolute() || !card.isDir()) {
    *error = tr("The card \"%1\" is not mounted.").arg(volumeName);
    return {};
  }
  // The archive's own name; the plain file goes to the same place (it is the same archive,
  // named without its extension).
  const QString name = compressed.isEmpty() ? QString() : lastSegment(compressed);
  if (!isPlainName(name) || plain.isEmpty()) {
    *error = tr("The firmware address \"%1\" does not name a file that can be put on the card.")
                 .arg((compressed.isEmpty() ? plain : compressed).toDisplayString());
    return {};
  }
  return card.absoluteFilePath() + QLatin1Char('/') + name;
}

bool CardFirmwareDownload::start(const QUrl& plain, const QUrl& compressed,
                                 const QString& mountPoint, const QString& volumeName,
                                 std::function<void()> eject, QString* error) {
  if (running_) {
    *error = tr("A camera firmware download is already running.");
    return false;
  }
  const QString destination = destinationFor(mountPoint, volumeName, plain, compressed, error);
  if (destination.isEmpty()) return false;

  destination_ = destination;
  cardFolder_ = QFileInfo(destination).absolutePath();
  eject_ = std::move(eject);
  failed_ = {false, false};
  errors_ = {};
  noRoom_ = {false, false};
  cancelling_ = false;
  running_ = true;
  for (Which which : {Compressed, Plain}) {
    const QUrl& source = which == Compressed ? compressed : plain;
    if (downloads_[which]->fetchFile(source, destination, FirmwareDownloader::kMaxArchiveSize) !=
        FirmwareDownloader::Start::Downloading) {
      failed_[which] = true;
      errors_[which] = downloads_[which]->lastError();
    }
  }
  if (failed_[Compressed] && failed_[Plain]) {
    running_ = false;
    *error = errors_[Plain];
    return false;
  }
  return true;
}

void CardFirmwareDownload::downloadEnded(Which which, FirmwareDownloader::Outcome outcome,
                                         const QString& message) {
  if (!running_ || cancelling_) return;
  if (outcome == FirmwareDownloader::Outcome::Done) {
    // The file is whole on the card: the other download is no longer needed.
    cancelling_ = true;
    downloads_[1 - which]->cancel();
    cancelling_ = false;
    emit progress(0);
    // Only the archive is unpacked; the plain firmware is already what the camera reads.
    if (!card_.start(destination_, cardFolder_, eject_, which == Compressed))
      end({CardFirmwareResult::Failed, tr("The card is being prepared already.")});
    return;
  }
  if (outcome == FirmwareDownloader::Outcome::Cancelled) return;
  failed_[which] = true;
  errors_[which] = message;
  noRoom_[which] = downloads_[which]->lastFailureWasNoRoom();
  // The archive failing leaves the plain file to finish, and the other way round.
  if (!failed_[Compressed] || !failed_[Plain]) return;
  CardFirmwareResult result;
  result.status = CardFirmwareResult::Failed;
  result.cardFull = noRoom_[Compressed] || noRoom_[Plain];
  result.message = result.cardFull
                       ? tr("There is not enough room on the card for the firmware. Nothing "
                            "was changed on the card.")
                   : errors_[Plain].isEmpty() ? errors_[Compressed]
                                              : errors_[Plain];
  end(result);
}

void CardFirmwareDownload::unpacked(const CameraCardUpdateResult& r) {
  if (!running_) return;
  CardFirmwareResult result;
  switch (r.status) {
    case CameraCardUpdateResult::Done:
      result.status = CardFirmwareResult::Done;
      break;
    case CameraCardUpdateResult::Cancelled:
      result.status = CardFirmwareResult::Cancelled;
      break;
    case CameraCardUpdateResult::NotOpenable:
    case CameraCardUpdateResult::Refused:
      result.status = CardFirmwareResult::Failed;
      result.message =
          tr("The downloaded firmware is not an archive the camera can use: %1").arg(r.message);
      break;
    case CameraCardUpdateResult::Failed:
      result.status = CardFirmwareResult::Failed;
      result.cardFull = r.cardFull;
      result.message = r.cardFull
                           ? tr("There is not enough room on the card for the firmware (%1 MB "
                                "needed). The card was not marked for the update.")
                                 .arg(qb::devices::megabytesNeeded(r.spaceNeeded))
                           : tr("The firmware could not be written to the card: %1").arg(r.message);
      break;
  }
  // The archive is ours: one that could not be put to use does not stay on the card.
  if (result.status != CardFirmwareResult::Done) QFile::remove(destination_);
  end(result);
}

void CardFirmwareDownload::cancel() {
  if (!running_) return;
  if (card_.isRunning()) {
    card_.cancel();  // its end reports the cancel
    return;
  }
  cancelling_ = true;
  for (auto& d : downloads_) d->cancel();
  cancelling_ = false;
  end({CardFirmwareResult::Cancelled, QString()});
}

void CardFirmwareDownload::end(CardFirmwareResult result) {
  running_ = false;
  eject_ = {};
  emit finished(result);
}

}  // namespace qb::shell
