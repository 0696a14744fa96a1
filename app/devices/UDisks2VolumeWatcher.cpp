/*
 * Mirrors the disk service's block devices and drives in two tables keyed by object path, and
 * tells a listener which USB volumes are mounted. A full listing fills the tables, and the
 * service's signals then change them through applyProperties. After a change, refresh compares a
 * block's present state with what the listener last heard and calls it only on a difference.
 * Unmount and eject requests look a block up by kernel name in the same tables, go out as
 * asynchronous calls and answer through a completion. The watcher needs a running event loop,
 * since replies, signals and the postponed completions arrive through it.
 */
#include "app/devices/UDisks2VolumeWatcher.h"

#include "app/devices/UDisks2Names.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDebug>
#include <QFileInfo>

namespace qb::devices {
namespace {

using namespace udisks2;

// Qt D-Bus can demarshal these containers only once they are registered, and demarshal() gets its
// expected signatures from the same registration, so this has to run before the first message is
// read. The static makes repeated calls harmless.
void registerTypes() {
  static const bool once = [] {
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
    qDBusRegisterMetaType<QList<QByteArray>>();
    return true;
  }();
  (void)once;
}

// A value of another shape than expected reads as empty: the reader trusts the signature and
// would walk a container of another type through iterators it never set up.
template <typename T>
T demarshal(const QVariant& v) {
  // Containers nested in a variant arrive still packed as a QDBusArgument, while simple types are
  // already unpacked and take the plain conversion at the end.
  if (v.userType() == qMetaTypeId<QDBusArgument>()) {
    const QDBusArgument arg = v.value<QDBusArgument>();
    // For example, MountPoints is expected as "aay", an array of byte arrays; a plain string "s"
    // in its place gives an empty list.
    if (arg.currentSignature() !=
        QLatin1String(QDBusMetaType::typeToSignature(QMetaType::fromType<T>())))
      return T{};
    T out{};
    arg >> out;
    return out;
  }
  return v.value<T>();
}

// A byte string property as UDisks2 sends it: NUL-terminated.
QString pathBytes(const QByteArray& b) {
  const qsizetype end = b.indexOf('\0');
  return QFile::decodeName(end < 0 ? b : b.left(end));
}

// Only the busy error is told apart; any other failure counts as refused. The error's name stands
// in when the service sent no text, so a failure still has something to show.
VolumeWatcher::DiskResult resultOf(const QDBusPendingCall& call) {
  if (!call.isError()) return {};
  const QDBusError e = call.error();
  return {e.name() == kBusy ? VolumeWatcher::DiskResult::Busy
                            : VolumeWatcher::DiskResult::Refused,
          e.message().isEmpty() ? e.name() : e.message()};
}

}  // namespace

UDisks2VolumeWatcher::UDisks2VolumeWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  registerTypes();
  // The signals are connected before the listing is requested, so a change that happens while the
  // listing is under way is not missed.
  bus_.connect(kService, kRoot, kObjectManager, QStringLiteral("InterfacesAdded"), this,
               SLOT(onInterfacesAdded(QDBusMessage)));
  bus_.connect(kService, kRoot, kObjectManager, QStringLiteral("InterfacesRemoved"), this,
               SLOT(onInterfacesRemoved(QDBusMessage)));
  // Every object's property changes; an empty path matches them all.
  bus_.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(onPropertiesChanged(QDBusMessage)));

  // The service may restart (an upgrade, a crash): what it lists then replaces what we knew,
  // so a card pulled meanwhile is reported gone and one inserted meanwhile appears.
  auto* restarts = new QDBusServiceWatcher(kService, bus_,
                                           QDBusServiceWatcher::WatchForRegistration, this);
  connect(restarts, &QDBusServiceWatcher::serviceRegistered, this, [this] { listObjects(); });
  listObjects();
}

