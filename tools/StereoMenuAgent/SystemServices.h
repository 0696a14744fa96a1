#pragma once
// The agent's real surroundings: a status item in the system tray and the wall clock with a
// Qt timer.

#include "AgentServices.h"

#include <QSystemTrayIcon>
#include <QTimer>

namespace qb::agent {

class TrayStatusItem : public StatusItemHost {
public:
    void show(QMenu* menu) override;
    void hide() override;
    bool shown() const override { return tray_.isVisible(); }
    void setIcon(const QString& name) override;

private:
    QSystemTrayIcon tray_;
};

class SystemAgentClock : public AgentClock {
public:
    SystemAgentClock();
    double now() const override;
    void scheduleOnce(double seconds, std::function<void()> fire) override;

private:
    QTimer timer_;
    std::function<void()> fire_;
};

// The icon of a stereo state, drawn: its name in a rounded frame.
QIcon statusIcon(const QString& name);

}  // namespace qb::agent
