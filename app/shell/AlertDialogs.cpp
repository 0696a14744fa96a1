/*
 * Puts alerts and project questions before the user as message boxes, by registering functions
 * with the libraries and with ZQSController. Metadata alerts first have their headline split off,
 * display alerts go straight to the common alert function, and that function runs the box at once
 * or queues it for the application's thread. The project questions build their boxes directly and
 * return the choice, so they have to be asked on the main thread. What is installed stays in place
 * until the matching remove function sets empty functions.
 */
#include "app/shell/AlertDialogs.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "app/document/ZQSController.h"
#include "libs/metadata/AlertHook.h"
#include "platform/gl/GLSurface.h"

namespace qb::shell {

namespace {

// Blocks in exec until the box is closed, while events go on being handled. Without a title the
// message moves up to be the main text, so the box does not open with an empty headline.
void runAlert(const QString& title, const QString& message, const QString& details) {
  QMessageBox box(QApplication::activeWindow());
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(QApplication::applicationDisplayName());
  box.setText(title.isEmpty() ? message : title);
  if (!title.isEmpty()) box.setInformativeText(message);
  if (!details.isEmpty()) box.setDetailedText(details);
  box.exec();
}

// True when the dialog ran here; false when it was posted to the main thread.
bool alert(const QString& title, const QString& message, const QString& details = QString()) {
  // Without an application object there is nothing to show a box with: the alert is dropped, and
  // the result is false here too.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  if (QThread::currentThread() == app->thread()) {
    runAlert(title, message, details);
    return true;
  }
  // The texts are captured by copy, since the caller may be long gone when the box opens. With app
  // as the context object, the call is discarded if the application is destroyed first.
  QMetaObject::invokeMethod(app, [title, message, details] { runAlert(title, message, details); },
                            Qt::QueuedConnection);
  return false;
}

// The metadata library's texts put the message's headline on their first line.
void headlineAlert(const std::string& text, const std::string& details) {
  const QString all = QString::fromStdString(text);
  // "Disk full\nFree some space" gives the title "Disk full" and the message "Free some space".
  // Text without a line break is passed as the message with no title.
  const qsizetype newline = all.indexOf(QLatin1Char('\n'));
  if (newline < 0)
    alert(QString(), all, QString::fromStdString(details));
  else
    alert(all.left(newline), all.mid(newline + 1), QString::fromStdString(details));
}

}  // namespace

void installAlertDialogs() {
  qb::setAlertHook([](const std::string& text) { headlineAlert(text, {}); });
  qb::setDetailedAlertHook(headlineAlert);
  // This hook delivers the message before the title, the reverse of what alert takes. It answers
  // true even when the box was merely queued.
  qb::platform::setAlertHook([](const std::string& message, const std::string& title) {
    alert(QString::fromStdString(title), QString::fromStdString(message));
    return true;
  });
}

void removeAlertDialogs() {
  qb::setAlertHook({});
  qb::setDetailedAlertHook({});
  qb::platform::setAlertHook({});
}

void installProjectQuestions() {
  ZQSController::setUnsavedChangesQuestion([](ZQSController& document) {
    QMessageBox box(document.window());
    box.setWindowModality(Qt::WindowModal);
    // Blocks the document's own window while other project windows stay usable.
    box.setIcon(QMessageBox::Warning);
    box.setText(QObject::tr("Do you want to save the changes made to the project \"%1\"?").arg(document.displayName()));
    box.setInformativeText(QObject::tr("Your changes will be lost if you don't save them."));
    QPushButton* save = box.addButton(QMessageBox::Save);
    QPushButton* discard = box.addButton(QObject::tr("Don't Save"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.exec();
    // 1 saves, 0 closes without saving and -1 keeps the window open. Escape counts as the Cancel
    // button and so gives -1.
    return box.clickedButton() == save ? 1 : box.clickedButton() == discard ? 0 : -1;
  });
  ZQSController::setChangedOnDiskQuestion([](ZQSController& document) {
    QMessageBox box(document.window());
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(QObject::tr("The project \"%1\" was changed by another program since it was opened.")
                    .arg(document.displayName()));
    box.setInformativeText(QObject::tr("Saving replaces those changes with yours. Save As keeps both."));
    QPushButton* anyway = box.addButton(QObject::tr("Save Anyway"), QMessageBox::DestructiveRole);
    QPushButton* saveAs = box.addButton(QObject::tr("Save As..."), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    // Return picks the choice that keeps the other program's changes.
    box.setDefaultButton(saveAs);
    box.exec();
    return box.clickedButton() == anyway   ? ZQSController::ChangedOnDisk::saveAnyway
           : box.clickedButton() == saveAs ? ZQSController::ChangedOnDisk::saveAs
                                           : ZQSController::ChangedOnDisk::cancel;
  });
  ZQSController::setOpenElsewhereQuestion([](const QString& project, const QString& holder) {
    // Asked before the project's window exists: over the window the person works in.
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    // The holder may be unknown and is then left out. Passing both names in one arg call keeps a
    // "%2" inside a project name from being replaced by the holder.
    box.setText(holder.isEmpty()
                    ? QObject::tr("The project \"%1\" is open in another program.").arg(project)
                    : QObject::tr("The project \"%1\" is open in another program (%2).").arg(project, holder));
    box.setInformativeText(QObject::tr("Changes made in both are not put together: the second to save is asked "
                                       "whether to replace the other's save. Open it here too?"));
    QPushButton* anyway = box.addButton(QObject::tr("Open Anyway"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == anyway;
  });
}

void removeProjectQuestions() {
  ZQSController::setUnsavedChangesQuestion({});
  ZQSController::setChangedOnDiskQuestion({});
  ZQSController::setOpenElsewhereQuestion({});
}

}  // namespace qb::shell
