#include "app/shell/DocumentController.h"

#include "app/document/ZQSController.h"

namespace qb::shell {

DocumentController::DocumentController(QObject* parent) : QObject(parent) {}

DocumentController::~DocumentController() = default;

std::vector<ZQSController*> DocumentController::documents() const { return {}; }

ZQSController* DocumentController::currentDocument() const { return nullptr; }

ZQSController* DocumentController::openUntitledDocumentAndDisplay(bool, QString*) { return nullptr; }

ZQSController* DocumentController::openDocumentWithContentsOfURL(const QUrl&, bool, QString*) {
  return nullptr;
}

bool DocumentController::validateMenuItem(QAction*) const { return false; }

}  // namespace qb::shell
