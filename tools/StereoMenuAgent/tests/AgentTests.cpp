// The agent's menu, override, bus signals and weekly timing, without a tray.
#include "AgentTestSupport.h"

#include "libs/metadata/MetadataDictionary.h"
#include "libs/metadata/OverrideUpdate.h"
#include "libs/metadata/StereoNotification.h"
#include "platform/PreferenceDomain.h"
#include "tools/StereoMenuAgent/StereoMenuAgentAppDelegate.h"
#include "tools/StereoMenuAgent/StereoStates.h"
#include "tools/StereoMenuAgent/SystemServices.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace qbtest;
using qb::Dictionary;
using qb::MetadataDictionary;
using qb::Value;
using Agent = qb::agent::StereoMenuAgentAppDelegate;

qb::platform::PreferenceDomain codec() { return qb::platform::PreferenceDomain("com.quorbeam.codec"); }

void setPref(const char* key, const Value& v)
{
    std::error_code ec;
    ASSERT_TRUE(codec().setValue(key, v, ec)) << ec.message();
}

std::optional<std::int64_t> prefNumber(const char* key)
{
    const auto v = codec().copyValue(key);
    return v ? v->toInt64() : std::nullopt;
}

// Reads the override back through the library. An EXPECT is used because ASSERT cannot stand in a
// function returning a value; after an error the caller gets no tags.
Dictionary overrideTags()
{
    std::error_code ec;
    const auto md = MetadataDictionary::initFromOverride(ec);
    EXPECT_FALSE(ec) << ec.message();
    return md ? md->metadata() : Dictionary{};
}

std::optional<std::int64_t> tag(const Dictionary& tags, const char* key)
{
    auto it = tags.find(key);
    return it == tags.end() ? std::nullopt : it->second.toInt64();
}

// The fakes stand before the agent, which holds pointers to them, so they are destroyed after it.
// start() makes the agent, so a test can store preferences first.
class StereoAgent : public AgentFixture {
protected:
    FakeStatusItem status;
    FakeClock clock;
    QList<QUrl> opened;
    std::unique_ptr<Agent> agent;

    void start()
    {
        agent = std::make_unique<Agent>(Agent::Services{&status, &clock, [this](const QUrl& u) { opened << u; }});
        agent->applicationDidFinishLaunching();
    }
};

TEST_F(StereoAgent, EveryStateWritesTagsThatReadBackAsItself)
{
    start();
    BusListener bus(qb::stereo::kStereoStateChanged);
    QSignalSpy local(agent.get(), &Agent::stereoStateChange);
    EXPECT_TRUE(status.visible);
    EXPECT_EQ(status.icon, "2d");
    // The agent starts in state 0, so counting down makes each trigger a real change; counting up
    // would begin with the state already set.
    for (int state = qb::agent::kStateCount - 1; state >= 0; --state) {
        SCOPED_TRACE(state);
        agent->item(state)->trigger();
        const Dictionary tags = overrideTags();
        EXPECT_EQ(qb::agent::stateFromOverride(tags), state);
        EXPECT_EQ(tag(tags, "CMVL"), 0);
        EXPECT_EQ(status.icon.toStdString(), qb::agent::iconName(state, false));
        for (int s = 0; s < qb::agent::kStateCount; ++s) EXPECT_EQ(agent->item(s)->isChecked(), s == state) << s;
        // State 1 must not keep a CMIX left by the states above it, while state 3 is stored as
        // CMIX 2.
        if (state == 1) {
            EXPECT_FALSE(tag(tags, "CMIX"));
        }
        if (state == 3) {
            EXPECT_EQ(tag(tags, "CMIX"), 2);
        }
    }
    EXPECT_EQ(local.count(), qb::agent::kStateCount);
    // The Qt signal is counted at once, but bus signals arrive only while events are processed, so
    // they are waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.objects.size() == qb::agent::kStateCount; }, 5000));
    EXPECT_EQ(bus.objects.front(), qb::stereo::kAgentObject);

    // Swapped eyes in side by side: the same tags again with CMVL bit 0, and the swapped icon.
    agent->item(3)->trigger();
    agent->item(Agent::kSwapEyes)->trigger();
    EXPECT_TRUE(agent->swappedEyes());
    EXPECT_EQ(status.icon, "SS");
    EXPECT_EQ(tag(overrideTags(), "CMVL"), 1);
    EXPECT_EQ(tag(overrideTags(), "CMIX"), 2);
    // CMVL holds two switches: swapped eyes is bit 0 and fast render bit 1, so with both on it is
    // 1 + 2 = 3.
    agent->item(Agent::kFastRender)->trigger();
    EXPECT_EQ(tag(overrideTags(), "CMVL"), 3);
    // 2D ends the swapping.
    agent->item(0)->trigger();
    EXPECT_FALSE(agent->swappedEyes());
    EXPECT_FALSE(agent->item(Agent::kSwapEyes)->isChecked());
    // Going to 2D clears bit 0 but not bit 1: 3 becomes 2, so fast render stays on. CACT is absent
    // in 2D, not 0.
    EXPECT_EQ(tag(overrideTags(), "CMVL"), 2);
    EXPECT_FALSE(tag(overrideTags(), "CACT"));
    EXPECT_EQ(status.icon, "2d");
}

