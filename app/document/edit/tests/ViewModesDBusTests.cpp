// The stereo state signal on the session bus: from the stereo agent, from a sender that names no
// object, or without any argument, the main view mode popup follows the override.
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/edit/ViewModes.h"
#include "app/document/ZQSController.h"
#include "libs/metadata/MetadataDictionary.h"
#include "libs/metadata/OverrideUpdate.h"
#include "libs/metadata/StereoNotification.h"

#include "ui_ZQSProjectDocument.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

#include <optional>

using qb::Value;

namespace {

class StereoSignalTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        document = std::make_unique<ZQSController>();
        document->windowControllerDidLoadNib();
    }
    void TearDown() override
    {
        document.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("other program"));
        DocumentFixture::TearDown();
    }
    void writeOverride(int cact, std::optional<int> cmix)
    {
        std::error_code ec;
        ASSERT_TRUE(qb::updateOverride(
            [&](qb::MetadataDictionary& md) {
                md.removeObject("CMIX");
                md.addObject(Value(cact), "CACT");
                if (cmix) md.addObject(Value(*cmix), "CMIX");
            },
            ec));
    }
    // Sent from a connection of its own, as another program would.
    void send(std::optional<QString> object)
    {
        QDBusConnection other =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other program"));
        ASSERT_TRUE(other.isConnected());
        QDBusMessage signal = QDBusMessage::createSignal(qb::stereo::kBusPath, qb::stereo::kBusInterface,
                                                         qb::stereo::kStereoStateChanged);
        if (object) signal << *object;
        ASSERT_TRUE(other.send(signal));
    }
    int shownTag() const { return document->ui()->_mainStereoMode->currentData().toInt(); }
    // The bus delivers in its own time; the test waits for the popup, not for a clock.
    bool waitForTag(int tag) { return QTest::qWaitFor([&] { return shownTag() == tag; }, 30000); }

    std::unique_ptr<ZQSController> document;
};

}  // namespace

TEST_F(StereoSignalTest, EverySenderOfTheSignalRefreshesThePopup)
{
    writeOverride(1, std::nullopt);
    send(QString::fromLatin1(qb::stereo::kAgentObject));
    EXPECT_TRUE(waitForTag(1)) << shownTag();

    writeOverride(3, 16);
    send(QString());
    EXPECT_TRUE(waitForTag(6)) << shownTag();

    writeOverride(2, std::nullopt);
    send(std::nullopt);
    EXPECT_TRUE(waitForTag(2)) << shownTag();
}

TEST_F(StereoSignalTest, AClosedWindowListensNoMore)
{
    writeOverride(1, std::nullopt);
    document->projectWindow().monitorOutputs().displayFormatChanged();
    ASSERT_EQ(shownTag(), 1);
    document->projectWindow().monitorOutputs().stopViewModeNotices();
    // Another listener on the same connection: once it has the signal, so would the document.
    int heard = 0;
    qb::document::StereoStateListener witness([&] { ++heard; });
    ASSERT_TRUE(witness.isConnected());
    writeOverride(3, 16);
    send(QString::fromLatin1(qb::stereo::kAgentObject));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard > 0; }, 30000));
    EXPECT_EQ(shownTag(), 1);
}
