#pragma once
// One open project: the document that owns the state its pages share (ProjectState: the bins,
// the storyboard, the edited item, undo), its main window built from the form
// "ZQSProjectDocument", and that window's controller (ProjectWindow), which makes the pages in one
// place and holds them. Each page is a class in a folder of its own (import/, conversion/, bins/,
// edit/, export/, help/) that talks to its window through narrow interfaces: what every page
// shares (ProjectPageHost) and its own `<Page>Host`; where one page asks another, it holds that
// page's face. The document implements only what is its own (the hosts of the player, the edit
// room and the templates): the state, the project file, undo, and the names the form, the shell,
// the menus and the engine's notices call. Its operations are spread over source files by
// concern; each keeps its declarations in one block below (`// ---- concern`, public then
// private), in the order their members must be made: each is destroyed before those above it.

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/BinTableModel.h"
#include "app/document/ImportTutorial.h"
#include "app/document/PackageOpenRecord.h"
#include "app/document/PackageReadState.h"
#include "app/document/PlayerStatics.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/ProjectState.h"
#include "app/document/ProjectWindow.h"
#include "app/document/ZQSProjectPackage.h"
#include "app/document/SharedAcrossThreads.h"
#include "app/document/bins/ProjectBins.h"
#include "app/document/edit/EditRoomHost.h"
#include "app/document/edit/EditRoomPlayerHost.h"
#include "app/document/export/EditTemplates.h"
#include "app/document/export/EditTemplatesHost.h"
#include "engine/media/GlobalCallerCallType.h"
#include "engine/storyboard/QBMediaPlayerUndo.h"
#include "libs/common/Value.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"
#include "platform/executor/Executor.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/taskqueue/SerialQueue.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QDialog;
class QIcon;
class QKeyEvent;
class QMainWindow;
class QPushButton;
class QTableWidget;
class QWidget;

class QBObjCMediaPlayerAudiblizer;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListStoryboard;
class ZV_StudioNSScrollViewPlayListUIControlOpenGL;

namespace qb {
class Value;
}  // namespace qb
namespace qb::corrections {
class specialCutPasteFilter;
class ZV_QBMetadataStateParser;
}  // namespace qb::corrections
namespace qb::transcode {
class ConversionPluginClass;
}
namespace qb::document {
struct EditBinClipboardItem;
class MediaRelink;
class MetadataFilesAside;
class PackageContents;
class ProjectPackageReader;
}  // namespace qb::document

namespace Ui {
class ZQSProjectDocument;
}

