#pragma once
// What the agent needs from its surroundings, behind small interfaces so that its logic runs
// in tests without a system tray or a real week: the status item and the clock with its one
// timer.

#include <QString>

#include <functional>

class QMenu;

namespace qb::agent {

class StatusItemHost {
public:
    virtual ~StatusItemHost() = default;
    // Shows the status item with the menu; hide() removes it.
    virtual void show(QMenu* menu) = 0;
    virtual void hide() = 0;
    virtual bool shown() const = 0;
    // One of the state icons by name ("2d", "L", "SS", ...).
    virtual void setIcon(const QString& name) = 0;
};

class AgentClock {
public:
    virtual ~AgentClock() = default;
    // Seconds since 1 January 2001, the reference date of the stored check times.
    virtual double now() const = 0;
    // There is one timer: scheduling again replaces the pending one.
    virtual void scheduleOnce(double seconds, std::function<void()> fire) = 0;
};

}  // namespace qb::agent