void UDisks2VolumeWatcher::listObjects() {
  auto* pending = new QDBusPendingCallWatcher(
      bus_.asyncCall(QDBusMessage::createMethodCall(kService, kRoot, kObjectManager,
                                                    QStringLiteral("GetManagedObjects"))),
      this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<ManagedObjects> reply = *w;
    const bool first = !listed_;
    // Set on failure too, so listed() means that an answer came, not that it was good. A failed
    // listing returns before the tables are touched and what was known stays.
    listed_ = true;
    if (reply.isError()) {
      if (first) qWarning().noquote() << "Cannot list the disks:" << reply.error().message();
      return;
    }
    // Start from the listing alone; only what was told to the listener carries over.
    QMap<QString, Block> previous;
    // The old table is kept aside because its reported flags are the only record of what the
    // listener has been told.
    previous.swap(blocks_);
    drives_.clear();
    const ManagedObjects objects = reply.value();
    for (auto o = objects.begin(); o != objects.end(); ++o)
      for (auto i = o->begin(); i != o->end(); ++i) applyProperties(o.key().path(), i.key(), *i);
    // If sdb1 was reported and is in the new listing, its flag and description move over, and
    // refreshAll() stays silent unless something differs. If it is missing, no entry is left for
    // refresh() to find, so its disappearance is told here.
    for (auto old = previous.begin(); old != previous.end(); ++old) {
      if (!old->reported) continue;
      auto now = blocks_.find(old.key());
      if (now != blocks_.end()) {
        now->reported = true;
        now->reportedDescription = old->reportedDescription;
      } else if (listener_) {
        listener_->volumeDisappeared(old->device);
      }
    }
    // Runs after the whole listing is applied, because a block can be listed before the drive that
    // decides whether it is on USB.
    refreshAll();
  });
}

UDisks2VolumeWatcher::~UDisks2VolumeWatcher() = default;

// Clearing the flags makes the next refresh report every mounted USB volume afresh to the new
// listener; the old one gets no disappearances. The refresh is queued, so no callback runs inside
// setListener(), and it uses whichever listener is set by then.
void UDisks2VolumeWatcher::setListener(Listener* listener) {
  listener_ = listener;
  for (Block& b : blocks_) b.reported = false;
  if (listener_) QMetaObject::invokeMethod(this, [this] { refreshAll(); }, Qt::QueuedConnection);
}

// Merges a full or partial set of properties: a key that is absent leaves the stored value alone,
// since a change signal carries only what changed. An unknown path gets a new entry, and telling
// the listener is left to the caller.
void UDisks2VolumeWatcher::applyProperties(const QString& path, const QString& interface,
                                           const QVariantMap& props) {
  if (interface == kDrive) {
    Drive& d = drives_[path];
    if (props.contains(QStringLiteral("Vendor")))
      d.vendor = props.value(QStringLiteral("Vendor")).toString().trimmed();
    if (props.contains(QStringLiteral("ConnectionBus")))
      d.connectionBus = props.value(QStringLiteral("ConnectionBus")).toString();
  } else if (interface == kBlock) {
    Block& b = blocks_[path];
    // The service sends a device path such as "/dev/sdb1"; only "sdb1" is kept, the form in which
    // callers name volumes.
    if (props.contains(QStringLiteral("Device")))
      b.device = QFileInfo(pathBytes(demarshal<QByteArray>(props.value(QStringLiteral("Device")))))
                     .fileName();
    if (props.contains(QStringLiteral("Drive")))
      b.drive = demarshal<QDBusObjectPath>(props.value(QStringLiteral("Drive"))).path();
    if (props.contains(QStringLiteral("IdLabel")))
      b.label = props.value(QStringLiteral("IdLabel")).toString();
  } else if (interface == kFilesystem) {
    Block& b = blocks_[path];
    b.filesystem = true;
    if (props.contains(QStringLiteral("MountPoints"))) {
      const auto points =
          demarshal<QList<QByteArray>>(props.value(QStringLiteral("MountPoints")));
      // An empty list is how an unmount shows up: the mount point becomes empty and the next
      // refresh() reports the volume gone.
      b.mountPoint = points.isEmpty() ? QString() : pathBytes(points.first());
    }
  }
}

