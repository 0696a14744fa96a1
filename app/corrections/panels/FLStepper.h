#pragma once
// The panels' stepper: a spin box reduced to its arrows. An increment of 0 becomes 0.0001 at
// the first step (and stays); with Shift held a step is ten increments.

#include <QDoubleSpinBox>

namespace qb::panels {

class FLStepper : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit FLStepper(QWidget* parent = nullptr);
    void stepBy(int steps) override;
};

}  // namespace qb::panels
