#pragma once
// The open project documents: making, opening and closing them, and which one is current.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

class QAction;
class QMimeData;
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
  // same path is brought forward instead. Null when it does not open: `error` says why when the
  // path is missing or not a package of ours; the reader tells of its own failures itself.
  ZQSController* openDocumentWithContentsOfURL(const QUrl& url, bool display, QString* error = nullptr);

  // The document type a package path opens as, by its extension in any case: the project type
  // for "zqs", the template type for "zvt", empty for anything else.
  static QString typeForPath(const QString& path);
  // The package a path names: the package folder itself, or the main file inside it (what a file
  // dialog or a file manager hands over when the user picks the file they see inside). Empty for
  // anything else.
  static QString packageForPath(const QString& path);

  // Commands every window offers (new, open, quit, preferences) are always enabled; the others
  // are the current document's to decide.
  bool validateMenuItem(QAction* item) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A document working on the application's main-thread executor.
  std::unique_ptr<ZQSController> makeDocument() const;
  ZQSController* adopt(std::unique_ptr<ZQSController> document, bool display);
  void show(ZQSController* document);
  // After a close event: gone once its window is hidden (the document may refuse the close).
  void forgetIfClosed(ZQSController* document);
  // Projects dropped on a window from the file manager open as documents.
  bool takesDrop(const QMimeData* mime) const;
  // The lowest number no open untitled document has: 1 shows as "Untitled", 2 as "Untitled 2".
  int freeUntitledNumber() const;

  std::vector<std::unique_ptr<ZQSController>> documents_;
  QPointer<ZQSController> lastActive_;
};

}  // namespace qb::shell