TEST_F(StereoAgent, OtherProgramsChangesShowInTheMenu)
{
    start();
    auto write = [](Dictionary tags) {
        MetadataDictionary md;
        for (auto& [k, v] : tags) ASSERT_TRUE(md.addObject(v, k));
        std::error_code ec;
        ASSERT_TRUE(md.writeToOverride(ec)) << ec.message();
    };
    write({{"CACT", Value(2)}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return status.icon == "R"; }, 5000));
    EXPECT_TRUE(agent->item(2)->isChecked());
    EXPECT_FALSE(agent->item(0)->isChecked());

    write({{"CACT", Value(3)}, {"CMIX", Value(16)}, {"CMVL", Value(3)}, {"OVER", Value(1)}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return status.icon == "AS"; }, 5000));
    EXPECT_TRUE(agent->item(Agent::kSwapEyes)->isChecked());
    EXPECT_TRUE(agent->item(Agent::kFastRender)->isChecked());
    EXPECT_TRUE(agent->item(Agent::kOverlays)->isChecked());
    // Cleared bits turn the items off as well.
    write({{"CACT", Value(3)}, {"CMIX", Value(9)}});
    // CACT 3 with CMIX 9 is expected to read as state 0, unlike the same CACT with CMIX 16 above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status.icon == "2d"; }, 5000));
    EXPECT_FALSE(agent->item(Agent::kSwapEyes)->isChecked());
    EXPECT_FALSE(agent->item(Agent::kFastRender)->isChecked());
    EXPECT_FALSE(agent->item(Agent::kOverlays)->isChecked());
    EXPECT_TRUE(agent->item(0)->isChecked());

    // A damaged override reads as 2D and is not rewritten.
    writeText(MetadataDictionary::overridePath(), "not a tuple stream at all, but long enough");
    // writeText changes the file without the library and sends no signal, so the agent is asked to
    // look directly.
    agent->checkOverride();
    EXPECT_EQ(agent->currentState(), 0);
}