class ZQSController : public QObject,
                      public qb::panels::expandablePanelDelegate,
                      private qb::document::EditTemplatesHost,
                      private qb::document::EditRoomPlayerHost,
                      private qb::document::EditRoomHost {
    Q_OBJECT
public:
    using Page = qb::document::Page;
    using MonitorState = qb::document::MonitorState;
    explicit ZQSController(QObject* parent = nullptr);
    ~ZQSController() override;

    // The project's main window, built from the form; the form's widgets through `ui`.
    QMainWindow* window() const { return window_.get(); }
    Ui::ZQSProjectDocument* ui() const { return ui_.get(); }

    // ---- state the pages share, kept by the document: declared first, it goes last
private:
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<Ui::ZQSProjectDocument> ui_;

    // What the pages share (ProjectState.h), handed to the window: the bins, the storyboard and
    // the edited item, undo, the monitor state, the page shown, load flags, images and fonts.
    qb::document::ProjectState state_;
    // Every storyboard the document holds goes through here: the document follows the play head
    // and the changes of the one it holds, once, and of no other.
    void holdPlayList(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next);
    qb::transcode::ConversionPluginClass* _transcodePlugin = nullptr;
    qb::transcode::ConversionPluginClass* _jpgTranscodePlugin = nullptr;

    // Document state of its own.
    bool _modified = false;
    bool _nibLoaded = false;
    bool _projectChangedOnLoad = false;
    // The window's frame as the project keeps it, and the one it gets back after the import tutorial.
    QRect _savedWindowRect;
    // A saved frame shows the window once it is set up.
    bool showWindowWhenSetUp_ = false;

    // ---- the document: state, lifecycle, storyboard, correction panels
public:
    // An error of the operating system's status domain, as the document operations report it.
    struct DocumentError {
        QString domain;
        int code = 0;
        QString description;
    };
    static constexpr const char* kOSStatusErrorDomain = "OSStatus";
    static constexpr int kUnimplementedErrorCode = -4;

    static QString windowNibName() { return QStringLiteral("ZQSProjectDocument"); }
    // Runs once, when the window is about to be shown for the first time (a read project has
    // filled the state by then).
    void windowControllerDidLoadNib();
    // Has the edit room make its correction panels, and places the edit split's first divider;
    // called once, by the window set-up.
    void loadSettingPanelArrays();

    // The document's own edited flag; the window title carries the unsaved-changes mark.
    bool isDocumentEdited() const { return _modified; }
    void setDocumentModified(bool modified);
private:
    // The edited item changing (a storyboard entry or an edit-bin row chosen, the item let go)
    // fills the panels with the item's settings: they refresh the picture and settle the flags
    // derived from the settings as they fill, and the in and out boxes show the item's points
    // (in an update queued meanwhile). None of that is a change of the project, so none of it
    // marks the project modified; what a person changes afterwards does.
    class ChoosingEditedItem;
    int choosingEditedItem_ = 0;
public:
    // Whether the item being chosen is filling the panels now: a clip's redraw then is no change.
    bool choosingEditedItem() const { return choosingEditedItem_ > 0; }
private:
    bool showingChosenPoints_ = false;
public:
    // "Untitled" (or "Untitled 2", ... by its untitled number) until the document has a name; a
    // new document first gets the file URL of Untitled.zqs in the user's project folder.
    QString displayName();
    // Which untitled window this is among those open, as desktop editors count them; 1 by default.
    void setUntitledNumber(int number) { untitledNumber_ = number; }
    int untitledNumber() const { return untitledNumber_; }
    QUrl fileURL() const { return state_.fileURL; }
    void setFileURL(const QUrl& url) { state_.fileURL = url; }

    // Projects are packages: reading or writing a document as one block of data is refused.
    std::optional<QByteArray> dataOfType(const QString& type, DocumentError* error) const;
    bool readFromData(const QByteArray& data, const QString& type, DocumentError* error);

    // The correction state of a codec clip; null for null and for every other clip.
    static qb::corrections::ZV_QBMetadataStateParser* extractVideoStateParserFromAEPLVideoClip(
        QBObjCMediaPlayerPlayListAssetEditingStoryboard* clip);
    QRect savedWindowRect() const { return _savedWindowRect; }
    void setSavedWindowRect(const QRect& rect) { _savedWindowRect = rect; }
    QBMediaPlayerUndo* undoStack() const { return state_.undoStack.get(); }
    // Whether a storyboard item is taken out for editing (shown alone, trimmed by In and Out).
    bool editsStoryboardItem() const { return state_.editedItem.load() != nullptr; }
    bool autoPushingUndoState() const { return state_.autoPushingUndoState; }
    qb::transcode::ConversionPluginClass* transcodePlugin() const { return _transcodePlugin; }
    qb::transcode::ConversionPluginClass* jpgTranscodePlugin() const { return _jpgTranscodePlugin; }

    // Correction panel delegate.
    void buttonPressed(QObject* sender) override;
    void showHideChange() override;
    // A panel changed its item: the picture, the storyboard and the bin row follow at once.
    void refreshMedia(qb::panels::expandablePanel* sender, const std::optional<std::string>& key) override;

    using TimelineTakes = qb::document::TimelineTakes;
    // Makes `next` (null too) the document's storyboard. The player and the timeline are lent it
    // (the player is stopped first when it refuses while playing); only then is the previous one
    // let go. Answers 0, or the player's refusal, in which case nothing changed.
    int adoptPlayList(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next,
                      TimelineTakes how = TimelineTakes::KeepingSelection);
    // As above; when the player refuses, it lets go of the storyboard it held and the document
    // holds `next` all the same.
    void adoptPlayListEvenIfThePlayerRefuses(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next,
                                             TimelineTakes how);
    const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>& playList() const { return state_.playList; }
private:
    void observeDefaultCenter(const char* name, void (ZQSController::*handler)());
    void placeSavedWindowFrame();


    int untitledNumber_ = 1;
    std::vector<qb::platform::ScopedObserver> observers_;
    // The player's shared resources this document acquired (PlayerStatics.h).
    qb::document::PlayerStatics statics_;

    // ---- package
public:
    static constexpr const char* kProjectType = "ZV Studio Project";
    static constexpr const char* kTemplateType = "ZVQS Template";
    static constexpr const char* kCompressedTemplateType = "ZVQS Compressed Template";
    static constexpr const char* kLastProjectDirectoryKey = "com.Zorvi.NavLastZQSProjectDirectory";
    static constexpr const char* kLastProjectKey = "com.zorvi.ZorviStudio.lastproject";
    // Asked for the path of a new project in a folder; an empty answer cancels. Tests replace it.
    using SavePanel = std::function<QString(const QString& folder)>;
    static void setSavePanel(SavePanel panel);
    // Asked before a package is read: the application refuses while it is not ready for
    // documents. Empty: always ready.
    static void setCanLoadDocument(std::function<bool()> canLoad);
    // Where codec clips read from a package finish loading; without one, the Qt main thread.
    void setPackageMainThread(qb::platform::Executor* executor) { packageExecutor_ = executor; }

    // The package a path names: the project or template package folder itself, or the main file
    // inside it (what a file dialog or a file manager hands over when the user picks the file seen
    // inside). Empty for anything else.
    static QString projectPackageForPath(const QString& path);

    // Writes the project package (or, for kTemplateType, the edit template package) at the
    // URL's path, whole or not at all: any failure, a storyboard or a value that cannot be
    // stored included, leaves what was there and answers false with `error` set.
    bool writeToURL(const QUrl& url, const QString& type, QString* error);
    // Opens a file by type: a folder is read as a package; a compressed template or a single
    // file is not a project (logged) and loads nothing.
    bool readFromURL(const QUrl& url, const QString& type);
    // Reads a package into this new document. False when the package was refused (its main file
    // is not a project of ours, or its template is missing): an alert said why and the document
    // is not bound to the file. A package without main file opens as an empty untitled project.
    bool readFromFileWrapper(const QString& packagePath);
    bool readProjectFileFrom(const QUrl& url);
    // Appends the sidecar record of a clip metadata file; false when it does not qualify.
    static bool appendDatabase(const QString& path, std::vector<std::uint8_t>& data);
    // A named document is saved in place, an unnamed one asks the save panel first.
    bool saveDocument(QString* error = nullptr);
    QString lastZQSProjectDirectory() const;
    // A save in place, or under a name the person chose (Save As, Save To), which also remembers
    // its folder for the panels; a save whose package is found elsewhere counts as Save As.
    enum class SaveOperation { Save, SaveAs, SaveTo };
    // A package another window holds is refused; the document's own package changed on disk since
    // it was read or saved (another instance saved it) is asked about first.
    bool saveToURL(const QUrl& url, const QString& type, SaveOperation saveOperation, QString* error);
    // The name of another project window that holds the package at the canonical path `package`,
    // else empty. The program installs it: it knows its windows.
    using PackageHolder = std::function<QString(const ZQSController& asking, const QString& package)>;
    static void setPackageHolder(PackageHolder holder);
    // Asked when the package a save would replace changed on disk since the document read or
    // saved it. Without a question installed the save is refused with a word.
    enum class ChangedOnDisk { saveAnyway, saveAs, cancel };
    using ChangedOnDiskQuestion = std::function<ChangedOnDisk(ZQSController&)>;
    static void setChangedOnDiskQuestion(ChangedOnDiskQuestion question);
    // Asked when the package being opened is open in another program (the record it keeps beside
    // the package is held): true opens it here too. `holder` says which program, as the person
    // reads it ("process 4242 on this computer"). Without a question installed it opens, and the
    // log says so.
    using OpenElsewhereQuestion = std::function<bool(const QString& project, const QString& holder)>;
    static void setOpenElsewhereQuestion(OpenElsewhereQuestion question);
    // Whether another program had the package open when this document opened it: the other's
    // window is then where this one would open.
    bool openedWhileOpenElsewhere() const { return openedWhileOpenElsewhere_; }
    // Reads the package again; refused while conversions run.
    bool revertToContentsOfURL(const QUrl& url, const QString& type);
    bool isNamedFile() const { return state_.namedFile; }
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> storyboard() const { return state_.playList; }
    void setStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> storyboard) { holdPlayList(std::move(storyboard)); }
