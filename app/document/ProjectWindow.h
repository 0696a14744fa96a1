#pragma once
// The controller of a project's main window: makes and holds its pages (the bins, the project's
// collections, are the document's), switches the three workflow pages, dispatches the tables'
// selections and the commands that go to the page shown, validates the menus and answers the
// window's delegate events. The document (ZQSController) owns the window, the form and the state
// the pages share (ProjectState), made before and destroyed after this; the pages are handed the
// document's faces (DocumentHosts) as their hosts.

#include "app/document/MenuState.h"
#include "app/document/PageAndMonitor.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/BinsHost.h"
#include "app/document/conversion/ConversionHost.h"
#include "app/document/edit/FullScreenHost.h"
#include "app/document/edit/MonitorOutputsHost.h"
#include "app/document/import/ImportPanelHost.h"
#include "app/document/conversion/ConversionQueue.h"
#include "app/document/edit/ColourDatabases.h"
#include "app/document/edit/EditRoom.h"
#include "app/document/edit/EditRoomPlayer.h"
#include "app/document/edit/FullScreenController.h"
#include "app/document/edit/MonitorOutputs.h"
#include "app/document/export/EditTemplates.h"
#include "app/document/export/ExportPage.h"
#include "app/document/help/HelpMenu.h"
#include "app/document/import/ImportFlow.h"
#include "app/document/import/ImportPanel.h"
#include "platform/notify/NotificationCenter.h"

#include <QPointer>
#include <QSize>

#include <memory>

class QAction;
class QKeyEvent;
class QPushButton;
class QMainWindow;
class QObject;
class QTableWidget;
class QWidget;
class ZQSController;

namespace Ui {
class ZQSProjectDocument;
}

