#include "app/uikit/MenuBarKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenuBar>

namespace qb {
namespace {

// Qt asks the widget with the keys whether it wants a key before trying the window's shortcuts;
// a shortcut tied to a menu's item counts as the menu bar's own while the bar has the keys, and
// so fires in place of the bar's navigation.
class MenuBarKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Control and Meta combinations stay the window's (Ctrl+N opens a project from a menu too).
        if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
        auto* bar = qobject_cast<QMenuBar*>(watched);
        if (!bar || !bar->hasFocus()) return false;
        event->accept();
        return true;
    }
};

}  // namespace

void keepKeysInMenuBar(QMenuBar* bar)
{
    if (bar) bar->installEventFilter(new MenuBarKeys(bar));
}

}  // namespace qb
