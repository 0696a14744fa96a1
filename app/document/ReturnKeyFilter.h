#pragma once
// Return or Enter pressed in a list (no modifier): the command its rows' double click or drag
// would give. The edit bin puts its selected clips on the storyboard with it.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace qb::document {

class ReturnKeyFilter final : public QObject {
public:
    ReturnKeyFilter(QObject* parent, std::function<void()> command) : QObject(parent), command_(std::move(command)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & ~Qt::KeypadModifier)) {
                command_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> command_;
};

}  // namespace qb::document
