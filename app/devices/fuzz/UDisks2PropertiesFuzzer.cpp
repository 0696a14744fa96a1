// libFuzzer: what the disk service sends the volume watcher, of any shape. A stand-in service
// on the session bus answers the watcher's listing and sends it the object manager's and the
// properties' signals, each argument built from the input (strings, byte strings, object
// paths, variants, maps, lists, nested), so that the watcher demarshals them as they come off
// the wire. Run under dbus-run-session.
#include "app/devices/UDisks2Names.h"
#include "app/devices/UDisks2VolumeWatcher.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <cstdint>
#include <cstdlib>

namespace {

using qb::devices::udisks2::InterfaceMap;
using qb::devices::udisks2::kObjectManager;
using qb::devices::udisks2::kRoot;
using qb::devices::udisks2::kService;
using qb::devices::udisks2::ManagedObjects;

// interface() picks from these with byte() % 4, so the modulus has to change with the array's
// length. The last name is not a UDisks2 interface, which gives maps an entry the disk service
// would not send.
const char* const kInterfaces[] = {"org.freedesktop.UDisks2.Block", "org.freedesktop.UDisks2.Filesystem",
                                   "org.freedesktop.UDisks2.Drive", "org.example.Other"};
// property() picks from these with b % 7, so the modulus has to match the number of names.
const char* const kProperties[] = {"Device", "Drive", "IdLabel", "MountPoints", "Vendor", "ConnectionBus", "Size"};

// A cursor over one run's bytes, which it borrows and does not own. Each generator draws from it
// in turn, so the same input rebuilds the same messages. Past the end byte() gives 0, which makes
// counts zero and value() an empty string, so generation ends by itself.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    // The first byte gives the length modulo 24, so a string has at most 23 bytes: a length byte
    // of 30 asks for 6.
    QByteArray bytes() {
        const std::size_t n = std::min<std::size_t>(byte() % 24, size - std::min(at, size));
        QByteArray b(reinterpret_cast<const char*>(data + at), qsizetype(n));
        at += n;
        return b;
    }
    QString text() { return QString::fromUtf8(bytes()); }
    // Bytes are folded to the letters a to z because D-Bus refuses an object path with other
    // characters, and the message would then not be sent. Bytes 0 and 27 give a path ending in
    // "sdab".
    QString path() {
        QString p = QStringLiteral("/org/freedesktop/UDisks2/block_devices/sd");
        for (char c : bytes()) p += QChar('a' + (std::uint8_t(c) % 26));
        return p;
    }
    QString interface() { return QString::fromLatin1(kInterfaces[byte() % 4]); }
    QString property() {
        const std::uint8_t b = byte();
        // Values below 200 give a known name, such as 9 % 7 = 2 for "IdLabel"; the rest give free
        // text, so that unknown keys turn up too.
        return b < 200 ? QString::fromLatin1(kProperties[b % 7]) : text();
    }
    QVariantMap properties(int depth) {
        QVariantMap m;
        // A repeated name replaces the earlier value, so the map may hold fewer than the up to
        // four entries drawn.
        for (int n = byte() % 5; n > 0; --n) m.insert(property(), value(depth + 1));
        return m;
    }
    InterfaceMap interfaces(int depth) {
        InterfaceMap m;
        for (int n = byte() % 4; n > 0; --n) m.insert(interface(), properties(depth + 1));
        return m;
    }
    QVariant value(int depth = 0) {
        // Below depth 4 the choice narrows to the first three cases, which do not nest. This
        // bounds the recursion through value(), properties() and interfaces(), whatever the input.
        switch (depth > 4 ? byte() % 3 : byte() % 10) {
        case 0: return text();
        case 1: return bytes();
        case 2: return QVariant::fromValue(QDBusObjectPath(path()));
        case 3: return QVariant::fromValue(QDBusVariant(value(depth + 1)));
        case 4: return QVariant::fromValue(uint(byte()) << 8 | byte());
        case 5: return QStringList{text(), text()};
        case 6: return properties(depth);
        case 7: {
            QList<QByteArray> list;
            // UDisks2 sends mount points as byte strings that end in a NUL, so each entry gets
            // one.
            for (int n = byte() % 3; n > 0; --n) list << bytes() + QByteArray(1, '\0');
            return QVariant::fromValue(list);
        }
        case 8: return QVariant::fromValue(interfaces(depth));
        default: return QVariant::fromValue(byte() & 1 ? true : false);
        }
    }
};

