#pragma once
// The forms of the panels, by name: each names its .ui form (laid out at fixed places in a box
// 300 wide, as the rows narrow themselves when a scroller takes room) and the bindings of its
// controls to the keys of the panel's content. Controls are named like the outlets their panel
// class looks up; a button with a "qbTag" property sends its tag to the panel.

#include "expandablePanel.h"

#include <QString>

class QAbstractSlider;

namespace qb::panels {

// The builder of a built-in form; empty for an unknown name.
expandablePanel::FormBuilder builtInForm(const QString& nibName);
// A slider's positions per unit of its (transformed) value (its "qbScale" property; 1 without).
double sliderScale(const QAbstractSlider* slider);

inline constexpr int kFormWidth = 300;

}  // namespace qb::panels
