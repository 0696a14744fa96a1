// Fetching firmware into the firmware cache. Every file is requested from the network (never
// a cache), over http or https only, redirects included; each goes to a temporary beside its
// cache file, and the files of a kind replace the cached ones together, only once each came
// whole with a success status. The version the catalogue named when the fetch began is then
// recorded. A failure or a cancel leaves the cache and the recorded version as they were.
#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "app/devices/FirmwareCache.h"

class QNetworkReply;

namespace qb::devices {

class FirmwareDownloader : public QObject {
  Q_OBJECT
 public:
  // Accessory and remote files are small; anything larger is not their firmware.
  static constexpr qint64 kMaxAccessoryFileSize = 1 << 20;
  static constexpr qint64 kMaxArchiveSize = qint64{4} << 30;
  static constexpr int kDefaultTimeoutMs = 15000;

  enum class Start {
    CacheHit,     // the cache is current: nothing requested, the files are ready
    Downloading,  // `finished` follows
    Busy,         // a fetch is running; this one is ignored
    Refused,      // no usable entry or address; see `lastError`
  };
  enum class Outcome { Done, Failed, Cancelled };

  explicit FirmwareDownloader(FirmwareCache cache, QObject* parent = nullptr);
  ~FirmwareDownloader() override;

  // Fetches the firmware of `deviceType` that the catalogue entry names (its "version",
  // "FirmwareURL" and, for the remote, "FirmwareURL2").
  Start fetch(int deviceType, const QVariantMap& entry);
  // One file from `source` to `destination` (replaced only once it came whole), outside the
  // cache: no version is recorded. At most `maxSize` bytes.
  Start fetchFile(const QUrl& source, const QString& destination, qint64 maxSize);
  void cancel();
  bool isRunning() const { return running_; }
  QString lastError() const { return lastError_; }
  // The last failure was a lack of room where the file goes.
  bool lastFailureWasNoRoom() const { return noRoom_; }
  const FirmwareCache& cache() const { return cache_; }

  // Without data for this long a transfer fails.
  void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
  // Requests go through `network` (not owned; null: a manager of the downloader's own).
  void setNetwork(QNetworkAccessManager* network) { external_ = network; }
  // The address a fetch of this entry would request first; empty when it is not http(s).
  static QUrl sourceAddress(int deviceType, const QVariantMap& entry, int file);

 signals:
  // A file of the fetch begins: `index` counts from 0 of `count`.
  void fileStarted(int index, int count);
  // Percent of the running file, when its length is known.
  void progress(double percent);
  // `files` are the cache files on success.
  void finished(qb::devices::FirmwareDownloader::Outcome outcome, const QString& message,
                const QStringList& files);

 private:
  struct Item {
    QUrl source;
    QString destination;
  };
  void startNext();
  void fail(const QString& message);
  void finishFile();
  void dropReply();
  void reset();

  FirmwareCache cache_;
  QNetworkAccessManager network_;
  QPointer<QNetworkAccessManager> external_;
  int timeoutMs_ = kDefaultTimeoutMs;
  QString lastError_;
  bool noRoom_ = false;

  // The running fetch.
  bool running_ = false;
  int deviceType_ = 0;
  Version version_;
  qint64 maxSize_ = 0;
  std::vector<Item> pending_;
  int index_ = 0, count_ = 0;
  QPointer<QNetworkReply> reply_;
  std::unique_ptr<QSaveFile> current_;
  qint64 received_ = 0;
  std::vector<std::unique_ptr<QSaveFile>> whole_;
  QStringList destinations_;
};

}  // namespace qb::devices