TEST_F(StereoAgent, DecodeSwitchesStoreTheirBits)
{
    start();
    BusListener bus(qb::stereo::kStereoStateChanged);
    agent->validateMenuItem();
    ASSERT_TRUE(agent->item(Agent::kWhiteBalance)->isChecked());
    agent->item(Agent::kWhiteBalance)->trigger();  // off, no flags stored yet
    // Missing flags count as 0xFFFF, all on. White balance owns bit 0x0004, and 0xFFFF without it
    // is 0xFFFB.
    EXPECT_EQ(prefNumber("ColorProcessingPath"), 0xFFFB);
    EXPECT_EQ(codec().copyValue("whiteBalance"), Value(false));
    EXPECT_FALSE(agent->item(Agent::kWhiteBalance)->isChecked());

    setPref("ColorProcessingPath", Value(0xFFFF));
    agent->item(Agent::kPrimaries)->trigger();
    // Primaries covers two bits, 0x0020 and 0x0002: 0xFFFF less 0x0022 is 0xFFDD. The second
    // trigger must set both again.
    EXPECT_EQ(prefNumber("ColorProcessingPath"), 0xFFDD);
    agent->item(Agent::kPrimaries)->trigger();
    EXPECT_EQ(prefNumber("ColorProcessingPath"), 0xFFFF);
    EXPECT_EQ(codec().copyValue("colorMatrix"), Value(true));

    // A stored value of another type counts as missing.
    setPref("ColorProcessingPath", Value("lots"));
    agent->item(Agent::kFraming)->trigger();
    // The text is replaced, starting from 0xFFFF again: framing clears bit 0x0800, which leaves
    // 0xF7FF.
    EXPECT_EQ(prefNumber("ColorProcessingPath"), 0xF7FF);

    agent->item(Agent::kOverlays)->trigger();
    EXPECT_EQ(tag(overrideTags(), "OVER"), 1);
    EXPECT_EQ(codec().copyValue("Burnins"), Value(true));
    agent->item(Agent::kTools)->trigger();
    // Two triggers switch the tools on and off again. Off is stored as TOOL 0, not by dropping the
    // tag, and OVER keeps its value.
    agent->item(Agent::kTools)->trigger();
    EXPECT_EQ(tag(overrideTags(), "TOOL"), 0);
    EXPECT_EQ(tag(overrideTags(), "OVER"), 1);
    // One signal per trigger: white balance 1, primaries 2, framing 1, overlays 1 and tools 2 make
    // 7.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.objects.size() == 7; }, 5000));
    EXPECT_EQ(bus.objects.back(), QString());

    // The menu follows the preferences before it shows.
    setPref("look", Value(false));
    setPref("orientation", Value(7));
    setPref("Framing", Value(true));
    agent->validateMenuItem();
    EXPECT_FALSE(agent->item(Agent::kLook)->isChecked());
    EXPECT_TRUE(agent->item(Agent::kOrientation)->isChecked());
    EXPECT_TRUE(agent->item(Agent::kFraming)->isChecked());
    EXPECT_FALSE(agent->item(Agent::kWhiteBalance)->isChecked());
}

TEST_F(StereoAgent, VisibilityFollowsTheBusSignal)
{
    // Stored before start(), since launch decides from it whether to show the item.
    setPref("ShowStereoStatusMenu", Value(false));
    start();
    EXPECT_FALSE(status.visible);
    setPref("ShowStereoStatusMenu", Value(true));
    // The override changes while the item is hidden. When it appears it must carry the icon for
    // CACT 1, not the 2D one.
    MetadataDictionary md;
    md.addObject(Value(1), "CACT");
    std::error_code ec;
    ASSERT_TRUE(md.writeToOverride(ec));
    sendStatusMenuViewChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.visible; }, 5000));
    EXPECT_EQ(status.icon, "L");
    setPref("ShowStereoStatusMenu", Value(false));
    sendStatusMenuViewChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !status.visible; }, 5000));
    // A preference of another type shows the item.
    setPref("ShowStereoStatusMenu", Value("no"));
    sendStatusMenuViewChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return status.visible; }, 5000));
}

