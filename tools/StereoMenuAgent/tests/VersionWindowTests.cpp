// The version check against an HTTP server of the test's own on 127.0.0.1, the version window
// and the components and receipts it reads.
#include "AgentTestSupport.h"

#include "platform/PreferenceDomain.h"
#include "tools/StereoMenuAgent/InstalledComponents.h"
#include "tools/StereoMenuAgent/StereoMenuAgentAppDelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using namespace qbtest;
using qb::Value;
using Agent = qb::agent::StereoMenuAgentAppDelegate;
using Window = qb::agent::UpdateWindowController;

qb::platform::PreferenceDomain codec() { return qb::platform::PreferenceDomain("com.quorbeam.codec"); }

void setPref(const char* key, const Value& v)
{
    std::error_code ec;
    ASSERT_TRUE(codec().setValue(key, v, ec)) << ec.message();
}

std::string infoPlist(const char* key, const char* version)
{
    return std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>") + key + "</key><string>" +
           version + "</string></dict></plist>";
}

// Builds an install history, oldest entry first. A null name gives an entry with no displayName,
// to test that such entries are passed over.
std::string receipts(std::initializer_list<const char*> names)
{
    std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>";
    for (const char* n : names)
        s += n ? std::string("<dict><key>displayName</key><string>") + n + "</string></dict>" : "<dict/>";
    return s + "</array></plist>";
}

// Sets up an installed codec and Lodestar, an install history, a version server and a launched
// agent. CheckForUpdates stays unset, so launch starts no check of its own.
class VersionCheck : public AgentFixture {
protected:
    FakeStatusItem status;
    FakeClock clock;
    QList<QUrl> opened;
    LoopbackHttpServer server;
    std::unique_ptr<Agent> agent;

    void SetUp() override
    {
        writeText(data / "QuickTime/QBHDCompressor.component/Contents/info.plist",
                  infoPlist("CFBundleShortVersionString", "3.2.0.99"));
        writeText(data / "Applications/Quorbeam/Lodestar.app/Contents/info.plist",
                  infoPlist("CFBundleVersion", "1.0.0.5"));
        std::filesystem::create_directories(data / "Applications/Quorbeam/Maltrex.app");
        // The newest entry is last. Unknown and the entry without a name are passed over, so
        // Tarnel3DMac decides and the Tarnel3D download is opened.
        writeText(qb::agent::receiptsPath(), receipts({"Tarnel4KMac", "Other", "Tarnel3DMac", nullptr, "Unknown"}));
        setPref("VersionCheckServer", Value(server.address().toStdString()));
        server.setBody(R"(<Root><Versions><Codec>3.2.1.12</Codec><Lodestar>1.0.0.5</Lodestar>
            <Maltrex>9.9.9.9</Maltrex></Versions>
            <DownloadFiles><TarnelHD>http://127.0.0.1/hd</TarnelHD><Tarnel3D>http://127.0.0.1/3d</Tarnel3D>
            </DownloadFiles></Root>)");
        agent = std::make_unique<Agent>(Agent::Services{&status, &clock, [this](const QUrl& u) { opened << u; }});
        agent->applicationDidFinishLaunching();
    }

    // Runs a check; `look` is called with the window while it is shown modally, then `button`
    // ends the modal run. Answers whether the window was shown.
    bool check(bool manual, std::function<void(Window&)> look = {}, int button = Window::kOK)
    {
        bool shown = false;
        // The modal window keeps control until a button ends it, so a timer has to reach it: every
        // 20 ms it looks for an active modal window and clicks once one is there.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* w = qobject_cast<Window*>(QApplication::activeModalWidget());
            if (!w) return;
            poll.stop();
            shown = true;
            if (look) look(*w);
            (button == Window::kOK ? w->okButton() : w->updateButton())->click();
        });
        poll.start(20);
        QSignalSpy finished(agent.get(), &Agent::versionCheckFinished);
        agent->checkVersion(manual);
        // wait() runs the event loop in which the server answers and the window opens. The
        // finished signal must come within 5 seconds, also when no window is shown.
        EXPECT_TRUE(finished.wait(5000));
        return shown;
    }
};

TEST_F(VersionCheck, ManualCheckShowsRowsAndUpdateOpensTheNewestEdition)
{
    const bool shown = check(
        true,
        [](Window& w) {
            EXPECT_EQ(w.applicationLabel(0)->text(), "Codec Version");
            EXPECT_EQ(w.installedLabel(0)->text(), "3.2.0.99");
            EXPECT_EQ(w.availableLabel(0)->text(), "3.2.1.12");
            EXPECT_EQ(w.applicationLabel(1)->text(), "Lodestar Version");  // Maltrex is not listed beside it
            EXPECT_EQ(w.availableLabel(1)->text(), "1.0.0.5");
            // Only two components are listed, so the remaining rows stay blank.
            for (int r : {2, 3}) EXPECT_TRUE(w.applicationLabel(r)->text().isEmpty());
            EXPECT_TRUE(w.updateButton()->isVisible());
            EXPECT_TRUE(w.updateButton()->isEnabled());
            EXPECT_FALSE(w.autoCheck()->isChecked());
        },
        Window::kUpdate);
    EXPECT_TRUE(shown);
    EXPECT_EQ(server.requests, 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("http://127.0.0.1/3d"));
    // The fake clock stands still, so the stored time can be compared exactly.
    EXPECT_EQ(codec().copyValue("LastUpdateCheck"), Value(clock.time));

    // OK opens nothing; the check box stores the weekly check.
    check(true, [](Window& w) { w.autoCheck()->setChecked(true); });
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(codec().copyValue("CheckForUpdates"), Value(true));
    EXPECT_EQ(clock.delay, Agent::kWeek);  // the next check, on the one timer
}

