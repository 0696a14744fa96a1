#pragma once
// The agent's test surroundings: temporary XDG folders, a status item and a clock that record
// what the agent does with them, a listener for the session-bus signals, and an HTTP server of
// the test's own on 127.0.0.1.

#include "libs/common/testing/TempDir.h"
#include "tools/StereoMenuAgent/AgentServices.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace qbtest {

struct FakeStatusItem : qb::agent::StatusItemHost {
    bool visible = false;
    QString icon;
    void show(QMenu*) override { visible = true; }
    void hide() override { visible = false; }
    bool shown() const override { return visible; }
    void setIcon(const QString& name) override { icon = name; }
};

struct FakeClock : qb::agent::AgentClock {
    double time = 800'000'000;  // some day in 2026
    int schedules = 0;
    double delay = -1;  // of the pending timer
    std::function<void()> pending;
    double now() const override { return time; }
    void scheduleOnce(double seconds, std::function<void()> fire) override
    {
        ++schedules;
        delay = seconds;
        pending = std::move(fire);
    }
    void fire()
    {
        auto f = std::move(pending);
        pending = nullptr;
        time += delay;
        if (f) f();
    }
};

// Records the objects of the signals seen on the agent's path and interface.
class BusListener : public QObject {
    Q_OBJECT
public:
    explicit BusListener(const char* member);
    QStringList objects;
public slots:
    void received(const QString& object) { objects << object; }
};

void sendStatusMenuViewChanged();

// Answers every request with one response (status line, headers and body), then closes.
class LoopbackHttpServer : public QObject {
public:
    LoopbackHttpServer();
    void setBody(QByteArray body) { body_ = std::move(body); }
    QString address() const;  // http://127.0.0.1:port
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray body_;
};

// XDG folders of the test's own, set in the environment for the agent and the libraries.
class AgentFixture : public testing::Test {
protected:
    AgentFixture();
    qb::test::TempDir root{"qbagent"};
    std::filesystem::path config, data, dataDir;
};

void writeText(const std::filesystem::path& file, const std::string& text);

}  // namespace qbtest
