// Putting a camera firmware update on the camera's card: the archive's entries go onto the
// card with their folders, "MISC/version.txt" becomes "MISC/verlast.txt", and an empty "update.cmd" marks
// the card for the camera, which updates itself when next switched on. The stale mark is
// removed first and the new one written last, so a card left by a failure, a cancel or a
// pulled card is never marked over half a firmware.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace qb::devices {

struct CameraCardUpdateResult {
  enum Status {
    Done,
    NotOpenable,  // the archive could not be read: nothing was touched
    Refused,      // the archive holds names or sizes not allowed: nothing was written
    Failed,       // writing to the card failed (full, read-only, pulled)
    Cancelled,
  };
  Status status = Done;
  QString message;
  std::uint64_t spaceNeeded = 0;  // bytes the archive unpacks to
  bool cardFull = false;          // the failure was a lack of room
};

// Megabytes shown for a space need: one more than the whole megabytes, as the result
// dialog has always said (1 byte: 1, 1,000,000 bytes: 2); never overflows.
std::uint64_t megabytesNeeded(std::uint64_t bytes);

class CameraCardUpdate : public QObject {
  Q_OBJECT
 public:
  // Fraction from 0 to 1 as it unpacks; returning false cancels.
  using Progress = std::function<bool(double)>;

  // The whole update, on the calling thread, on the card folder open as `cardFd`.
  static CameraCardUpdateResult run(const QString& archive, int cardFd,
                                    const Progress& progress = {});
  // Marks the card for a firmware already on it, whole (a plain firmware file downloaded
  // there): no archive is read.
  static CameraCardUpdateResult markOnly(int cardFd);
  // The archive's unpacked size; 0 when it cannot be read.
  static std::uint64_t archiveSize(const QString& archive);

  explicit CameraCardUpdate(QObject* parent = nullptr);
  ~CameraCardUpdate() override;

  // Starts the update on a worker thread; `eject` runs on this thread once the card is
  // marked, and not after a failure. False when an update is running. With `unpack` false
  // `archive` is a firmware file already in place and the card is only marked.
  bool start(const QString& archive, const QString& cardFolder, std::function<void()> eject,
             bool unpack = true);
  void cancel() { cancelled_ = true; }
  bool isRunning() const { return thread_ != nullptr; }

 signals:
  void progress(double percent);
  void finished(const qb::devices::CameraCardUpdateResult& result);

 private:
  std::unique_ptr<QThread> thread_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace qb::devices

Q_DECLARE_METATYPE(qb::devices::CameraCardUpdateResult)
