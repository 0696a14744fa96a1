#pragma once
// One open project: the document that owns the project's collections, engine objects, correction
// panels and undo history, and at the same time the controller of the project's main window
// (built from the form "ZQSProjectDocument", three workflow pages in a stacked widget).
// The class is large and its operations are spread over several source files by area; each
// area keeps its declarations in its own section below.

#include "app/corrections/panels/expandablePanel.h"
#include "engine/storyboard/QBMediaPlayerUndo.h"
#include "libs/common/Value.h"
#include "platform/executor/Executor.h"
#include "platform/notify/NotificationCenter.h"

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <vector>

class QFont;
class QIcon;
class QMainWindow;
class QMenu;
class QWidget;

class QBObjCMediaPlayer;
class QBObjCMediaPlayerAudiblizer;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListStoryboard;
class QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;
class QBObjCMediaPlayerVisualizer;
class SourceTemporalControl;
class ZV_StudioNSScrollViewPlayListUIControlOpenGL;
class MetricsLogging;

namespace qb {
class TemplateBrowserWindowController;
class TemplateInfoWindowController;
class ZQSSourceThumbnail;
class ZQSWorkQueueThumbnail;
class ZorviStudioTemplate;
class ZQSConvertItem;
class ZQSImportItem;
class ZV_Plist_State_Parser;
}  // namespace qb
namespace qb::corrections {
class PresetListModel;
class ZV_QBMetadataStateParser;
}  // namespace qb::corrections
namespace qb::panels {
class expandableLook;
}  // namespace qb::panels
namespace qb::transcode {
class ConversionPluginClass;
}
namespace qb::document {
class MetadataFilesAside;
class PackageContents;
class ProjectPackageReader;
}  // namespace qb::document

namespace Ui {
class ZQSProjectDocument;
}