TEST_F(StereoAgent, WeeklyChecksOnOneTimer)
{
    // A last check 8 days ago is overdue, so one runs at launch and the next is due in 7 days; one
    // 2 days ago leaves 7 - 2 = 5 days to wait.
    struct Case {
        double lastCheckDaysAgo;
        int checksAtStart;
        double firstDelayDays;
    };
    for (const Case c : {Case{8, 1, 7}, Case{2, 0, 5}}) {
        SCOPED_TRACE(c.lastCheckDaysAgo);
        setPref("CheckForUpdates", Value(true));
        setPref("LastUpdateCheck", Value(clock.time - c.lastCheckDaysAgo * 86400));
        clock.schedules = 0;
        // The clock outlives each agent and may still hold a callback of the last one, so fire()
        // has to wait until the new agent has scheduled its own.
        agent = std::make_unique<Agent>(Agent::Services{&status, &clock, {}});
        // Attached before launch, because the overdue check starts during it.
        QSignalSpy checks(agent.get(), &Agent::versionCheckStarted);
        agent->applicationDidFinishLaunching();
        EXPECT_EQ(checks.count(), c.checksAtStart);
        EXPECT_EQ(clock.schedules, 1);
        EXPECT_DOUBLE_EQ(clock.delay, c.firstDelayDays * 86400);
        clock.fire();
        EXPECT_EQ(checks.count(), c.checksAtStart + 1);
        EXPECT_EQ(checks.back().at(0).toBool(), false);
    }
    // Without the preference nothing is scheduled.
    setPref("CheckForUpdates", Value(1));
    clock.schedules = 0;
    agent = std::make_unique<Agent>(Agent::Services{&status, &clock, {}});
    agent->applicationDidFinishLaunching();
    EXPECT_EQ(clock.schedules, 0);
}

TEST(SystemAgentClock, ASecondScheduleReplacesTheFirst)
{
    qb::agent::SystemAgentClock clock;
    int fired = 0;
    // The two callbacks add different amounts, so the sum tells what ran: 10 is the second alone,
    // 1 the first alone and 11 both.
    clock.scheduleOnce(0.05, [&] { ++fired; });
    clock.scheduleOnce(0.1, [&] { fired += 10; });
    // A loaded machine may be late; the first schedule must never fire at all.
    for (int waited = 0; fired == 0 && waited < 5000; waited += 20) QTest::qWait(20);
    QTest::qWait(200);
    EXPECT_EQ(fired, 10);
}

// Two programs changing different tags of the override at the same time: none is lost.
TEST_F(StereoAgent, TwoProcessesChangingDifferentTagsLoseNone)
{
    constexpr int kRounds = 150;
    auto bump = [](const char* key) {
        for (int i = 0; i < kRounds; ++i) {
            std::error_code ec;
            // The read and the write lie within one update. Were that not exclusive, a process
            // could write back an old copy of the other's tag, whose count would then end below
            // 150.
            const bool ok = qb::updateOverride(
                [&](MetadataDictionary& md) {
                    const auto tags = md.metadata();
                    md.addObject(Value(tag(tags, key).value_or(0) + 1), key);
                },
                ec);
            if (!ok) _exit(1);
        }
        // _exit ends the child without destructors or exit handlers, so it neither removes the
        // fixture's folders nor carries on with the test.
        _exit(0);
    };
    const pid_t a = fork();
    if (a == 0) bump("CMIX");
    const pid_t b = fork();
    if (b == 0) bump("CMVL");
    for (pid_t p : {a, b}) {
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const Dictionary tags = overrideTags();
    EXPECT_EQ(tag(tags, "CMIX"), kRounds);
    EXPECT_EQ(tag(tags, "CMVL"), kRounds);
}

TEST_F(StereoAgent, SettingsFileOfTheWrongKindWritesNothing)
{
    writeText(dataDir / "StereoMenuAgent" / "ThreeDSettings.plist", "<plist><array/></plist>");
    // A settings file earlier in the search order wins: make one of the wrong kind there.
    writeText(data / "StereoMenuAgent" / "ThreeDSettings.plist", "not a property list");
    start();
    BusListener bus(qb::stereo::kStereoStateChanged);
    agent->item(5)->trigger();
    EXPECT_TRUE(overrideTags().empty());
    // The signal goes out even though no tags were written.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bus.objects.size() == 1; }, 5000));
    // The file in the later folder does parse, but its root is an array, which gives no tags
    // either.
    EXPECT_FALSE(qb::agent::tagsForState(dataDir / "StereoMenuAgent" / "ThreeDSettings.plist", 5));
}

}  // namespace
