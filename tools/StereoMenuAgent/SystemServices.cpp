#include "SystemServices.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <chrono>

namespace qb::agent {

void TrayStatusItem::show(QMenu* menu)
{
    tray_.setContextMenu(menu);
    if (tray_.icon().isNull()) setIcon("2d");  // until the override has been read
    tray_.show();
}

void TrayStatusItem::hide() { tray_.hide(); }

void TrayStatusItem::setIcon(const QString& name)
{
    tray_.setIcon(statusIcon(name));
    tray_.setToolTip("Stereo view: " + name);
}

SystemAgentClock::SystemAgentClock()
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (fire_) fire_();
    });
}

double SystemAgentClock::now() const
{
    constexpr double kReferenceDate = 978307200.0;  // 2001-01-01 in Unix time
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since1970).count() - kReferenceDate;
}

void SystemAgentClock::scheduleOnce(double seconds, std::function<void()> fire)
{
    fire_ = std::move(fire);
    // Weekly checks need no precision and should not wake the machine; a very coarse timer
    // rounds to whole seconds, which would turn a short delay into up to a second.
    timer_.setTimerType(seconds > 60 ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
    // A week is well inside the timer's range; the clamp guards a clock far off.
    timer_.start(int(std::clamp(seconds, 0.0, 2.0e9 / 1000.0) * 1000.0));
}

QIcon statusIcon(const QString& name)
{
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(40, 40, 40));
    p.drawRoundedRect(QRectF(2, 2, 40, 40), 8, 8);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(name.size() > 2 ? 14 : 20);
    p.setFont(font);
    p.drawText(QRect(0, 0, 44, 44), Qt::AlignCenter, name);
    return QIcon(pixmap);
}

}  // namespace qb::agent
