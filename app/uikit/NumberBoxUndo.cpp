#include "app/uikit/NumberBoxUndo.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace qb {
namespace {

constexpr const char* kNumberBoxProperty = "qbNumberBox";

bool isUndoOrRedo(const QKeyEvent& key)
{
    return key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo) ||
           key.keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
}

// Qt asks the widget with the keys whether it wants a key before it tries the window's
// shortcuts: a number box's answer is left unasked for Undo and Redo.
class NumberBoxUndo final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride) return false;
        const bool numberBox = qobject_cast<QAbstractSpinBox*>(watched) ||
                               (qobject_cast<QLineEdit*>(watched) &&
                                (watched->property(kNumberBoxProperty).toBool() ||
                                 qobject_cast<QAbstractSpinBox*>(static_cast<QObject*>(watched)->parent())));
        if (!numberBox || !isUndoOrRedo(*static_cast<QKeyEvent*>(event))) return false;
        event->ignore();
        return true;
    }
};

}  // namespace

void markNumberBox(QLineEdit* field)
{
    if (field) field->setProperty(kNumberBoxProperty, true);
}

void leaveNumberBoxUndoToWindow()
{
    static NumberBoxUndo* installed = nullptr;
    if (installed || !qApp) return;
    installed = new NumberBoxUndo(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace qb