private:
    bool fillPackage(qb::document::PackageContents& contents, QString* error);
    // Rebuilds the edit bin from its records, missing media asked for as for the storyboard;
    // `rowOfRecord` answers each record's row in the bin (-1: it rebuilt nothing and is kept).
    bool readPackageEditBin(const qb::document::ProjectPackageReader& reader, const std::vector<qb::Value>& records,
                            std::vector<int>& rowOfRecord);
    void readPackageStoryboard(const std::vector<qb::Value>& serialized, const QString& shownName);
    void emptyBinsForRevert(qb::document::MetadataFilesAside& aside);
    // The least of the bins' additions that reading needs.
    qb::platform::Executor& packageMainThread();
    qb::platform::Executor* packageExecutor_ = nullptr;
    std::unique_ptr<qb::platform::Executor> packageQtExecutor_;
    // What the last read left for saves and reverts (PackageReadState.h).
    qb::document::PackageReadState readState_;
    // The package as this document last read or wrote it (nothing while it has none).
    std::optional<qb::document::PackageStamp> diskStamp_;
    // The record beside the package this document holds, taken at open and at each save, so that
    // another program opening the project is told; let go when the window closes.
    qb::document::PackageOpenRecord openRecord_;
    bool openedWhileOpenElsewhere_ = false;
    // Takes the record of `package` (unless this document holds it: a revert); when another
    // program holds it, asks whether to open the project here too. False when the person said no.
    bool takeOpenRecord(const QString& package);
    // Whether `path` names this document's package and something other than `expected` is there
    // now (`now` set to it): a folder without a main file, or nothing, is no change to ask about.
    bool packageChangedSince(const QString& path, const std::optional<qb::document::PackageStamp>& expected,
                             std::optional<qb::document::PackageStamp>* now = nullptr) const;
    // Whether the package at `path` is this document's own and changed from `expected`; asks
    // what to do, and answers whether to write (`path` may become the one Save As chose,
    // `expected` what the person agreed to replace).
    bool mayWriteOverChangedPackage(QString& path, std::optional<qb::document::PackageStamp>& expected,
                                    QString* error);
    // writeToURL, with the check of the package just before the swap and the stamp of the
    // package written.
    bool writePackage(const QUrl& url, const QString& type, QString* error,
                      const std::function<bool(std::string& why)>& mayReplace,
                      std::optional<qb::document::PackageStamp>* written);

    // ---- pages and the import tutorial
