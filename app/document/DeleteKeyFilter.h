#pragma once
// Delete or Backspace pressed in a list (no modifier): its rows' Delete command. The bins' and
// the conversion queue's lists each carry one.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace qb::document {

class DeleteKeyFilter final : public QObject {
public:
    DeleteKeyFilter(QObject* parent, std::function<void()> command) : QObject(parent), command_(std::move(command)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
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
