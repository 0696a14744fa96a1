#pragma once
// The collapsible panel of a template's restriction choices: a matrix of choices, its label and
// the switch of properties baked into the template. Its own code only colours and enables its
// controls; its actions are the panel base's.

#include "expandablePanel.h"

namespace qb::panels {

class expandableTemplateRestriction : public expandablePanel {
    Q_OBJECT
public:
    using expandablePanel::expandablePanel;
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType) override;
};

}  // namespace qb::panels