public:
    static constexpr const char* kSeenImportTutorialKey = qb::document::ImportTutorial::kSeenKey;
    static constexpr const char* kRefreshNeededNotification = "com.zorvi.quorbeamStudio.refreshneeded";

    // The three workflow pages (ProjectWindow): the shell and the launch window name these on
    // the document. The sender is ignored.
    void step1Click(QObject* sender = nullptr) { projectWindow_.step1Click(sender); }
    void step2Click(QObject* sender = nullptr) { projectWindow_.step2Click(sender); }
    Page activePage() const { return state_.activePage; }
    // Runs the import tutorial unless the user has seen it.
    void showImportTutorialIfNeeded() { tutorial_->showIfNeeded(); }
    const qb::document::ImportTutorial& importTutorial() const { return *tutorial_; }
private:
    // The import tutorial and the sheet the tutorials run over (ImportTutorial.h).
    std::unique_ptr<qb::document::ImportTutorial> tutorial_;

    // ---- clipboard and undo
public:
    void cut(QObject* sender);
    // With a table focused, the edit bin's selected clips and the settings of the clip being
    // edited; else the storyboard's selection.
    void copy(QObject* sender);
    // The edit bin's clipboard item when there is one (refused whole when malformed), else the
    // storyboard's objects.
    void paste(QObject* sender);
    // The edit bin's selected clips as Copy puts them on the clipboard.
    void fillEditBinClipboardItem(qb::document::EditBinClipboardItem& item);
    // The storyboard shown, and given the clips of `item` at the play head as one undo step.
    void pasteOnStoryboard(const qb::document::EditBinClipboardItem& item);
    void pasteSpecial(QObject* sender);
    void undo(QObject* sender);
    void redo(QObject* sender);
    void retrieveUndoState();
    void retrieveRedoState();
    // Which way through the history a restored state was reached.
    enum class HistoryStep { Undo, Redo };
    // A state without a storyboard (the history's start) restores an empty storyboard on the
    // current one's grid.
    void restoreState(const std::shared_ptr<QBMediaPlayerUndoState>& state, HistoryStep step);

    // A clip setting or the database changed.
    void refreshMedia(QObject* sender, const QString& key);
    // What refreshMedia redraws: the edited item's picture, trim bar, timeline and bin picture.
    void redrawEditedItem(const QString& key);
    // One undo state when the storyboard changed, outside the edit bin's monitor state.
    void pushUndoState();
    void setAutoPushingUndoState(bool on) override { state_.autoPushingUndoState = on; }
    bool getAutoPushingUndoState() const;
    // Only with a storyboard, and not while an edit bin's clip is shown alone (EditBinClip); without
    // `force` only when the storyboard reports a change.
    void pushUndoStateForcingPush(bool force);
    // The paste-special window's buttons: the copied settings the filter keeps go to the codec
    // clip being edited; a clipboard item that is not whole changes nothing.
    void specialActionPressed(qb::corrections::specialCutPasteFilter* filter);
    void specialCancelPressed(qb::corrections::specialCutPasteFilter* filter);
    // Action handlers: redraw with changed global tools; a colour database was added.
    void globalToolsChanged();
    void databaseAdded();
    // Raised by the storyboard on whichever thread changed it.
    void playListPropertiesChangedNotification();