void UDisks2VolumeWatcher::onInterfacesAdded(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  if (args.size() < 2) return;
  const QString path = demarshal<QDBusObjectPath>(args[0]).path();
  const InterfaceMap interfaces = demarshal<InterfaceMap>(args[1]);
  for (auto i = interfaces.begin(); i != interfaces.end(); ++i)
    applyProperties(path, i.key(), *i);
  if (interfaces.contains(kDrive))
    refreshAll();  // the drive decides whether its blocks are on USB
  else
    refresh(path);
}

void UDisks2VolumeWatcher::onInterfacesRemoved(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  if (args.size() < 2) return;
  const QString path = demarshal<QDBusObjectPath>(args[0]).path();
  const QStringList interfaces = args[1].toStringList();
  if (interfaces.contains(kDrive)) drives_.remove(path);
  auto b = blocks_.find(path);
  if (b == blocks_.end()) return;
  // Losing only the file system keeps the block in the table, and the refresh() at the end reports
  // it gone if it had been reported.
  if (interfaces.contains(kFilesystem)) {
    b->filesystem = false;
    b->mountPoint.clear();
  }
  if (interfaces.contains(kBlock)) {
    // Both values are copied out because erase() ends the entry's life, and the entry goes first
    // so that a listener calling back in finds the table already up to date.
    const bool reported = b->reported;
    const QString device = b->device;
    blocks_.erase(b);
    if (reported && listener_) listener_->volumeDisappeared(device);
    return;
  }
  refresh(path);
}

void UDisks2VolumeWatcher::onPropertiesChanged(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  if (args.size() < 2) return;
  const QString interface = args[0].toString();
  if (interface != kBlock && interface != kFilesystem && interface != kDrive) return;
  const QString path = message.path();
  // Only objects the object manager announced; a block of unknown kind is not created here.
  if (interface == kDrive ? !drives_.contains(path) : !blocks_.contains(path)) return;
  applyProperties(path, interface, demarshal<QVariantMap>(args[1]));
  if (interface == kDrive)
    refreshAll();
  else
    refresh(path);
}

QVariantMap UDisks2VolumeWatcher::description(const Block& block) const {
  QVariantMap d;
  d[kVolumeBSDNameKey] = block.device;
  d[kVolumeNameKey] = block.label;
  d[kVolumePathKey] = block.mountPoint;
  d[kDeviceVendorKey] = drives_.value(block.drive).vendor;
  return d;
}

// Brings the listener up to date on one block. A changed description is told as a disappearance
// followed by an appearance: relabelling a mounted stick from "A" to "B" gives both calls, while a
// repeated signal with the same values gives none.
void UDisks2VolumeWatcher::refresh(const QString& path) {
  auto b = blocks_.find(path);
  if (b == blocks_.end() || !listener_) return;
  auto drive = drives_.constFind(b->drive);
  const bool mounted = b->filesystem && !b->mountPoint.isEmpty() && !b->device.isEmpty() &&
                       drive != drives_.cend() && drive->connectionBus == QLatin1String("usb");
  // An unmounted block compares as an empty map, which no reported description equals, so a
  // reported volume that was unmounted gets past the check below.
  const QVariantMap now = mounted ? description(*b) : QVariantMap();
  if (b->reported && now == b->reportedDescription) return;
  Listener* listener = listener_;
  if (b->reported) {
    b->reported = false;
    // A copy: the listener may run an event loop in which the block goes from the table.
    const QString device = b->device;
    listener->volumeDisappeared(device);
  }
  // A listener that let go in its callback (it may be gone) hears nothing more.
  if (!mounted || listener_ != listener) return;
  b = blocks_.find(path);  // the listener may have asked for work that changed the table
  if (b == blocks_.end()) return;
  // Marked before the call, so a refresh() nested in the listener's callback does not announce the
  // same volume twice.
  b->reported = true;
  b->reportedDescription = now;
  listener->volumeAppeared(now);
}

