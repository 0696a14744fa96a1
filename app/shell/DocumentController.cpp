#include "app/shell/DocumentController.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <algorithm>

#include <malloc.h>

#include "app/document/ProjectWindowLayout.h"
#include "app/document/ZQSController.h"
#include "app/shell/ApplicationMenus.h"
#include "app/shell/ProjectWindowList.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "app/uikit/DialogFolders.h"

namespace qb::shell {

namespace {

// Commands of the application rather than of a document.
bool isApplicationCommand(const QString& name) {
  static const QStringList commands{QStringLiteral("newDocument"), QStringLiteral("openDocument"),
                                    QStringLiteral("terminate"), QStringLiteral("orderFrontPreferencePanel"),
                                    QStringLiteral("orderFrontStandardAboutPanel"), QStringLiteral("aboutQt")};
  return commands.contains(name);
}

QString commandOf(const QAction* item) {
  QString name = item->objectName();
  if (name.endsWith(QLatin1Char(':'))) name.chop(1);
  return name;
}

ZQSController* refuse(QString* error, const QString& why) {
  qWarning("%s", qPrintable(why));
  if (error) *error = why;
  return nullptr;
}

}  // namespace

DocumentController::DocumentController(QObject* parent) : QObject(parent) {
  // The project reader asks the application whether documents may load yet (ready while there
  // is none).
  ZQSController::setCanLoadDocument([] {
    const auto* delegate = Zorvi_Quorbeam_StudioAppDelegate::instance();
    return !delegate || delegate->canLoadDocument();
  });
  // One package, one window: a save never replaces what another window holds, by whatever path
  // the folder is reached.
  ZQSController::setPackageHolder([this](const ZQSController& asking, const QString& package) {
    for (const auto& open : documents_)
      if (open.get() != &asking && open->isNamedFile() && qb::isSameFile(open->fileURL().toLocalFile(), package))
        return open->displayName();
    return QString();
  });
}

DocumentController::~DocumentController() {
  ZQSController::setPackageHolder({});
  while (!documents_.empty()) documents_.pop_back();
}

std::vector<ZQSController*> DocumentController::documents() const {
  std::vector<ZQSController*> open;
  open.reserve(documents_.size());
  for (const auto& document : documents_) open.push_back(document.get());
  return open;
}

ZQSController* DocumentController::currentDocument() const {
  for (const auto& document : documents_)
    if (document->window()->isActiveWindow()) return document.get();
  return lastActive_.data();
}

QString DocumentController::typeForPath(const QString& path) {
  const QString extension = QFileInfo(QDir::cleanPath(path)).suffix().toLower();
  if (extension == QLatin1String("zqs")) return QLatin1String(ZQSController::kProjectType);
  if (extension == QLatin1String("zvt")) return QLatin1String(ZQSController::kTemplateType);
  return {};
}

QString DocumentController::packageForPath(const QString& path) {
  return ZQSController::projectPackageForPath(path);
}

std::unique_ptr<ZQSController> DocumentController::makeDocument() const {
  auto document = std::make_unique<ZQSController>();
  if (auto* delegate = Zorvi_Quorbeam_StudioAppDelegate::instance()) {
    qb::platform::Executor& main = delegate->mainExecutor();
    document->setMainThreadExecutor(&main);
    document->setPackageMainThread(&main);
    document->setImportMainThreadExecutor(&main);
    document->setPipeMainThreadExecutor(&main);
  }
  return document;
}

int DocumentController::freeUntitledNumber() const {
  for (int number = 1;; ++number)
    if (std::none_of(documents_.begin(), documents_.end(), [number](const auto& open) {
          return !open->isNamedFile() && open->untitledNumber() == number;
        }))
      return number;
}

ZQSController* DocumentController::openUntitledDocumentAndDisplay(bool display, QString*) {
  auto document = makeDocument();
  document->setUntitledNumber(freeUntitledNumber());
  return adopt(std::move(document), display);
}

ZQSController* DocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display,
                                                                 QString* error) {
  const QString given = QDir::cleanPath(url.toLocalFile());
  if (!url.isLocalFile() || given.isEmpty())
    return refuse(error, tr("\"%1\" is not a file on this computer.").arg(url.toString()));
  if (!QFileInfo::exists(given)) return refuse(error, tr("The file \"%1\" does not exist.").arg(given));
  // Projects and templates are folders; a plain file of that name outside one would open as an
  // empty project.
  const QString path = packageForPath(given);
  if (path.isEmpty())
    return refuse(error, tr("\"%1\" is not a project or template this application can open. Projects are "
                            "folders ending in .zqs; choose the folder or the file of the same name inside it.")
                             .arg(QFileInfo(given).fileName()));
  const QFileInfo info(path);
  const QString type = typeForPath(path);

  for (const auto& open : documents_)
    if (open->isNamedFile() && qb::isSameFile(open->fileURL().toLocalFile(), path)) {
      if (display) show(open.get());
      return open.get();
    }

  auto document = makeDocument();
  // The reader alerts for itself; a refusal while the application is not ready is only logged.
  if (!document->readFromURL(QUrl::fromLocalFile(info.absoluteFilePath()), type)) return nullptr;
  // Reading decoded a picture of each clip at its full size for its cell and let it go: the
  // allocator would keep those pages, about half a megabyte a 1080p clip, for good.
  malloc_trim(0);
  return adopt(std::move(document), display);
}

