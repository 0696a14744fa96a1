/*
 * Answers D-Bus calls for paths under kRoot out of one map, objects_, from object path to
 * interfaces and their properties. Adding, mounting and removing change the map first and then
 * send the matching signal, so a client that lists after a signal finds the state it was told of.
 * A successful unmount or eject in handleMessage goes through setMountPoint or removed, so clients
 * hear the same signals as when the test makes the change itself.
 */
#include "app/devices/tests/FakeUDisks2.h"

#include "app/devices/UDisks2Names.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace qb::devices {
namespace {

using namespace udisks2;

// As the service sends them: NUL-terminated byte strings.
QByteArray bytes(const QString& s) { return s.toUtf8() + '\0'; }

// Not mounted is an empty list, not a list holding an empty path.
QVariant mountPoints(const QString& mountPoint) {
  QList<QByteArray> points;
  if (!mountPoint.isEmpty()) points << bytes(mountPoint);
  return QVariant::fromValue(points);
}

}  // namespace

FakeUDisks2::FakeUDisks2()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("fake-udisks2"))) {
  // Qt can marshal these types only once they are registered, so this comes before the first
  // signal or reply.
  qDBusRegisterMetaType<InterfaceMap>();
  qDBusRegisterMetaType<ManagedObjects>();
  qDBusRegisterMetaType<QList<QByteArray>>();
  // SubPath routes calls for drives and block devices here too, so none needs an object of its
  // own. The name is claimed last: whoever sees it appear already gets answers.
  bus_.registerVirtualObject(kRoot, this, QDBusConnection::SubPath);
  bus_.registerService(kService);
}

FakeUDisks2::~FakeUDisks2() {
  bus_.unregisterService(kService);
  bus_.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
  // connectToBus returns an existing connection of the same name, so it is dropped here for the
  // next instance to get a fresh one.
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-udisks2"));
}

QString FakeUDisks2::drivePath(const QString& drive) { return kRoot + "/drives/" + drive; }
QString FakeUDisks2::blockPath(const QString& device) {
  return kRoot + "/block_devices/" + device;
}

void FakeUDisks2::addDrive(const QString& drive, const QString& vendor,
                           const QString& connectionBus) {
  added(drivePath(drive), {{kDrive,
                            {{"Vendor", vendor},
                             {"ConnectionBus", connectionBus},
                             {"Ejectable", true}}}});
}

void FakeUDisks2::addBlock(const QString& device, const QString& drive, const QString& label,
                           const QString& mountPoint) {
  added(blockPath(device),
        {{kBlock,
          {{"Device", bytes("/dev/" + device)},
           {"Drive", QVariant::fromValue(QDBusObjectPath(drivePath(drive)))},
           {"IdLabel", label}}},
         {kFilesystem, {{"MountPoints", mountPoints(mountPoint)}}}});
}

void FakeUDisks2::setMountPoint(const QString& device, const QString& mountPoint) {
  const QString path = blockPath(device);
  // Add the device first: operator[] would otherwise create an object that has a file system but
  // no block interface.
  objects_[path][kFilesystem]["MountPoints"] = mountPoints(mountPoint);
  QDBusMessage s = QDBusMessage::createSignal(path, kProperties, "PropertiesChanged");
  s << kFilesystem << QVariantMap{{"MountPoints", mountPoints(mountPoint)}} << QStringList();
  bus_.send(s);
}

// Sends the signal only; objects_ keeps its values, so a later listing does not show the change.
void FakeUDisks2::sendPropertiesChanged(const QString& device, const QString& interface,
                                        const QVariant& changed) {
  QDBusMessage s =
      QDBusMessage::createSignal(blockPath(device), kProperties, "PropertiesChanged");
  s << interface << changed << QStringList();
  bus_.send(s);
}

void FakeUDisks2::removeBlock(const QString& device) {
  removed(blockPath(device), {kBlock, kFilesystem});
}

void FakeUDisks2::added(const QString& path, const InterfaceMap& interfaces) {
  // Merges by interface: one already there is replaced whole, the others on that path stay.
  for (auto i = interfaces.begin(); i != interfaces.end(); ++i) objects_[path][i.key()] = *i;
  QDBusMessage s = QDBusMessage::createSignal(kRoot, kObjectManager, "InterfacesAdded");
  s << QVariant::fromValue(QDBusObjectPath(path)) << QVariant::fromValue(interfaces);
  bus_.send(s);
}

void FakeUDisks2::removed(const QString& path, const QStringList& interfaces) {
  // The whole object goes, whatever `interfaces` names; that list only fills the signal.
  objects_.remove(path);
  QDBusMessage s = QDBusMessage::createSignal(kRoot, kObjectManager, "InterfacesRemoved");
  s << QVariant::fromValue(QDBusObjectPath(path)) << interfaces;
  bus_.send(s);
}

QString FakeUDisks2::introspect(const QString&) const { return {}; }

bool FakeUDisks2::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  QDBusConnection bus = connection;
  const QString path = message.path();
  if (message.interface() == kObjectManager && message.member() == "GetManagedObjects") {
    ManagedObjects all;
    for (auto o = objects_.begin(); o != objects_.end(); ++o) all[QDBusObjectPath(o.key())] = *o;
    bus.send(message.createReply(QVariant::fromValue(all)));
    return true;
  }
  if (message.interface() == kFilesystem && message.member() == "Unmount") {
    const QString device = path.section('/', -1);
    // Noted before the error check, so refused calls are recorded as well.
    calls << "Unmount " + device;
    if (!unmountError.isEmpty()) {
      bus.send(message.createErrorReply(unmountError, "Error unmounting /dev/" + device));
      return true;
    }
    // The signal goes out before the reply, so the caller hears of the unmount before its call
    // completes.
    setMountPoint(device, QString());
    bus.send(message.createReply());
    return true;
  }
  if (message.interface() == kDrive && message.member() == "Eject") {
    calls << "Eject " + path.section('/', -1);
    if (!ejectError.isEmpty()) {
      bus.send(message.createErrorReply(ejectError, "Error ejecting " + path));
      return true;
    }
    // The media is gone: its block devices go with it.
    const QStringList paths = objects_.keys();
    // Walks a copy of the keys, as removed() erases from objects_ inside the loop.
    for (const QString& p : paths) {
      // Drive objects have no block interface, so they give an invalid value and are passed over.
      const QVariant drive = objects_[p].value(kBlock).value("Drive");
      if (drive.isValid() && drive.value<QDBusObjectPath>().path() == path)
        removed(p, objects_[p].keys());
    }
    bus.send(message.createReply());
    return true;
  }
  // Qt answers an unhandled call with a D-Bus error.
  return false;
}

}  // namespace qb::devices
