#pragma once
// A key pressed in a list (no modifier but the keypad's) runs its rows' command: Delete or
// Backspace their Delete, Return or Enter what their double click or drag would give. The bins'
// and the conversion queue's lists carry them.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace qb::document {

class ListKeyFilter final : public QObject {
public:
    ListKeyFilter(QObject* parent, std::initializer_list<int> keys, std::function<void()> command)
        : QObject(parent), keys_(keys), command_(std::move(command))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            for (const int k : keys_)
                if (key->key() == k && !(key->modifiers() & ~Qt::KeypadModifier)) {
                    command_();
                    return true;
                }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<int> keys_;
    std::function<void()> command_;
};

}  // namespace qb::document
