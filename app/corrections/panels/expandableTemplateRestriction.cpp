/*
 * Loads the form through the base, then looks up its controls by name, greys them and enables
 * every cell of the matrix.
 */
#include "expandableTemplateRestriction.h"

#include "PanelStyles.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>

namespace qb::panels {

bool expandableTemplateRestriction::initWithNib(const QString& nibName, bool overlay, int applicationType)
{
    // The outlets exist only once the base has loaded the form.
    if (!expandablePanel::initWithNib(nibName, overlay, applicationType)) return false;
    setLabelColor(outlet<QLabel>("_restrictionLabel"), grey06());
    setButtonColor(outlet<QAbstractButton>("_propertiesBakedIn"), grey06());
    auto* matrix = outlet<QButtonGroup>("_templateRestriction");
    setMatrixColor(matrix, grey06());
    if (matrix) {
        for (QAbstractButton* cell : matrix->buttons()) cell->setEnabled(true);
    }
    return true;
}

}  // namespace qb::panels