class ZQSController : public QObject,
                      public qb::panels::expandablePanelDelegate {
    Q_OBJECT
public:
    explicit ZQSController(QObject* parent = nullptr);
    ~ZQSController() override;

    // The project's main window, built from the form; the form's widgets through `ui`.
    QMainWindow* window() const { return window_.get(); }
    Ui::ZQSProjectDocument* ui() const { return ui_.get(); }

    // Document state and lifecycle
    // An error of the operating system's status domain, as the document operations report it.
    struct DocumentError {
        QString domain;
        int code = 0;
        QString description;
    };
    static constexpr const char* kOSStatusErrorDomain = "OSStatus";
    static constexpr int kUnimplementedErrorCode = -4;
    // Where the conversion destination is remembered.
    static constexpr const char* kLastConvertDestinationKey = "quor.ZQS.LastConvertDestination";

    static QString windowNibName() { return QStringLiteral("ZQSProjectDocument"); }
    // Conversions run at once on a machine of `processors` processors: a quarter of them, 1 to 2.
    static int maxConversionsForProcessorCount(unsigned processors);
    // What the edit bin and the storyboard view accept in drags, as MIME types, in order of
    // preference: files, edit-bin rows, then the edit-bin item classes.
    static QStringList editBinDragTypes();
    // The player's shared resources are acquired by the window set-up and released at teardown;
    // tests replace the two calls to count them (empty functions restore the player's own).
    static void setPlayerStaticsFunctions(std::function<int()> acquire, std::function<int()> release);

    // Runs once, when the window is about to be shown for the first time (a read project has
    // filled the state by then).
    void windowControllerDidLoadNib();
    // Makes the correction panels of the edit room; called once, by the window set-up.
    void loadSettingPanelArrays();

    // The document's own edited flag; the window title carries the unsaved-changes mark.
    bool isDocumentEdited() const { return _modified; }
    void setDocumentModified(bool modified);
    // "Untitled" until the document has a name; a new document first gets the file URL of
    // Untitled.zqs in the user's project folder.
    QString displayName();
    QUrl fileURL() const { return fileURL_; }
    void setFileURL(const QUrl& url) { fileURL_ = url; }

    // Projects are packages: reading or writing a document as one block of data is refused.
    std::optional<QByteArray> dataOfType(const QString& type, DocumentError* error) const;
    bool readFromData(const QByteArray& data, const QString& type, DocumentError* error);

    // The correction state of a codec clip; null for null and for every other clip.
    static qb::corrections::ZV_QBMetadataStateParser* extractVideoStateParserFromAEPLVideoClip(
        QBObjCMediaPlayerPlayListAssetEditingStoryboard* clip);

    int maxConversions() const { return _maxConversions; }
    int maxConversionPixels() const { return _maxConversionPixels; }
    QString convertDestinationFolder() const { return _convertDestinationFolder; }
    QRect savedWindowRect() const { return _savedWindowRect; }
    void setSavedWindowRect(const QRect& rect) { _savedWindowRect = rect; }
    std::vector<std::shared_ptr<qb::ZQSConvertItem>>& conversionList() { return _conversionList; }
    qb::corrections::PresetListModel* presetArrayController() const { return presetArraycontroller.get(); }
    QBMediaPlayerUndo* undoStack() const { return _undoStack.get(); }
    bool autoPushingUndoState() const { return _autoPushingUndoState; }
    const std::vector<std::shared_ptr<qb::panels::expandablePanel>>& videoPanels() const { return _panelsV; }
    const std::vector<std::shared_ptr<qb::panels::expandablePanel>>& audioVideoPanels() const { return _panelsAV; }
    const std::vector<std::shared_ptr<qb::panels::expandablePanel>>& audioPanels() const { return _panelsAudio; }
    const std::vector<std::shared_ptr<qb::panels::expandablePanel>>& titlePanels() const { return _panelsTitle; }
    qb::panels::expandableLook* lookPanel() const { return _lookPanel.get(); }
    qb::transcode::ConversionPluginClass* transcodePlugin() const { return _transcodePlugin; }
    qb::transcode::ConversionPluginClass* jpgTranscodePlugin() const { return _jpgTranscodePlugin; }

    // Correction panel delegate.
    void buttonPressed(QObject* sender) override;
    void showHideChange() override;

    // Package
    static constexpr const char* kProjectType = "ZV Studio Project";
    static constexpr const char* kTemplateType = "ZVQS Template";
    static constexpr const char* kCompressedTemplateType = "ZVQS Compressed Template";
    static constexpr const char* kLastProjectDirectoryKey = "com.Zorvi.NavLastZQSProjectDirectory";
    static constexpr const char* kLastProjectKey = "com.zorvi.ZorviStudio.lastproject";
    // Asked for the path of a new project in a folder; an empty answer cancels. Tests replace it.
    using SavePanel = std::function<QString(const QString& folder)>;
    static void setSavePanel(SavePanel panel);
    // Where codec clips read from a package finish loading; without one, the Qt main thread.
    void setPackageMainThread(qb::platform::Executor* executor) { packageExecutor_ = executor; }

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
    // Save operations: 0 save, 1 save as, 2 save to.
    bool saveToURL(const QUrl& url, const QString& type, int saveOperation, QString* error);
    // Reads the package again; refused while conversions run.
    bool revertToContentsOfURL(const QUrl& url, const QString& type);
    bool isNamedFile() const { return _namedFile; }
    int activePage() const { return _activePage; }
    const std::vector<std::shared_ptr<qb::ZQSImportItem>>& sourceItems() const { return _sourceItems; }
    const std::vector<std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>>& editBinItems() const
    {
        return _qbMovItems;
    }
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> storyboard() const { return _playList; }
    void setStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> storyboard) { _playList = std::move(storyboard); }
    const QVariantMap& templateReference() const { return _templateReference; }

    // Pages, monitor state, tutorial

    // Import

    // Conversion queue

    // Bin item actions

    // Colour databases, presets, sidecars

    // Clipboard, save, undo

    // Player, trim, timeline commands

    // Other share (least needed)
    // (document state) A conversion plug-in by bundle path or name; null when none loads.
    static qb::transcode::ConversionPluginClass* activatePlugin(const std::string& bundle);
    // (document state) Fills the edit room's template line from the template reference.
    void displayTemplateDescription();
    void setTemplateReference(const QVariantMap& reference) { _templateReference = reference; }

