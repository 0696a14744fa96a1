/*
 * Downloads one or more files in sequence into temporaries and puts them in place only when the
 * last has arrived. fetch() and fetchFile() fill pending_ and call startNext(); the reply's
 * signals write the bytes, and finishFile() checks the file and either starts the next or commits
 * them. Failures go through fail(), which like cancel() drops the reply, resets the state and then
 * emits finished. reply_ and current_ describe the file in progress, whole_ those waiting to be
 * committed.
 */
#include "app/devices/FirmwareDownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>
#include <cerrno>

namespace qb::devices {
namespace {

bool isWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

// A write that failed for want of room (a full disk, a quota, a file size limit).
// `error` is errno as the failed call left it (Qt's own text may not name it).
bool isNoRoom(const QFileDevice& file, int error) {
  if (file.error() == QFileDevice::ResourceError || error == ENOSPC || error == EFBIG ||
      error == EDQUOT)
    return true;
  const QString reason = file.errorString();
  // Falls back on the text: Qt's message is compared with the system's wording for each code, in
  // case errno was overwritten on the way.
  for (int error : {ENOSPC, EFBIG, EDQUOT})
    if (reason == qt_error_string(error)) return true;
  return false;
}

}  // namespace

FirmwareDownloader::FirmwareDownloader(FirmwareCache cache, QObject* parent)
    : QObject(parent), cache_(std::move(cache)) {}

FirmwareDownloader::~FirmwareDownloader() {
  if (reply_) {
    // Disconnected first, because abort() emits finished and would call into an object being
    // destroyed.
    reply_->disconnect(this);
    reply_->abort();
  }
}

QUrl FirmwareDownloader::sourceAddress(int deviceType, const QVariantMap& entry, int file) {
  const QString key = file == 0 ? QStringLiteral("FirmwareURL") : QStringLiteral("FirmwareURL2");
  // Strict parsing makes a malformed address invalid instead of repairing it, and the check below
  // then rejects it.
  QUrl url(entry.value(key).toString(), QUrl::StrictMode);
  if (!isWebAddress(url)) return {};
  // The camera's firmware is an archive; its address may or may not say so.
  if (deviceType == kSecondGenerationCamera &&
      !url.path().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
    url.setPath(url.path() + QLatin1String(".zip"));
  // "/fw/body" has become "/fw/body.zip", while "/fw/BODY.ZIP" is kept because the match ignores
  // case. Only the path changes, so a query stays as it was.
  return url;
}

FirmwareDownloader::Start FirmwareDownloader::fetch(int deviceType, const QVariantMap& entry) {
  if (isRunning()) return Start::Busy;
  lastError_.clear();
  noRoom_ = false;
  const QStringList files = cache_.files(deviceType);
  const QVariant v = entry.value(QStringLiteral("version"));
  if (files.isEmpty() || !v.canConvert<Version>()) {
    lastError_ = tr("No firmware is known for this device.");
    return Start::Refused;
  }
  const Version latest = v.value<Version>();
  if (cache_.isCurrent(deviceType, latest)) return Start::CacheHit;

  // Collected in a local list, so a bad second address refuses the fetch before any member
  // describes a download.
  std::vector<Item> items;
  for (int i = 0; i < files.size(); ++i) {
    const QUrl source = sourceAddress(deviceType, entry, i);
    if (source.isEmpty()) {
      lastError_ = tr("The firmware address is not a web address.");
      return Start::Refused;
    }
    items.push_back({source, files[i]});
  }
  deviceType_ = deviceType;
  version_ = latest;  // recorded on success, whatever the catalogue says by then
  maxSize_ = deviceType == kSecondGenerationCamera ? kMaxArchiveSize : kMaxAccessoryFileSize;
  pending_ = std::move(items);
  count_ = static_cast<int>(pending_.size());
  index_ = 0;
  destinations_ = files;
  // Must be set before startNext(), since fail() does nothing while it is false.
  running_ = true;
  startNext();
  return Start::Downloading;
}

FirmwareDownloader::Start FirmwareDownloader::fetchFile(const QUrl& source,
                                                        const QString& destination,
                                                        qint64 maxSize) {
  if (isRunning()) return Start::Busy;
  lastError_.clear();
  noRoom_ = false;
  if (!isWebAddress(source)) {
    lastError_ = tr("The firmware address is not a web address.");
    return Start::Refused;
  }
  // Type 0 makes finishFile() skip recordVersion().
  deviceType_ = 0;  // nothing to record
  maxSize_ = maxSize;
  pending_ = {Item{source, destination}};
  count_ = 1;
  index_ = 0;
  destinations_ = {destination};
  running_ = true;
  startNext();
  return Start::Downloading;
}

// Takes the front of pending_, which must not be empty; fetch() and fetchFile() have just filled
// it and finishFile() checks it.
void FirmwareDownloader::startNext() {
  const Item item = pending_.front();
  pending_.erase(pending_.begin());
  // Counted afresh for each file, so maxSize_ limits a single file and not the sum.
  received_ = 0;

  QDir().mkpath(QFileInfo(item.destination).absolutePath());
  // QSaveFile writes to a temporary and replaces the destination on commit(), so the file already
  // cached stays intact until then.
  current_ = std::make_unique<QSaveFile>(item.destination);
  if (!current_->open(QIODevice::WriteOnly)) {
    // Reported after this call returns, as every end of a fetch is.
    const QString message = tr("The firmware cannot be saved in %1: %2")
                                .arg(QFileInfo(item.destination).absolutePath(),
                                     current_->errorString());
    QMetaObject::invokeMethod(this, [this, message] { fail(message); }, Qt::QueuedConnection);
    return;
  }

  QNetworkRequest request(item.source);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                       QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  // Under this policy the reply waits at each redirect until redirectAllowed is emitted, which the
  // handler below does only for accepted addresses.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  request.setTransferTimeout(timeoutMs_);
  // The length and the bytes are those of the file itself.
  request.setRawHeader("Accept-Encoding", "identity");

  emit fileStarted(index_, count_);
  emit progress(0);
  QNetworkReply* reply = (external_ ? *external_ : network_).get(request);
  reply_ = reply;
  // The reply already names the new address when told of a redirect, so the address it
  // comes from is kept here.
  connect(reply, &QNetworkReply::redirected, this,
          [this, reply, from = item.source](const QUrl& to) mutable {
            // A step from https to http is refused, one from http to https is accepted.
            const bool downgrade = from.scheme().toLower() == QLatin1String("https") &&
                                   to.scheme().toLower() != QLatin1String("https");
            if (!isWebAddress(to) || downgrade) {
              fail(tr("The firmware server redirected to an address that is not allowed: %1")
                       .arg(to.toDisplayString()));
              return;
            }
            // The next redirect is judged against this hop: http to https to http fails at the
            // second step.
            from = to;
            emit reply->redirectAllowed();
          });
  // A failure ends the file at once, but signals the reply had already queued still arrive.
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
    if (reply_ != reply || !current_) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Without a declared length the size is enforced as the bytes come in.
    if (!length.isValid()) return;
    const qint64 n = length.toLongLong();
    if (n > maxSize_) {
      fail(tr("The firmware file is too large (%1 bytes).").arg(n));
      return;
    }
    const QStorageInfo volume(QFileInfo(current_->fileName()).absolutePath());
    if (volume.isValid() && n > volume.bytesAvailable()) {
      // Set before fail(), because fail() emits finished and a receiver may ask for the reason
      // there.
      noRoom_ = true;
      // Rounded up to whole megabytes: 1,500,000 bytes gives 2, exactly 1,000,000 gives 1.
      fail(tr("There is not enough room for the firmware (%1 MB needed).")
               .arg((n + 999999) / 1000000));
    }
  });
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
    if (reply_ != reply || !current_) return;
    const QByteArray bytes = reply->readAll();
    received_ += bytes.size();
    if (received_ > maxSize_) {
      fail(tr("The firmware file is too large."));
      return;
    }
    // Cleared so that a value left by an earlier call is not taken for this write's error.
    errno = 0;
    if (current_->write(bytes) != bytes.size()) {
      noRoom_ = isNoRoom(*current_, errno);
      fail(tr("The firmware cannot be saved: %1").arg(current_->errorString()));
    }
  });
  connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 got, qint64 total) {
    // The total is -1 while the length is unknown, and no progress is emitted then. The percentage
    // covers the current file: 50 of 200 bytes gives 25.
    if (total > 0) emit progress(static_cast<double>(got) * 100.0 / static_cast<double>(total));
  });
  connect(reply, &QNetworkReply::finished, this, &FirmwareDownloader::finishFile);
}

