#pragma once
// The names the disk service answers to on D-Bus, and the shapes of its object manager's replies:
// one list for the watcher and for the stand-in service the tests run.

#include <QDBusObjectPath>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace qb::devices::udisks2 {

inline const QString kService = QStringLiteral("org.freedesktop.UDisks2");
inline const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
inline const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
inline const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
inline const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
inline const QString kBusy = QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy");

// An object's interfaces with their properties; every object of the service with its interfaces.
using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

}  // namespace qb::devices::udisks2