void UDisks2VolumeWatcher::refreshAll() {
  // Walks a copy of the keys because a listener may change the table during refresh(); a path that
  // has gone meanwhile is skipped there.
  const QStringList paths = blocks_.keys();
  for (const QString& p : paths) refresh(p);
}

// Searches by kernel name, as the table is keyed by object path. `path` is written only on a
// match, and the returned pointer is good only until the table changes.
const UDisks2VolumeWatcher::Block* UDisks2VolumeWatcher::blockNamed(const QString& bsdName,
                                                                    QString* path) const {
  for (auto b = blocks_.cbegin(); b != blocks_.cend(); ++b) {
    if (b->device == bsdName) {
      *path = b.key();
      return &*b;
    }
  }
  return nullptr;
}

// Delivers an answer that needs no bus call through the event loop, so that `done` does not run
// before the requesting call has returned.
void UDisks2VolumeWatcher::finishLater(Completion done, DiskResult result) {
  QMetaObject::invokeMethod(
      this, [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
}

void UDisks2VolumeWatcher::unmountWholeDisk(const QString& bsdName, Completion done) {
  QString path;
  const Block* block = blockNamed(bsdName, &path);
  if (!block) {
    finishLater(std::move(done), {DiskResult::Refused, QStringLiteral("no such volume")});
    return;
  }
  QStringList mounted;
  for (auto b = blocks_.cbegin(); b != blocks_.cend(); ++b) {
    // Blocks belong together when they share a drive: sdb1 and sdb2 are both unmounted when either
    // is named. A block with no drive ("/" or empty) matches only itself, or unrelated driveless
    // blocks would be unmounted with it.
    const bool sameDisk = b.key() == path || (block->drive != QLatin1String("/") &&
                                              !block->drive.isEmpty() && b->drive == block->drive);
    if (sameDisk && b->filesystem && !b->mountPoint.isEmpty()) mounted << b.key();
  }
  // With nothing mounted there is nothing to wait for, and the default result is the answer.
  if (mounted.isEmpty()) {
    finishLater(std::move(done), {});
    return;
  }
  // One answer for all: the first refusal, busy before any other.
  struct Pending {
    int left = 0;
    DiskResult result;
    Completion done;
  };
  // Shared by the reply handlers, which keep it alive until the last one has run.
  auto pending = std::make_shared<Pending>();
  pending->left = static_cast<int>(mounted.size());
  pending->done = std::move(done);
  for (const QString& p : mounted) {
    auto call = QDBusMessage::createMethodCall(kService, p, kFilesystem, QStringLiteral("Unmount"));
    call << QVariantMap();
    auto* w = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [pending](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      const DiskResult r = resultOf(*w);
      // Replies of refused, busy, done leave busy as the result; of two refusals the first one
      // stays.
      if (r.status != DiskResult::Done &&
          (pending->result.status == DiskResult::Done ||
           (r.status == DiskResult::Busy && pending->result.status != DiskResult::Busy)))
        pending->result = r;
      // Counts failures as well as successes, so `done` runs once, after the last reply.
      if (--pending->left == 0) pending->done(pending->result);
    });
  }
}

// Eject is asked of the drive object, not the block, so it concerns the whole disk whichever
// partition was named. Nothing is unmounted here; that is unmountWholeDisk()'s part.
void UDisks2VolumeWatcher::ejectWholeDisk(const QString& bsdName, Completion done) {
  QString path;
  const Block* block = blockNamed(bsdName, &path);
  if (!block || block->drive.isEmpty() || block->drive == QLatin1String("/")) {
    finishLater(std::move(done), {DiskResult::Refused, QStringLiteral("no drive to eject")});
    return;
  }
  auto call =
      QDBusMessage::createMethodCall(kService, block->drive, kDrive, QStringLiteral("Eject"));
  call << QVariantMap();
  auto* w = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(w, &QDBusPendingCallWatcher::finished, this,
          [done = std::move(done)](QDBusPendingCallWatcher* w) {
            // The watcher is the sender of the signal being handled, so its deletion waits for the
            // event loop.
            w->deleteLater();
            done(resultOf(*w));
          });
}

}  // namespace qb::devices