void FirmwareDownloader::finishFile() {
  QNetworkReply* reply = reply_;
  if (!reply) return;
  // Cleared before the checks, so a fail() below does not abort a reply that has already ended.
  reply_ = nullptr;
  reply->deleteLater();
  // Data may still be buffered.
  if (reply->bytesAvailable()) {
    const QByteArray bytes = reply->readAll();
    received_ += bytes.size();
    errno = 0;
    // The size is tested first, so bytes beyond the limit are not written.
    if (received_ > maxSize_ || current_->write(bytes) != bytes.size()) {
      noRoom_ = isNoRoom(*current_, errno);
      fail(tr("The firmware file is too large or cannot be saved."));
      return;
    }
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError) {
    // A transfer timeout ends as a cancelled operation. The user's cancel() does not arrive here,
    // because dropReply() disconnects the reply before aborting it.
    fail(reply->error() == QNetworkReply::OperationCanceledError
             ? tr("The firmware server stopped answering.")
             : tr("The firmware could not be downloaded: %1").arg(reply->errorString()));
    return;
  }
  // A reply without an HTTP status reads as 0 and is rejected here as well.
  if (status < 200 || status > 299) {
    fail(tr("The firmware server answered with status %1.").arg(status));
    return;
  }
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  if (received_ == 0) {
    fail(tr("The firmware server sent an empty file."));
    return;
  }
  // A connection closed early can look like a normal end; the declared length, when there is one,
  // exposes it.
  if (length.isValid() && length.toLongLong() != received_) {
    fail(tr("The firmware download was cut short."));
    return;
  }
  // Kept open and uncommitted, so a remote's flash image does not replace the cached one before
  // its bitmaps have arrived too.
  whole_.push_back(std::move(current_));
  ++index_;
  if (!pending_.empty()) {
    startNext();
    return;
  }
  // Every file is whole: they replace the cached ones, then the version is recorded.
  for (auto& file : whole_) {
    errno = 0;
    if (!file->commit()) {
      noRoom_ = isNoRoom(*file, errno);
      // Built before fail(), whose reset() destroys the file it quotes.
      const QString message =
          tr("The firmware cannot be saved: %1").arg(file->errorString());
      fail(message);
      return;
    }
  }
  // A failed commit returns above, so the new version is not recorded for files that were not all
  // replaced.
  if (deviceType_ != 0) cache_.recordVersion(deviceType_, version_);
  // Copied because reset() empties the list. Resetting before the signal lets a receiver start
  // another fetch from its slot.
  const QStringList files = destinations_;
  reset();
  emit finished(Outcome::Done, QString(), files);
}

void FirmwareDownloader::dropReply() {
  if (!reply_) return;
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  // Must precede abort(), which emits finished and would otherwise run finishFile() on a download
  // being dropped.
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
}

void FirmwareDownloader::fail(const QString& message) {
  // Only the first failure of a fetch is reported; later ones find running_ false.
  if (!running_) return;
  dropReply();
  lastError_ = message;
  reset();
  emit finished(Outcome::Failed, message, {});
}

void FirmwareDownloader::cancel() {
  if (!isRunning()) return;
  dropReply();
  reset();
  emit finished(Outcome::Cancelled, QString(), {});
}

void FirmwareDownloader::reset() {
  // lastError_ and noRoom_ are left alone here, so they can still be read after finished; the next
  // fetch clears them.
  running_ = false;
  pending_.clear();
  // Uncommitted files take their temporaries with them.
  if (current_) current_->cancelWriting();
  current_.reset();
  for (auto& f : whole_) f->cancelWriting();
  whole_.clear();
  destinations_.clear();
}

}  // namespace qb::devices