private:
    // Lives from pasteSpecial until one of its buttons.
    QPointer<qb::corrections::specialCutPasteFilter> _cutPasteFilter;

    // The observers registered at construction.
    void handleZVSliderMouseDn();
    void handleZVSliderMouseUp();
    void handleScanPlayListAndUpdatePlayListPropertiesAsNeeded();
    void handleSuspendAutoPushingUndoState();
    void handleResumeAutoPushingUndoState();

    // Steps 3 to 5 of a push: the identity of the edited item, then a copy of the storyboard.
    // Every state pushed marks the project changed: Undo can take it back. Any thread.
    void pushUndoStateOf(QBObjCMediaPlayerPlayListStoryboard& board,
                         QBObjCMediaPlayerPlayListAssetEditingStoryboard* edited, bool internalSync);
    // The project marked changed on the main thread: at once when there, else on its next pass.
    void markChangedFromAnyThread();

    // ---- missing files and fonts
public:
    // A storyboard being read asks for a stored file that is gone, or a title font the system
    // lacks; each answers in place. A file is answered only when it passes `check`, the test the
    // engine will make of it: a chosen file that fails is refused with the reason, and the panel
    // asks again; nothing is marked or remembered until a file passes.
    bool fileMissing(const std::string& name, const GlobalCallerReplacementCheck& check,
                     const GlobalCallerMissingClip& clip, std::string* newFileName);
    bool fileMissing(const std::string& name, std::string* newFileName) { return fileMissing(name, {}, {}, newFileName); }
    // Whether a clip left without a file stays in the storyboard being read, its file missing: a
    // project's storyboard keeps it, and names it once read; the edit bin's clips and a
    // template's storyboard leave it out, and say so in their own way.
    bool keepsMissingFile(const std::string& name);
    void fontMissing(const std::string& path, const std::string& token, bool* hasPath, std::string* newPath,
                     bool* hasToken, std::string* newToken);
    bool projectChangedOnLoad() const { return _projectChangedOnLoad; }
private:
    // The answers given for missing media and the relink panel (MediaRelink.h).
    std::unique_ptr<qb::document::MediaRelink> relink_;
    // The storyboard of a project or template, and each clip of a project's edit bin, is read
    // with the document answering missing media and fonts; the queries are cleared once it is read.
    // Without a playlist, `whyRefused` (when given) says what in the tree the engine refused.
    std::unique_ptr<class QBObjCMediaPlayerPlayList> readPlayListAskingForMissingMedia(
        const class QBObjCMediaPlayerSerializationObject& stored, std::string* whyRefused = nullptr);
    // While a project's storyboard is read: the clips kept without their files, as the person
    // is told of them, in the order met.
    QStringList* storyboardClipsMissing_ = nullptr;

    // ---- menus and closing
