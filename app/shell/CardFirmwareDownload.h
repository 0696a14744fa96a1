#pragma once
// Camera firmware fetched straight onto the camera's card. The archive and the plain file are
// asked for at once; the first to come whole is kept on the card (each goes to a temporary
// there, synced, and is renamed only when whole), the other is stopped and its temporary
// removed. Then the archive, when it was the one kept, is unpacked onto the card; the card is
// marked for the camera and ejected. A card is never marked over a partial file; a cancel stops both
// downloads and the unpacking. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>

#include "app/devices/CameraCardUpdate.h"
#include "app/devices/FirmwareDownloader.h"

class QNetworkAccessManager;

namespace qb::shell {

struct CardFirmwareResult {
  enum Status { Done, Failed, Cancelled };
  Status status = Done;
  QString message;
  bool cardFull = false;  // the failure was a lack of room on the card
};

class CardFirmwareDownload : public QObject {
  Q_OBJECT
 public:
  // Requests go through `network` (not owned; null: a manager of each download's own).
  explicit CardFirmwareDownload(QNetworkAccessManager* network, QObject* parent = nullptr);
  ~CardFirmwareDownload() override;

  // The firmware's place on the card: the mount point and the archive's own name. Empty,
  // with `error` set, when the volume or file name is not a plain name or the mount point
  // is not a folder.
  static QString destinationFor(const QString& mountPoint, const QString& volumeName,
                                const QUrl& plain, const QUrl& compressed, QString* error);

  // Starts both downloads; `eject` runs once the card is marked. False, with `error` set,
  // when nothing was started (a bad name, no usable address, one already running).
  bool start(const QUrl& plain, const QUrl& compressed, const QString& mountPoint,
             const QString& volumeName, std::function<void()> eject, QString* error);
  // Stops both downloads (their temporaries go) or the unpacking; `finished` follows.
  void cancel();
  bool isRunning() const { return running_; }
  // The card file of the last start.
  const QString& destination() const { return destination_; }
  // Without data for this long a download fails.
  void setTimeout(int milliseconds);

 signals:
  void progress(double percent);
  void finished(const qb::shell::CardFirmwareResult& result);

 private:
  enum Which { Compressed = 0, Plain = 1 };
  void downloadEnded(Which which, qb::devices::FirmwareDownloader::Outcome outcome,
                     const QString& message);
  void unpacked(const qb::devices::CameraCardUpdateResult& result);
  void end(CardFirmwareResult result);

  std::array<std::unique_ptr<qb::devices::FirmwareDownloader>, 2> downloads_;
  std::array<bool, 2> failed_{};
  std::array<QString, 2> errors_;
  std::array<bool, 2> noRoom_{};
  qb::devices::CameraCardUpdate card_;
  QString destination_, cardFolder_;
  std::function<void()> eject_;
  bool running_ = false;
  bool cancelling_ = false;
};

}  // namespace qb::shell

Q_DECLARE_METATYPE(qb::shell::CardFirmwareResult)
