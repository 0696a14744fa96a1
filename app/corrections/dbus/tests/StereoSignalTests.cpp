// The stereo-state hook reaches the session bus: dbus-monitor, on the test's own bus, sees one
// "StereoStateChanged" per change of the split point, naming the agent.

#include "libs/corrections/StereoStateHook.h"
#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/corrections/dbus/StereoStateSignal.h"
#include "libs/common/testing/TempDir.h"
#include "libs/metadata/StereoNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Reads the monitor's output until `text` appears; false when the monitor ends first.
bool readUntil(QProcess& monitor, QByteArray& seen, const QByteArray& text)
{
    while (!seen.contains(text)) {
        if (!monitor.waitForReadyRead(60000)) return false;
        seen += monitor.readAllStandardOutput();
    }
    return true;
}

TEST(StereoStateSignal, EverySplitChangeIsOneSignalNamingTheAgent)
{
    int argc = 1;
    char name[] = "corrections_dbus_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    qb::test::TempDir tmp("corrections-dbus");
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) ::setenv(var, tmp.path.c_str(), 1);

    QProcess monitor;
    monitor.start("dbus-monitor", {"--session", QString("type='signal',interface='%1'").arg(qb::stereo::kBusInterface)});
    ASSERT_TRUE(monitor.waitForStarted());
    QByteArray seen;
    // The monitor is listening once the bus has taken its name back.
    ASSERT_TRUE(readUntil(monitor, seen, "member=NameLost"));
    seen.clear();

    qb::corrections::installStereoStateChangedSignal();
    qb::corrections::ZV_QBMetadataStateParser state;
    ASSERT_EQ(state.setValue(qb::Value(0.5), "splitFrame"), qb::corrections::KeyStatus::ok);
    ASSERT_EQ(state.setValue(qb::Value(0.0), "splitFrame"), qb::corrections::KeyStatus::ok);
    // A refused value sends nothing. A marker sent on the same connection arrives after
    // everything sent before it.
    ASSERT_EQ(state.setValue(qb::Value(std::nan("")), "splitFrame"), qb::corrections::KeyStatus::wrongKind);
    ASSERT_TRUE(QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(qb::stereo::kBusPath, qb::stereo::kBusInterface, "Marker")));
    ASSERT_TRUE(readUntil(monitor, seen, "member=Marker"));
    qb::corrections::setStereoStateChangedHook({});
    monitor.kill();
    monitor.waitForFinished();

    const QString text = QString::fromUtf8(seen);
    EXPECT_EQ(text.count("member=StereoStateChanged"), 2) << text.toStdString();
    EXPECT_EQ(text.count(QString("string \"%1\"").arg(qb::stereo::kAgentObject)), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QString("path=%1").arg(qb::stereo::kBusPath)));
}

}  // namespace