namespace qb::document {

class EditRoomHost;
class EditRoomPlayerHost;
class EditTemplatesHost;
struct ProjectState;

// The document's faces the window hands the pages that ask the document itself.
struct DocumentHosts {
    EditTemplatesHost& editTemplates;
    EditRoomPlayerHost& editRoomPlayer;
    EditRoomHost& editRoom;
};

// The window is the host of its pages (ProjectPageHost and the hosts of the bins, the queue, the
// import panel, full screen and the monitor outputs): what a page asks of the page shown, the
// window answers; what it asks of the project, the window hands on to the document.
class ProjectWindow : private ProjectPageHost,
                      private BinsHost,
                      private ConversionHost,
                      private ImportPanelHost,
                      private FullScreenHost,
                      private MonitorOutputsHost {
public:
    ProjectWindow(ZQSController& document, QMainWindow& window, Ui::ZQSProjectDocument& ui, ProjectState& state,
                  const DocumentHosts& hosts);
    ProjectWindow(const ProjectWindow&) = delete;
    ProjectWindow& operator=(const ProjectWindow&) = delete;

    // ---- the pages: the bins (the document keeps them) and the others, which the window owns
    ImportFlow& importFlow() const { return *import_; }
    ImportPanel& importPanel() const { return *importPanel_; }
    ColourDatabases& databases() const { return *databases_; }
    EditRoomPlayer& player() const { return *player_; }
    EditRoom& editRoom() const { return *editRoom_; }
    ConversionQueue& conversion() const { return *conversion_; }
    ExportPage& exportPage() const { return *export_; }
    EditTemplates& templates() const { return *templates_; }
    MonitorOutputs& monitorOutputs() const { return *monitorOutputs_; }
    FullScreenController& fullScreen() const { return *fullScreen_; }
    HelpMenu& help() const { return *help_; }
    // Makes the pages in their order, hands each the faces of those made after it, and sets them
    // up; once, by the document's construction.
    void makePages();

    // ---- pages
    // Part of the window set-up: wires the step buttons, the refresh observer and the title
    // editors' focus, then opens the page a read project was left on.
    void setUpPages();
    // The page a read project was saved on, whole: the Share page over a built edit room; an
    // unknown page number opens the import page.
    void openSavedPage();
    // The import page's Tab order and the keys of its lists.
    void setUpImportPageKeys();
    // The three workflow pages: import and conversion, edit room, export. The sender is ignored.
    void step1Click(QObject* sender = nullptr);
    void step2Click(QObject* sender = nullptr);
    void step3Click(QObject* sender = nullptr);
    // From the import page to the edit room; the conversion button stays, disabled.
    void doStep2Click(QObject* sender);
    // Shows the page with its step button on and its arrow; no more (the step clicks also
    // start and stop the player).
    void openPage(Page page);
    // The edit room shown, as its step button shows it, without the template browser.
    void showEditRoom() override;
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

    // ---- commands that go to the page shown (the play button, steps, the scrub slider, keys)
    Page activePage() const override;
    // Play or pause on the page shown. The sender is the play button (its click has toggled it
    // already), a menu item, or the document itself, whose own start pauses no other window.
    void playPausePressed(QObject* sender) override;
    void updatePlayPauseButtonState(bool playing) override;
    void setPlayerSpeedZeroAndPlayButtonPaused() override;
    // One frame either way: the import page's movie, else the play head of the monitor state
    // (stopped first); the player's keys and menu items step through here.
    void singleStepFrame(bool forward) override;
    // The play button of the page shown.
    void setPlayButton(bool paused) override;
    // The timeline slider moved: the page shown follows it.
    void timeLineMoved(QObject* sender) override;
    // What the viewers (the import page's movie view, the player view) hand on: the viewer key
    // table, then the page shown.
    void keyDown(QKeyEvent* event) override;
    // The correction panels' rows take their panels' heights: a panel opened or closed, or the 3D
    // panel shown or hidden with a stereo view mode.
    void relayoutCorrectionPanels() override;
    void showExportButtonIfAppropriate() override;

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
    MenuFacts menuFacts() const;
    // The import page's play button on that page, else the edit room's player's; each page
    // writes its own.
    QPushButton* playButtonShown() const;
    void showPlayingOnPageShown(bool playing);

    // The pages, made by makePages in this order.
    void makeBins();
    void makeEditRoomPlayer();
    void makeConversionQueue();
    void makeEditTemplates();
    void makeEditRoom();
    void makeImportFlow();
    void makeExportPage();
    void makeImportPanel();
    void makeFullScreenPage();
    void makeColourDatabases();
    void makeMonitorOutputs();
    void makeHelpMenu();

    // What the pages ask of the window (ProjectPageHost, BinsHost, ConversionHost), the window's
    // own or handed on to the document.
    void setDocumentModified(bool modified) override;
    void pushUndoStateForcingPush(bool force) override;
    int adoptPlayList(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next, TimelineTakes how) override;
    void setExportStepEnabled(bool enabled) override;
    void uncheckExportStep() override;
    bool writeTemplatePackage(const QUrl& url, QString* error) override;
    qb::platform::Executor* mainThread() override;
    void refreshMedia(QObject* sender, const QString& key) override;
    void runTutorial(Tutorial which) override;
    void deleteSelection() override;
    void putSelectedEditBinClipsOnStoryboard() override;
    bool isClipSettingsTable(const QTableWidget* table) const override;
    // The edit bin's clip being edited is gone: the player, the trim bar and the transport empty.
    void letGoOfEditedClip() override;
    void moveEditRoomPlayHead(std::int64_t frame, double position) override;
    QString packageOfPath(const QString& path) override;
    void step1HideEditRoomItems();
    void importPageSelectionDidChange(QTableWidget* table);
    void editRoomSelectionDidChange(QTableWidget* table);

    ZQSController& document_;
    QMainWindow& window_;
    Ui::ZQSProjectDocument& ui_;
    ProjectState& state_;
    DocumentHosts hosts_;
    QPointer<QObject> delegate_;
    qb::platform::ScopedObserver refreshObserver_;
    // Destroyed bottom-up: the import flow last, waiting for a running creation block; the
    // conversion queue after the pages that read its jobs, stopping and waiting for its pipes;
    // full screen before the widgets, putting them and the floating panels' contents back.
    std::unique_ptr<ImportFlow> import_;
    std::unique_ptr<ImportPanel> importPanel_;
    std::unique_ptr<ColourDatabases> databases_;
    std::unique_ptr<EditRoomPlayer> player_;
    std::unique_ptr<EditRoom> editRoom_;
    std::unique_ptr<ConversionQueue> conversion_;
    std::unique_ptr<ExportPage> export_;
    std::unique_ptr<EditTemplates> templates_;
    std::unique_ptr<MonitorOutputs> monitorOutputs_;
    std::unique_ptr<FullScreenController> fullScreen_;
    std::unique_ptr<HelpMenu> help_;
};

}  // namespace qb::document
