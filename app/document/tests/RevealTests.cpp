// Showing files in the file manager, on a session bus of the test's own (dbus-run-session):
// through a stand-in file-manager service, and by opening folders when none answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "app/document/testing/FolderOpener.h"
#include "app/document/RevealInFileManager.h"

namespace {

// Stands in for the desktop's file manager. Qt routes an incoming D-Bus call to the slot by the
// interface named in the class info, so that name must match the one the caller addresses.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    // Starts as a non-empty marker, so comparing it with an empty string later proves that a call
    // arrived and set it.
    QString startupId = QStringLiteral("unset");

public slots:
    void ShowItems(const QStringList& uris, const QString& startup) {
        shown += uris;
        startupId = startup;
    }
};

// Runs the event loop until `done` holds; the bound only stops a broken test from hanging.
template <class F>
bool pumpUntil(F done) {
    QDeadlineTimer bound(60'000);
    while (!done() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked once more after the loop: a condition met in the last pass still counts, and a timeout
    // returns false.
    return done();
}

struct RevealTest : ::testing::Test {
    FolderOpener opener;
};

TEST_F(RevealTest, AsksTheFileManagerServiceForEveryFile) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    FakeFileManager manager;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is claimed, so a caller that finds the service also
    // finds the object behind it.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // The empty path must be dropped, and the space and # must arrive percent-encoded, since a
    // bare # would start a URL fragment.
    qb::revealInFileManager({QStringLiteral("/movies/a b#1.mov"), QString(), QStringLiteral("/other/c.mov")});
    ASSERT_TRUE(pumpUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList({"file:///movies/a%20b%231.mov", "file:///other/c.mov"}));
    EXPECT_EQ(manager.startupId, QString());
    EXPECT_TRUE(opener.opened.isEmpty());
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

TEST_F(RevealTest, OpensEachFolderOnceWithoutAFileManagerService) {
    qb::revealInFileManager({QStringLiteral("/movies/a.mov"), QStringLiteral("/movies/b.mov"), QStringLiteral("/other/c.mov")});
    // Three files lie in two folders, so two openings are expected.
    ASSERT_TRUE(pumpUntil([&] { return opener.opened.size() == 2; }));
    EXPECT_EQ(opener.opened, QList<QUrl>({QUrl::fromLocalFile("/movies"), QUrl::fromLocalFile("/other")}));
}

}  // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which loads its platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "RevealTests.moc"