public:
    // The menu item of the command its object name names, set up by ProjectWindow; the shell asks
    // the document.
    bool validateMenuItem(class QAction* item) { return projectWindow_.validateMenuItem(item); }
    // The 3D panels show only while a monitor shows a stereo view mode.
    bool canShowPanel(qb::panels::expandablePanel* panel) override;

    // Asked when a window with unsaved changes is about to close: 1 save first, 0 close without
    // saving, -1 keep the window. The program installs the dialog; without one nothing is asked.
    using UnsavedChangesQuestion = std::function<int(ZQSController&)>;
    static void setUnsavedChangesQuestion(UnsavedChangesQuestion question);
    // The program quits on a signal: nobody is there to answer, and nothing is saved half.
    static void setClosingWithoutQuestions(bool on);
    static bool isClosingWithoutQuestions();
    // Whether the window may close as far as unsaved changes go: asks, and saves when told to.
    bool mayCloseWithUnsavedChanges();
    // Whether the window may close as far as conversions go: refused while they run, with an
    // alert (the window brought forward) unless the user stopped the queue. A close without
    // questions (a termination signal) stops them and waits for their end first.
    bool conversionsLetWindowClose();
    // Quitting asks every window before it closes any. This asks what a close asks (conversions,
    // a running export, then unsaved changes) ahead of the close; once agreed, the window's close
    // asks nothing again, until `withdrawCloseAgreement` (another window refused the quit).
    bool agreeToClose();
    void withdrawCloseAgreement() { closeAgreed_ = false; }
    // The project window has closed; the document only waits to be let go.
    bool windowClosed() const { return windowClosed_; }
    // The window's close, in three steps around its pages' own: the document stops hearing
    // notices and lets go of its package's record; lets go of the edited item; then empties the
    // edit bin and the storyboard's queries
    // and gives back the player's shared state, which no page of the window uses any more.
    void windowWillClose();
    void releaseEditedItemAtClose();
    void windowDidClose();
    // Any window's close: the relink answers are asked afresh.
    void forgetRelinkAnswers();
    // The application delegate sends this before the program terminates.
    void windowDidResignMain(QWidget* window) { projectWindow_.windowDidResignMain(window); }
private:
    bool closeAgreed_ = false;
    bool windowClosed_ = false;

    // ---- commands the Edit menu names on the document, done on the page shown (ProjectWindow)
public:
    void delete_(QObject* sender) { projectWindow_.delete_(sender); }

    // ---- form outlets, read by name
public:
    // The edit room's outlets: the form's widgets are the document's dynamic properties of their
    // outlet names (ZQSControllerOutlets.cpp); the storyboard view and the trim bar, made in code
    // once the player needs them, are null until then.
    Q_PROPERTY(QWidget* UIControlView READ uiControlView)
    Q_PROPERTY(QWidget* nleSourceTemporalControlOut READ nleSourceTemporalControlOut)
    QWidget* uiControlView() const;
    QWidget* nleSourceTemporalControlOut() const;
private:
    void publishFormOutlets();

    // ---- the pages' wiring that stays the document's: main threads, engine notices, hosts
public:
    // The program's imports and pipes reach its own main thread.
    void setImportMainThreadExecutor(qb::platform::Executor* executor);
    void setPipeMainThreadExecutor(qb::platform::Executor* executor);
    // The preset tiles show the codec clip being edited at its play head.
    void updateAllPresets();
    // Where the timeline and its views hand work to the main thread (the application's event loop
    // unless a test gives its own). Set it before the edit room is built.
    void setMainThreadExecutor(qb::platform::Executor* executor);
    // The application's one audio output; tests give their own (none: the player stays silent).
    static void setGlobalAudibilizer(std::function<std::shared_ptr<QBObjCMediaPlayerAudiblizer>()> provider);
    // The edit room's engine player with its picture view and audio output; once.
    void initializeMediaPlayer();
    // The transport's menu items, play/pause first, for the application's menu bar; each names
    // its command in its object name, which validateMenuItem reads.
    const std::vector<QAction*>& transportMenuItems() const;
    // The play button's picture while playing (pause) or not (play); null before the window's set-up.
    const QIcon* playPausePicture(bool playing) const { return (playing ? state_.pauseImage : state_.playImage).get(); }
private:
    class MainThread;
    class EngineTarget;
    friend class EngineTarget;
public:
    // Where the timeline, its views and the engine's notices reach the main thread.
    qb::platform::Executor* mainThread();