// The service's listing: objects of the input's making, or a reply of another shape.
class Service final : public QDBusVirtualObject {
public:
    // Borrowed from the current run and null between runs; handleMessage() then answers with an
    // empty string.
    Input* input = nullptr;
    QString introspect(const QString&) const override { return {}; }
    // Returning true marks the message as handled. A method of any name gets a reply, including
    // the Ping that closes a run.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QDBusMessage reply;
        // The order of the tests matters: a byte is drawn only for a listing with input present.
        // When it is a multiple of 4, the listing gets a reply of arbitrary type instead of the
        // map.
        if (message.member() == QLatin1String("GetManagedObjects") && input && input->byte() % 4 != 0) {
            ManagedObjects objects;
            for (int n = input->byte() % 4; n > 0; --n) objects.insert(QDBusObjectPath(input->path()), input->interfaces(0));
            reply = message.createReply(QVariant::fromValue(objects));
        } else {
            reply = message.createReply(input ? input->value() : QVariant(QString()));
        }
        connection.send(reply);
        return true;
    }
};

struct Listener final : qb::devices::VolumeWatcher::Listener {
    void volumeAppeared(const QVariantMap& description) override { (void)description.size(); }
    void volumeDisappeared(const QString& name) override { (void)name.size(); }
};

QDBusConnection* serviceBus = nullptr;
Service* service = nullptr;

}  // namespace

// Runs once, before the first input. The application object has to exist before the bus is used,
// and the three types must be registered before a message can carry them.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
    qDBusRegisterMetaType<QList<QByteArray>>();
    // A named connection of its own, apart from sessionBus(), makes the messages cross the bus, so
    // the watcher gets them in marshalled form.
    serviceBus = new QDBusConnection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fuzz-service"));
    service = new Service;
    if (!serviceBus->isConnected() || !serviceBus->registerService(kService) ||
        !serviceBus->registerVirtualObject(kRoot, service, QDBusConnection::SubPath)) {
        std::fprintf(stderr, "needs a session bus: run under dbus-run-session\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input{data, size};
    // Set before the watcher is built, so that its listing request is answered from this input.
    service->input = &input;
    Listener listener;
    {
        qb::devices::UDisks2VolumeWatcher watcher(QDBusConnection::sessionBus());
        watcher.setListener(&listener);
        // The wait is bounded: after 200 rounds the run goes on even if no listing was accepted.
        for (int i = 0; i < 200 && !watcher.listed(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (int n = input.byte() % 6; n > 0; --n) {
            const std::uint8_t kind = input.byte() % 3;
            QDBusMessage signal;
            if (kind == 2) {
                signal = QDBusMessage::createSignal(input.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("PropertiesChanged"));
                // The second argument is of any type, where the real signal carries a map of
                // changed properties.
                signal << input.interface() << input.value() << QStringList{};
            } else {
                signal = QDBusMessage::createSignal(kRoot, kObjectManager,
                                                    kind ? QStringLiteral("InterfacesRemoved") : QStringLiteral("InterfacesAdded"));
                signal << input.value() << input.value();
            }
            serviceBus->send(signal);
        }
        // The service's messages arrive in the order sent: once the answer to a call made
        // after the signals is in, the signals have been delivered.
        QDBusPendingCall ping = QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            kService, kRoot, QStringLiteral("org.example.Fuzz"), QStringLiteral("Ping")));
        for (int i = 0; i < 400 && !ping.isFinished(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        // No callbacks are wanted while the watcher is torn down.
        watcher.setListener(nullptr);
    }
    // Handles what is still queued after the watcher has gone, while the service can still draw
    // from the input.
    QCoreApplication::processEvents();
    // The input is a local of this call, so the pointer must not outlive it.
    service->input = nullptr;
    return 0;
}
