// The document's help commands, as the menus and the tests name them: the help menu does the work.
#include "app/document/ZQSController.h"

void ZQSController::showHelp(int tag) { help_->showHelp(tag); }
void ZQSController::showImportTutorial(QObject*) { help_->showImportTutorial(); }
void ZQSController::showEditTutorial(QObject*) { help_->showEditTutorial(); }
QUrl ZQSController::supportPageAddress() { return qb::document::HelpMenu::supportPageAddress(); }
QString ZQSController::manualPath() { return qb::document::HelpMenu::manualPath(); }
