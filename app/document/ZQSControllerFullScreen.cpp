// Full screen, the view size, the floating panels and the import page's transport switch.
#include "app/document/ZQSController.h"

#include "app/uikit/ReelTimelineSlider.h"
#include "ui_ZQSProjectDocument.h"

#include <QCheckBox>

void ZQSController::setPlayControlEnable(bool enabled)
{
    ui_->_rotateFlip->setEnabled(enabled);
    ui_->_timeline->setEnabled(enabled);
    if (enabled) setInOutPointEnable();
}