private:
    // What the player asks of the document (EditRoomPlayerHost).
    qb::document::EngineReceivers engineReceivers() override;
    void detachEngineReceivers() override;
    void delegateStoryboardView(ZV_StudioNSScrollViewPlayListUIControlOpenGL& view, bool on) override;
    void drainMainThread() override;
    std::shared_ptr<QBObjCMediaPlayerAudiblizer> applicationAudioOutput() override;
    qb::platform::Executor* mainThreadTarget_ = nullptr;
    // Declared before the pages: they go first.
    std::shared_ptr<MainThread> playerMainThread_;
    std::shared_ptr<EngineTarget> engineTarget_;

    // ---- edit room: the edited item, its correction panels, the edit commands, engine notices
public:
    // What the edit-room player shows: the clip being edited (chosen in the storyboard or in the
    // edit bin) or the whole storyboard; Nothing until the edit room has chosen one.
    MonitorState currentMonitorState() const { return state_.monitorState; }
    // Shows the settings table and panels that fit the clip being edited, the panels bound to it;
    // none without one.
    void loadClipSettings();

    // The trim bar's notice, on the main thread: the in and out boxes of the edited item, by its
    // type; an update a choice queued marks nothing. The edit room takes the engine's other notices.
    void sourcePropertiesUpdatedFulfillment_SourceTemporalControlAppDelegate();

    // Main thread: the timeline chose a storyboard entry to edit, or let the edited one go.
    void extractAssetEditingFulfillment(void* primaryEntry, int playListType);
    void releaseAssetEditingPlayListFulfillment();
    // Before the selection itself is deleted or split: the entry taken out for editing goes back
    // into the storyboard now. The timeline asks for that itself, but only for a later pass of
    // the main thread, by when its edit would have been refused.
    void handBackEditedItem() override;
    // Lets the edited item go back to the storyboard and empties the panels and the trim bar.
    void releaseEditedBinItem();
    // An edit bin's row chosen for editing, or the choice ended (the window's table selection).
    void editBinEntry(std::size_t row);
    void stopEditingBinEntry();
private:
    // What the edit room asks of the document (EditRoomHost).
    void holdTimelineStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next) override;
    void loadChosenItemSettings() override;
    void showTransportAtStart() override;

    // ---- bins: entries, tables, drops, item actions
public:
    // The source bin and the edit bin: their lists, tables, drops and row commands.
    qb::document::ProjectBins& bins() { return *state_.bins; }
    const qb::document::ProjectBins& bins() const { return *state_.bins; }
    // The movie opened and Find Last, which the shell names.
    void importQuorbeamMov(const QString& path);
    void findLast(QObject* sender = nullptr);
    // The edit bin's chosen clips on the storyboard at the play head, as one undo step.
    void putSelectedEditBinClipsOnStoryboard();

    // ---- export and edit templates
public:
    static constexpr const char* kSeenEditTutorialKey = qb::document::EditTemplates::kSeenEditTutorialKey;
    // After templates were installed: the browser sheet opens again where it was shown.
    void refreshTemplatesInSheets();
private:
    // What the edit templates ask of the document (EditTemplatesHost).
    bool fillTemplatePackage(qb::document::PackageContents& contents, QString* error) override;
    bool saveProject(QString* error) override;
    QString lastProjectFolder() const override;
    bool saveProjectAs(const QUrl& url, QString* error) override;
    std::unique_ptr<QBObjCMediaPlayerPlayList> readStoryboard(const QBObjCMediaPlayerSerializationObject& stored,
                                                              std::string* whyRefused,
                                                              std::map<std::string, std::string>* mediaRefused) override;
    // While a template's storyboard is read: its media the Media folder could not give, with why.
    std::map<std::string, std::string>* templateMediaRefused_ = nullptr;
    void releaseEditedEntry() override;
    QDialog* prepareTutorialSheet() override;
    bool importTutorialRunning() const override;
    void moveWindowTo(const QRect& frame) override;

    // ---- monitor outputs, full screen, help
public:
    // Sent before the application quits.
    void exitFullScreen();
    QAction* fullScreenMenuItem() const;

    // ---- the window's controller, which owns the pages other than the bins: declared last, it
    // and its pages go first, the import flow last of them, waiting for a running creation block
public:
    qb::document::ProjectWindow& projectWindow() { return projectWindow_; }
    const qb::document::ProjectWindow& projectWindow() const { return projectWindow_; }
private:
    // The faces of the document the window hands its pages.
    qb::document::DocumentHosts hosts();
    qb::document::ProjectWindow projectWindow_;
};
