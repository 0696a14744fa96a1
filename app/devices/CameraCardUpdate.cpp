/*
 * Unpacks a firmware archive onto a camera card and then leaves the mark that makes the camera
 * update itself. run() opens the archive, clears an old mark, extracts and ends in markCard();
 * markOnly() goes straight to markCard(). Paths on the card are resolved against one open folder
 * descriptor, which start() opens and its worker closes. The worker reports back through queued
 * calls, so the signals and the eject callback run on the object's own thread, while cancelled_
 * carries the stop request the other way.
 */
#include "app/devices/CameraCardUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "libs/common/Unzip.h"

namespace qb::devices {
namespace {

constexpr char kMark[] = "update.cmd";
// The mark is created under this name and renamed, so the camera's name for it appears in one
// step. A leftover must be deleted first, because markCard() creates the file with O_EXCL and
// would fail with EEXIST.
constexpr char kMarkTemporary[] = ".update.cmd.qbtmp";

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A file size limit and a used-up quota count as full too, not just a volume without free blocks.
bool isFull(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

CameraCardUpdateResult writeFailure(const QString& what, int error, std::uint64_t needed) {
  CameraCardUpdateResult r;
  r.status = CameraCardUpdateResult::Failed;
  r.message = QStringLiteral("%1: %2").arg(what, systemError(error));
  r.spaceNeeded = needed;
  r.cardFull = isFull(error);
  return r;
}

// Removes `name` in the folder `dirFd` when it is there; false with errno on another failure.
bool removeIfPresent(int dirFd, const char* name) {
  // With flag 0 only non-directories are removed, so a folder of that name is reported as a
  // failure.
  return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
}

// The old mark goes, the version record moves, the new mark is written last and whole.
CameraCardUpdateResult markCard(int cardFd, std::uint64_t needed);

}  // namespace

std::uint64_t megabytesNeeded(std::uint64_t bytes) { return bytes / 1000000 + 1; }

std::uint64_t CameraCardUpdate::archiveSize(const QString& archive) {
  std::string error;
  auto reader = ZipReader::open(QFile::encodeName(archive).toStdString(), error);
  return reader ? reader->totalUncompressedSize() : 0;
}

CameraCardUpdateResult CameraCardUpdate::run(const QString& archive, int cardFd,
                                             const Progress& progress) {
  CameraCardUpdateResult result;
  std::string error;
  // Opened before the card is changed, so an unreadable archive leaves the card as it was.
  auto reader = ZipReader::open(QFile::encodeName(archive).toStdString(), error);
  if (!reader) {
    result.status = CameraCardUpdateResult::NotOpenable;
    result.message = QString::fromStdString(error);
    return result;
  }
  const std::uint64_t needed = reader->totalUncompressedSize();
  result.spaceNeeded = needed;

  // An old mark must not outlive a failure below.
  if (!removeIfPresent(cardFd, kMark))
    return writeFailure(QStringLiteral("Cannot remove the card's old update mark"), errno, needed);
  ::unlinkat(cardFd, kMarkTemporary, 0);

  // Entries keep their folders on the card ("FW/", "FW/body.bin"); only names that would
  // leave the card (absolute, "..", links) are refused.
  UnzipOptions options;
  const UnzipResult unzipped = reader->extractAll(cardFd, options, progress);
  switch (unzipped.status) {
    case UnzipResult::Ok:
      break;
    // Returning here skips markCard(), and the old mark is already gone, so a cancelled card
    // carries no mark.
    case UnzipResult::Cancelled:
      result.status = CameraCardUpdateResult::Cancelled;
      return result;
    case UnzipResult::Refused:
      result.status = CameraCardUpdateResult::Refused;
      result.message = QString::fromStdString(unzipped.message);
      return result;
    case UnzipResult::Failed: {
      CameraCardUpdateResult r = writeFailure(
          QStringLiteral("Cannot write the firmware to the card"), unzipped.ec.value(), needed);
      // writeFailure() is used for its status, space and cardFull fields; its text gives way to
      // the unzipper's own message.
      r.message = QString::fromStdString(unzipped.message);
      return r;
    }
  }

  // markCard() removes the marks again because markOnly() enters there directly; after run() they
  // are absent, which counts as success.
  return markCard(cardFd, needed);
}

CameraCardUpdateResult CameraCardUpdate::markOnly(int cardFd) { return markCard(cardFd, 0); }

namespace {

// Works in a fixed order: old marks off, version record moved, new mark on. Each failure returns
// before the steps after it, so a record that cannot be moved leaves the card unmarked.
CameraCardUpdateResult markCard(int cardFd, std::uint64_t needed) {
  CameraCardUpdateResult result;
  result.spaceNeeded = needed;
  if (!removeIfPresent(cardFd, kMark))
    return writeFailure(QStringLiteral("Cannot remove the card's old update mark"), errno, needed);
  ::unlinkat(cardFd, kMarkTemporary, 0);

  // The camera keeps its last version record under the other name.
  const int misc = ::openat(cardFd, "MISC", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A card without a MISC folder is accepted and still marked; a link or a plain file of that name
  // ends in the failure branch below.
  if (misc >= 0) {
    struct stat st;
    bool ok = removeIfPresent(misc, "verlast.txt");
    // Only a regular version.txt is renamed. When there is none, ok stays true and the card ends
    // with neither record.
    if (ok && ::fstatat(misc, "version.txt", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ok = ::renameat(misc, "version.txt", misc, "verlast.txt") == 0;
    // Saved now because fsync() and close() may overwrite errno before the message is built.
    const int err = errno;
    if (ok) ::fsync(misc);
    ::close(misc);
    if (!ok)
      return writeFailure(QStringLiteral("Cannot update the card's version record"), err, needed);
  } else if (errno != ENOENT) {
    return writeFailure(QStringLiteral("Cannot open the card's MISC folder"), errno, needed);
  }

  // The mark last, whole.
  const int mark =
      ::openat(cardFd, kMarkTemporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (mark < 0)
    return writeFailure(QStringLiteral("Cannot mark the card for the update"), errno, needed);
  // The temporary is flushed before the rename, so the final name is not given to a file that
  // failed to reach the card.
  const bool synced = ::fsync(mark) == 0;
  int err = errno;
  ::close(mark);
  if (!synced || ::renameat(cardFd, kMarkTemporary, cardFd, kMark) != 0) {
    // err still holds the value from after fsync(); when that succeeded, the failure is the
    // rename's and its errno is taken instead.
    if (synced) err = errno;
    ::unlinkat(cardFd, kMarkTemporary, 0);
    return writeFailure(QStringLiteral("Cannot mark the card for the update"), err, needed);
  }
  // Flushing the folder makes the rename itself durable, which matters for a card that is about to
  // be ejected.
  if (::fsync(cardFd) != 0)
    return writeFailure(QStringLiteral("Cannot finish writing the card"), errno, needed);
  return result;
}

}  // namespace

// Registration lets the result travel through queued signal connections.
CameraCardUpdate::CameraCardUpdate(QObject* parent) : QObject(parent) {
  qRegisterMetaType<CameraCardUpdateResult>();
}

// Blocks until the worker returns; an unpacking worker sees the flag at its next progress call.
// Calls it has queued to this object are dropped with the object, so neither eject nor finished
// follows.
CameraCardUpdate::~CameraCardUpdate() {
  if (thread_) {
    cancelled_ = true;
    thread_->wait();
  }
}

bool CameraCardUpdate::start(const QString& archive, const QString& cardFolder,
                             std::function<void()> eject, bool unpack) {
  if (thread_) return false;
  cancelled_ = false;
  const int cardFd = ::open(QFile::encodeName(cardFolder).constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (cardFd < 0) {
    CameraCardUpdateResult r = writeFailure(
        QStringLiteral("Cannot open the card %1").arg(cardFolder), errno,
        unpack ? archiveSize(archive) : 0);
    // Queued so that finished arrives after start() has returned true, just as it does when a
    // worker ran.
    QMetaObject::invokeMethod(
        this, [this, r] { emit finished(r); }, Qt::QueuedConnection);
    return true;
  }
  thread_.reset(QThread::create([this, archive, cardFd, eject, unpack] {
    const CameraCardUpdateResult r =
        !unpack ? markOnly(cardFd) : run(archive, cardFd, [this](double fraction) {
          // The callback runs on the worker, so the signal is posted to the object's thread; a
          // fraction of 0.25 is emitted as 25.
          QMetaObject::invokeMethod(
              this, [this, fraction] { emit progress(fraction * 100.0); }, Qt::QueuedConnection);
          return !cancelled_.load();
        });
    ::close(cardFd);
    QMetaObject::invokeMethod(
        this,
        [this, r, eject] {
          // The worker posted this call and may still be returning, so it is joined before its
          // QThread is deleted. Clearing thread_ before emitting lets a slot of finished call
          // start() again.
          thread_->wait();
          thread_.reset();
          if (r.status == CameraCardUpdateResult::Done && eject) eject();
          emit finished(r);
        },
        Qt::QueuedConnection);
  }));
  thread_->start();
  return true;
}

}  // namespace qb::devices
