// The tutorials the help menu runs again, as their pages run them.
#include "app/document/ZQSController.h"

void ZQSController::runTutorial(qb::document::Tutorial which)
{
    if (which == qb::document::Tutorial::Import)
        showImportTutorialIfNeeded();
    else
        // The edit tutorial runs from the template browser, before the template it loads.
        projectWindow_.templates().loadTemplate(nullptr);
}
