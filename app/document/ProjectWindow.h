#pragma once
// The controller of a project's main window: switches its three workflow pages, dispatches the
// tables' selections and the commands that go to the page shown, validates the menus and answers
// the window's delegate events. The document (ZQSController) owns the window, the form and the
// pages; this class acts on them and on the document's shared state.

#include "app/document/MenuState.h"
#include "app/document/PageAndMonitor.h"
#include "platform/notify/NotificationCenter.h"

#include <QPointer>
#include <QSize>

class QAction;
class QMainWindow;
class QObject;
class QTableWidget;
class QWidget;
class ZQSController;

namespace Ui {
class ZQSProjectDocument;
}

namespace qb::document {

class ProjectWindow {
public:
    ProjectWindow(ZQSController& document, QMainWindow& window, Ui::ZQSProjectDocument& ui);
    ProjectWindow(const ProjectWindow&) = delete;
    ProjectWindow& operator=(const ProjectWindow&) = delete;

    // ---- pages
    // Part of the window set-up: wires the step buttons, the refresh observer and the title
    // editors' focus, then opens the page a read project was left on (0 or 1; another opens none).
    void setUpPages();
    // The import page's Tab order and the keys of its lists.
    void setUpImportPageKeys();
    // The three workflow pages: import and conversion, edit room, export. The sender is ignored.
    void step1Click(QObject* sender = nullptr);
    void step2Click(QObject* sender = nullptr);
    void step3Click(QObject* sender = nullptr);
    // From the import page to the edit room; the conversion button stays, disabled.
    void doStep2Click(QObject* sender);
    // Shows page 0, 1 or 2 with its step button on and its arrow; no more (the step clicks also
    // start and stop the player).
    void openPage(Page page);
    // The edit room shown, as its step button shows it, without the template browser.
    void showEditRoom();
    // A clip's picture changed, this project's or another's (every window hears it): redrawn,
    // and no change of this project by itself.
    void refreshScreen(const qb::platform::Notification& note);
    // Ends the observation of other windows' refreshes (the window closes).
    void stopRefreshNotices() { refreshObserver_.reset(); }

    // ---- the tables and the commands that go to the page shown
    // The buttons, the import panel, the player, the trim bar and the panels follow a table's
    // new selection, by page.
    void tableSelectionDidChange(QTableWidget* table);
    // Delete on the selected rows of the page shown, from the bottom up; on the edit room with
    // the storyboard's keys, its selection. A row the table shows but the lists lack is ignored.
    void delete_(QObject* sender);

    // ---- menus
    // Sets up a menu item of the command named by the item's object name (e.g. "exportMovie"):
    // enabled, and where the command asks for it shown or hidden, its title and check mark.
    // Answers whether it is enabled.
    bool validateMenuItem(QAction* item);
    // What the menus see now of the page shown and the selections (a snapshot: ask again after a
    // change).
    MenuState menuState() const;
    // The document's context menus are validated as they open.
    void setUpMenuValidation();

    // ---- window delegate
    // The window's (and the floating setting panels') resize, close, activation and screen
    // events reach the calls below; Qt tells of them through events, which a filter turns into
    // these calls.
    void becomeDelegateOf(QWidget* window);
    // The filter goes before the window, whose destruction would deactivate it into a document
    // half gone.
    void stopBeingDelegate();
    // What a user's resize of `window` from `present` to `proposed` may become: the project
    // window keeps its size while the tutorial is shown.
    QSize windowWillResize(QWidget* window, const QSize& present, const QSize& proposed);
    // Places what the project window's layouts do not.
    void windowDidResize(QWidget* window);
    // The project window asks the document (`agreeToClose`); a floating setting panel always closes.
    bool windowShouldClose(QWidget* window);
    // The project window: the template given back, the player, the timeline, the visualizers
    // and the observers gone, then the shared engine state this window acquired. A floating
    // setting panel: its correction panel collapses.
    void windowWillClose(QWidget* window);
    // The codec's last clip and frame, or at the first activation the import tutorial; the
    // second screen and the template browser refreshed.
    void windowDidBecomeMain(QWidget* window);
    void windowDidResignMain(QWidget* window);

private:
    void step1HideEditRoomItems();
    void importPageSelectionDidChange(QTableWidget* table);
    void editRoomSelectionDidChange(QTableWidget* table);

    ZQSController& document_;
    QMainWindow& window_;
    Ui::ZQSProjectDocument& ui_;
    QPointer<QObject> delegate_;
    qb::platform::ScopedObserver refreshObserver_;
};

}  // namespace qb::document