ZQSController* DocumentController::adopt(std::unique_ptr<ZQSController> document, bool display) {
  ZQSController* added = document.get();
  if (auto* delegate = Zorvi_Quorbeam_StudioAppDelegate::instance())
    installApplicationMenus(*added, *delegate);
  added->window()->installEventFilter(this);
  // Drops the window's own views do not take (projects from the file manager) come to the window.
  added->window()->setAcceptDrops(true);
  documents_.push_back(std::move(document));
  added->windowControllerDidLoadNib();
  // Not exactly over the window opened before it, where only the window manager would reach it;
  // nor over the other program's window on the same project, which opened where it was saved.
  std::vector<QWidget*> windows;
  for (const auto& open : documents_) windows.push_back(open->window());
  std::vector<QRect> elsewhere;
  if (added->openedWhileOpenElsewhere()) elsewhere.push_back(added->window()->geometry());
  cascadeAmong(added->window(), windows, elsewhere);
  if (display) show(added);
  return added;
}

void DocumentController::show(ZQSController* document) {
  QMainWindow* window = document->window();
  window->show();
  qb::document::keepWholeOnScreen(window);
  window->raise();
  window->activateWindow();
  // The window shown last is the one the user works in until another is activated.
  lastActive_ = document;
}

bool DocumentController::eventFilter(QObject* watched, QEvent* event) {
  const auto found = std::find_if(documents_.begin(), documents_.end(),
                                  [watched](const auto& document) { return document->window() == watched; });
  if (found != documents_.end()) {
    ZQSController* document = found->get();
    if (event->type() == QEvent::WindowActivate) {
      lastActive_ = document;
    } else if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!takesDrop(drag->mimeData())) return QObject::eventFilter(watched, event);
      drag->acceptProposedAction();
      return true;
    } else if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!takesDrop(drop->mimeData())) return QObject::eventFilter(watched, event);
      drop->acceptProposedAction();
      QStringList paths;
      for (const QUrl& url : drop->mimeData()->urls()) paths << url.toLocalFile();
      // After the drop returns: opening may run dialogs of its own, which a drag must not wait on.
      QMetaObject::invokeMethod(
          this,
          [this, paths] {
            if (auto* delegate = Zorvi_Quorbeam_StudioAppDelegate::instance())
              delegate->openFiles(paths);
            else
              for (const QString& path : paths) openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true);
          },
          Qt::QueuedConnection);
      return true;
    } else if (event->type() == QEvent::Close || (event->type() == QEvent::Hide && !event->spontaneous())) {
      // The document's own handler decides after this one, perhaps after asking about unsaved
      // changes in a loop of its own, where the check below runs too soon; the window's hiding
      // once the close is allowed brings the check again.
      QMetaObject::invokeMethod(
          this,
          [this, document = QPointer<ZQSController>(document)] {
            if (document) forgetIfClosed(document);
          },
          Qt::QueuedConnection);
    }
  }
  return QObject::eventFilter(watched, event);
}

bool DocumentController::takesDrop(const QMimeData* mime) const {
  if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return false;
  const QList<QUrl> urls = mime->urls();
  return std::all_of(urls.begin(), urls.end(), [](const QUrl& url) {
    return url.isLocalFile() && !packageForPath(url.toLocalFile()).isEmpty();
  });
}

void DocumentController::forgetIfClosed(ZQSController* document) {
  if (document->window()->isVisible()) return;
  const auto found = std::find_if(documents_.begin(), documents_.end(),
                                  [document](const auto& open) { return open.get() == document; });
  if (found == documents_.end()) return;
  document->window()->removeEventFilter(this);
  found->release();
  documents_.erase(found);
  if (lastActive_ == document) lastActive_ = documents_.empty() ? nullptr : documents_.back().get();
  // Not here: a call of the document's may still be on the stack (a modal loop of its own).
  // Once it is gone, the allocator gives back what the project's pictures and cells held: it
  // would otherwise keep tens of megabytes of freed memory for good.
  QObject::connect(document, &QObject::destroyed, [] { malloc_trim(0); });
  document->deleteLater();
}

bool DocumentController::validateMenuItem(QAction* item) const {
  if (!item) return false;
  if (isApplicationCommand(commandOf(item))) {
    item->setEnabled(true);
    return true;
  }
  ZQSController* document = currentDocument();
  if (!document) {
    item->setEnabled(false);
    return false;
  }
  return document->validateMenuItem(item);
}

}  // namespace qb::shell