private:
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<Ui::ZQSProjectDocument> ui_;

    // Model collections; each bin keeps its row controllers in a parallel vector of the same order.
    std::vector<std::shared_ptr<qb::ZQSImportItem>> _sourceItems;
    std::vector<std::unique_ptr<qb::ZQSSourceThumbnail>> _sourceThumbnails;
    std::vector<std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>> _qbMovItems;
    std::vector<std::unique_ptr<qb::ZQSSourceThumbnail>> _qbMovThumbnails;
    std::vector<std::shared_ptr<qb::ZQSConvertItem>> _conversionList;
    std::vector<std::unique_ptr<qb::ZQSWorkQueueThumbnail>> _conversionThumbnails;
    std::vector<std::shared_ptr<qb::ZQSConvertItem>> _converting;
    std::vector<std::shared_ptr<qb::ZQSConvertItem>> _templateConversionQueue;
    QStringList _allowableTypes;
    std::map<std::string, std::string> _foundPaths;
    std::map<std::string, std::string> fileMissingMappedDirectories;
    std::map<std::string, std::string> fileMissingSwappedFiles;

    // Storyboard, editing and engine. The storyboard is shared so that a lent one outlives the
    // player and the timeline until they hold the next.
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> _playList;
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> _exportPlayList;
    std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> _currentEditItem;
    int _selectedEditRow = -1;
    std::unique_ptr<QBObjCMediaPlayer> _mediaPlayer;
    std::unique_ptr<QBObjCMediaPlayerVisualizer> _visualizer;
    std::unique_ptr<QBObjCMediaPlayerVisualizer> _visualizerPrimaryMonitor;
    std::unique_ptr<QBObjCMediaPlayerVisualizer> _visualizerSecondaryMonitor;
    std::unique_ptr<QBObjCMediaPlayerAudiblizer> _openALPlayer;
    QPointer<ZV_StudioNSScrollViewPlayListUIControlOpenGL> UIControlView;
    std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> UIControl;
    QPointer<SourceTemporalControl> _nleSourceTemporalControlOut;
    std::unique_ptr<QBMediaPlayerUndo> _undoStack;
    bool _autoPushingUndoState = false;
    int monitorState = 1;
    qb::transcode::ConversionPluginClass* _transcodePlugin = nullptr;
    qb::transcode::ConversionPluginClass* _jpgTranscodePlugin = nullptr;
    int _maxConversions = 1;
    int _maxConversionPixels = 0;
    std::binary_semaphore _limitSemaphore{1};
    MetricsLogging* _metricLogging = nullptr;
    std::unique_ptr<qb::ZV_Plist_State_Parser> _plistStateParser;

    // Templates.
    QVariantMap _templateReference;
    QUrl _templatePlaylistURL;
    QUrl _templateURL;
    QPointer<qb::TemplateInfoWindowController> _templateWindowController;
    QPointer<qb::TemplateBrowserWindowController> _templateBrowserController;
    std::shared_ptr<qb::ZorviStudioTemplate> _selectedTemplate;
    bool _templateLocked = false;
    bool _showTemplateBrowser = false;

    // Document and page state.
    bool _modified = false;
    bool _namedFile = false;
    bool _nibLoaded = false;
    bool _justLoaded = false;
    bool _projectChangedOnLoad = false;
    bool _skipAllMissing = false;
    bool _loadedImportBin = false;
    bool _loadedPlaylist = false;
    bool _scrubbingTimeline = false;
    bool _conversionStopped = false;
    bool _isFullScreen = false;
    bool _loopPlayback = false;
    bool _applyToNextGroup = false;
    int _activePage = 0;
    QRect _savedWindowRect;
    int _playbackSpeed = 1;
    int playerWindowMouseAction = 2;
    bool playerWindowMouseActionEntryManipulationUnderway = false;
    QPointF playerWindowMouseActionEntryManipulationNormalizedImagePointOld;
    unsigned _openGLContextMainViewChangeConflictResolver = 0;
    int _frameSkipCount = 2;
    int _macosxVersionMajor = 0;
    int _macosxVersionMinor = 0;
    float _macosxVersionAsFP = 0;
    QString _convertDestinationFolder;
    QString _threeDSettingsPath;
    std::shared_ptr<qb::ZQSConvertItem> _currentSourceItem;
    QObject* _appDelegate = nullptr;

    // Correction panels: the arrays own them (a panel may sit in two); `_panels` is the one shown.
    std::vector<std::shared_ptr<qb::panels::expandablePanel>> _panelsV;
    std::vector<std::shared_ptr<qb::panels::expandablePanel>> _panelsAV;
    std::vector<std::shared_ptr<qb::panels::expandablePanel>> _panelsAudio;
    std::vector<std::shared_ptr<qb::panels::expandablePanel>> _panelsTitle;
    std::vector<std::shared_ptr<qb::panels::expandablePanel>> _hudPanels;
    std::vector<std::shared_ptr<qb::panels::expandablePanel>>* _panels = nullptr;
    std::unique_ptr<qb::panels::expandableLook> _lookPanel;
    QVariantList presetThumbnails;
    std::unique_ptr<qb::corrections::PresetListModel> presetArraycontroller;

    // Images and fonts made during window set-up.
    std::unique_ptr<QIcon> _playImage, _pauseImage, _loopImage, _loopOffImage;
    std::unique_ptr<QIcon> _checkboxOn, _checkboxOff, _inBlue, _inGray, _outBlue, _outGray;
    std::unique_ptr<QFont> _frameTimeFont, _inOutFont;

    // Context menus of the import and conversion rows (not form widgets in Qt).
    QPointer<QMenu> _conversionTableMenu;
    QPointer<QMenu> _importTableMenu;

    // Document state and lifecycle
    void observeDefaultCenter(const char* name, void (ZQSController::*handler)());
    void setUpConversionDestination();
    void placeSavedWindowFrame();
    void loadPresets();

    QUrl fileURL_;
    std::vector<qb::platform::ScopedObserver> observers_;
    // Times this document acquired the player statics: teardown releases exactly these.
    int staticsAcquired_ = 0;

    // Package
    bool fillPackage(qb::document::PackageContents& contents, QString* error);
    bool readPackageEditBin(const qb::document::ProjectPackageReader& reader, const std::vector<qb::Value>& records);
    bool checkTemplateReference(const QString& name, const QUrl& templateURL);
    void readPackageStoryboard(const std::vector<qb::Value>& serialized);
    void emptyBinsForRevert(qb::document::MetadataFilesAside& aside);
    // The least of the bins' additions that reading needs.
    void appendPackageSourceItem(std::shared_ptr<qb::ZQSImportItem> item);
    void appendPackageClip(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip);
    qb::platform::Executor& packageMainThread();
    qb::platform::Executor* packageExecutor_ = nullptr;
    std::unique_ptr<qb::platform::Executor> packageQtExecutor_;
    // The metadata files the last read wrote from the package's sidecars.
    std::set<std::filesystem::path> packageRestoredFiles_;

    // Pages, monitor state, tutorial

    // Import

    // Conversion queue

    // Bin item actions

    // Colour databases, presets, sidecars

    // Clipboard, save, undo

    // Player, trim, timeline commands

    // Other share (least needed)
    // (document state) The observers registered at construction.
    void handleZVSliderMouseDn();
    void handleZVSliderMouseUp();
    void handleScanPlayListAndUpdatePlayListPropertiesAsNeeded();
    void handleSuspendAutoPushingUndoState();
    void handleResumeAutoPushingUndoState();
};
