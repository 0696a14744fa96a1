#pragma once
// The open project documents: making, opening and closing them, and which one is current.

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

class QAction;
class ZQSController;

namespace qb::shell {

class DocumentController : public QObject {
  Q_OBJECT
 public:
  explicit DocumentController(QObject* parent = nullptr);
  ~DocumentController() override;

  // The open documents, in the order they were opened.
  std::vector<ZQSController*> documents() const;
  // The document of the active window, else the one last active; null when none is open.
  ZQSController* currentDocument() const;

  // A new untitled document, its window shown when `display`; null with `error` set on failure.
  ZQSController* openUntitledDocumentAndDisplay(bool display, QString* error = nullptr);
  // A project or template package (a folder) as a document; a document already open for the
  // same path is brought forward instead. Null with `error` set when it does not open.
  ZQSController* openDocumentWithContentsOfURL(const QUrl& url, bool display, QString* error = nullptr);

  bool validateMenuItem(QAction* item) const;
};

}  // namespace qb::shell
