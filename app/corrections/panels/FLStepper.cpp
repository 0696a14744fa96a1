/*
 * Adapts the base spin box by changing its step size around each step.
 */
#include "FLStepper.h"

#include <QApplication>

namespace qb::panels {

FLStepper::FLStepper(QWidget* parent) : QDoubleSpinBox(parent)
{
    // Values are rounded to these decimals; Qt's default of two would swallow a 0.0001 step.
    setDecimals(6);
    setKeyboardTracking(false);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

void FLStepper::stepBy(int steps)
{
    if (singleStep() == 0.0) setSingleStep(0.0001);
    const double increment = singleStep();
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
        setSingleStep(increment * 10);
        QDoubleSpinBox::stepBy(steps);
        // Put back, or each Shift step would grow tenfold.
        setSingleStep(increment);
    } else {
        QDoubleSpinBox::stepBy(steps);
    }
}

}  // namespace qb::panels