TEST_F(VersionCheck, AutomaticCheckShowsTheWindowOnlyWhenSomethingIsNewer)
{
    EXPECT_TRUE(check(false));
    // Versions is the root element here; the search finds it at whatever depth.
    server.setBody("<Versions><Codec>3.2.0.98</Codec><Lodestar>1.0.0.5</Lodestar></Versions>");
    EXPECT_FALSE(check(false));
    EXPECT_EQ(agent->updateWindow()->component("Codec")->availableVersion(), "3.2.0.98");
    EXPECT_EQ(server.requests, 2);
}

TEST_F(VersionCheck, BadAnswersAreDropped)
{
    struct Case {
        const char* name;
        QByteArray body;
    };
    // The padding is 3 MiB of spaces. The reply is otherwise well formed and offers a newer codec,
    // so only its size can have it dropped.
    QByteArray huge = "<Root>" + QByteArray(3 << 20, ' ') + "<Versions><Codec>9.0.0.0</Codec></Versions></Root>";
    const Case cases[] = {
        {"huge", huge},
        {"not_xml", "Versions"},
        {"no_versions", "<Root><Other/></Root>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setBody(c.body);
        // Even a manual check shows nothing, but check() still expects the finished signal.
        EXPECT_FALSE(check(true));
        EXPECT_EQ(agent->updateWindow(), nullptr);
    }
    // No server set: nothing is asked of the network.
    std::error_code ec;
    codec().setValue("VersionCheckServer", Value(), ec);
    const int before = server.requests;
    QSignalSpy started(agent.get(), &Agent::versionCheckStarted);
    // Called directly, because check() would fail without a finished signal.
    agent->checkVersion(true);
    // A request would arrive only while events run, so it gets time before the count.
    QTest::qWait(100);
    EXPECT_EQ(server.requests, before);
    for (const char* address : {"file:///downloads/macversion.xml", "ftp://127.0.0.1/", "127.0.0.1:80"}) {
        setPref("VersionCheckServer", Value(address));
        agent->checkVersion(true);
    }
    QTest::qWait(100);
    EXPECT_EQ(server.requests, before);
}

TEST_F(VersionCheck, ReceiptsAndComponentsOfTheWrongKind)
{
    using qb::agent::downloadElementForNewestReceipt;
    const auto file = qb::agent::receiptsPath();
    EXPECT_EQ(downloadElementForNewestReceipt(file), "Tarnel3D");
    // The order of the entries decides, not the edition: the last known name wins.
    writeText(file, receipts({"TarnelHD", "Tarnel3DMac", "TarnelPlayer"}));
    EXPECT_EQ(downloadElementForNewestReceipt(file), "TarnelPlayer");
    // The name is a known one, but the root is a dictionary and not an array of entries.
    writeText(file, "<plist version=\"1.0\"><dict><key>displayName</key><string>TarnelHD</string></dict></plist>");
    EXPECT_FALSE(downloadElementForNewestReceipt(file));
    writeText(file, receipts({"Other", nullptr}));
    EXPECT_FALSE(downloadElementForNewestReceipt(file));

    // Unreadable application lists show "-Unknown-"; an unreadable codec is not listed.
    writeText(data / "QuickTime/QBHDCompressor.component/Contents/info.plist", "garbage");
    writeText(data / "Applications/Quorbeam/Lodestar.app/Contents/info.plist", "garbage");
    // This one lies in a folder from XDG_DATA_DIRS, the others under XDG_DATA_HOME, so both must
    // be searched.
    writeText(dataDir / "Applications/Zorvi/Zorvi Quorbeam Studio.app/Contents/info.plist",
              infoPlist("CFBundleVersion", "4.0.0.1"));
    const auto found = qb::agent::findInstalledComponents(qb::agent::componentDataFolders());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Lodestar");
    EXPECT_EQ(found[0].version, qb::agent::kUnknownVersion);
    EXPECT_EQ(found[1].name, "Zorvi Studio");
    EXPECT_EQ(found[1].version, "4.0.0.1");
    qb::agent::ComponentVersionInfo info(found[1].name, found[1].version);
    // An XML element name cannot hold a space, so applyOfferedVersion looks the component up with
    // an underscore.
    EXPECT_EQ(info.xmlName(), "Zorvi_Studio");
    EXPECT_EQ(info.installedVersionNumber(), 4u << 25 | 1);
}

}  // namespace
