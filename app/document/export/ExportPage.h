#pragma once
// The export page of the project window: the storyboard or one edit-bin clip rendered into a
// movie by the engine's exporter (its options view in the file panel, a progress sheet that can
// cancel it), the picture under the play head as a JPEG still, the project saved as an edit
// template, and the export step button's state.
// Its widgets of the form: the movie, still, template and template description buttons and the
// summary line. The export step button of the step bar is the document's: the page asks for it
// to be enabled, and unchecked as an export starts.

#include "app/document/PageAndMonitor.h"
#include "app/document/PlayerEngine.h"
#include "app/document/SharedAcrossThreads.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MetricsLogging;
class QComboBox;
class QDialog;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QUrl;
class QWidget;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListStoryboard;
namespace qb {
struct JobSpaceFacts;
}

namespace qb::document {

class BlockedWindowCloseRequests;
class ConversionVolumes;
class EditBin;
class ProjectPageHost;
class TemplateDescription;
class ExportOptionsView;
struct ExportChoice;
struct ExportOptionsLayout;
struct ExportSource;

// What the file panel of an export is asked: its texts, the file type, the folder it starts
// in and the options view it carries (null: none).
struct ExportPanelRequest {
    QString title, nameLabel, prompt, fileType;
    QString startFolder;
    QWidget* accessory = nullptr;
};
// Answers the chosen path in the file system's bytes; empty cancels. Tests answer it; unset
// runs a file dialog.
using ExportPanel = std::function<std::string(const ExportPanelRequest&)>;
// Asked before an export whose estimate is more than its volume has room for: true goes on.
// Tests answer it; unset asks with a message box (Cancel or Export Anyway).
using ExportRoomQuestion = std::function<bool(const QString& message, const QString& informative)>;

class ExportPage : public QObject {
    Q_OBJECT
public:
    // The page's widgets of the window's form.
    struct Widgets {
        QPushButton* movie;
        QPushButton* still;
        QPushButton* templateButton;
        QPushButton* templateDescription;
        // The line on what an export writes.
        QLabel* summary;
    };
    // The document's state the export reads: the window, the storyboard, the edited item and what
    // the monitor shows, the timeline.
    struct Shared {
        QWidget& window;
        const SharedAcrossThreads<QBObjCMediaPlayerPlayListStoryboard>& playList;
        const SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& currentEditItem;
        const std::atomic<MonitorState>& monitorState;
        // The edit room's player: its storyboard timeline.
        const PlayerEngine& engine;
    };
    // Connects the page's buttons. The edit templates describe the templates the page writes; the
    // conversion queue reads the volume a movie goes to; the edit bin's one selected clip is
    // exported alone.
    ExportPage(Widgets widgets, Shared shared, ProjectPageHost& host, TemplateDescription& templates,
               const ConversionVolumes& volumes, const EditBin& editBin);
    // A running export is cancelled and joined; its notices reach the page no more.
    ~ExportPage() override;

    static void setExportPanel(ExportPanel panel);
    static void setExportRoomQuestion(ExportRoomQuestion question);
    static constexpr const char* kLastExportPathKey = "LastExportPathURL";
    static constexpr const char* kLastTemplateExportPathKey = "LastTemplateExportPathURL";

    // The movie export's options view, lent to the export panel.
    ExportOptionsView* exportOptionsView();
    // The selected edit-bin clip when exactly one row is selected, else the storyboard.
    ExportSource exportSource();
    // The page's line on what an export writes, from the source the export would take.
    void showExportSummary();

    // The page's commands.
    void exportMovie(QObject* sender);
    void exportFileCancel(QObject* sender);
    void exportStillImage(QObject* sender);
    void exportTemplate(QObject* sender);
    bool isExportingMovie() const { return exportRun_ != nullptr; }
    // Until the running movie export has ended (its end may not be handled yet); true when none
    // runs. For closing and for tests.
    bool waitForExportEnd(int milliseconds);
    // The progress sheet of a movie export; the still export's size pop-up (tags 1..4).
    QDialog* exportProgressSheet();
    // The message that told the end of the last export (a movie finished or cancelled, a still
    // or a template written, and where; failures are alerts), while it is up; null otherwise.
    QMessageBox* exportEndNotice();
    QComboBox* jpegExportSize();
    // The export step button follows these.
    bool okToExportMovie();
    bool okToExportStillFrame();
    void showExportButtonIfAppropriate();
    // Closing: a running export is cancelled and joined, before the engine's shared state and
    // the storyboard go; its notices reach the page no more.
    void endMovieExport();
    // Asked before the window closes: a running export must end or be cancelled first. True
    // when none runs, or when the person cancelled it (it has then ended, or is ending).
    bool cancelExportToClose();
    // The question asked over a running export, whether the window closes or the export is
    // cancelled (Cancel, Escape), while it is up (null otherwise), for tests and roads.
    QMessageBox* closeQuestion();
    static constexpr const char* kCancelExportText = "Cancel Export";
    static constexpr const char* kKeepExportingText = "Keep Exporting";

private:
    class ExportTarget;
    struct ExportRun;
    // Refills the options view: from the kept choices when the panel opens (`restore`), else
    // from its own controls after the user changed one.
    void configureExportOptions(bool restore);
    void exportSizeChange() { configureExportOptions(false); }
    void exportEncodeChange() { configureExportOptions(false); }
    void exportQualityChange() { configureExportOptions(false); }
    void exportRateChanged() { configureExportOptions(false); }
    // The choice the options view shows.
    ExportChoice exportChoice();
    void applyExportOptions(const ExportOptionsLayout& layout);
    std::string runExportPanel(const ExportPanelRequest& request);
    QString lastExportFolder(const char* key) const;
    void rememberExportFolder(const char* key, const std::string& path);
    // The edit-bin clip that is exported alone, or null.
    std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> singleSelectedEditBinClip();
    void exportMovieTo(const std::string& path);
    void exportStillTo(const std::string& path, int sizeTag);
    // The end of a movie export, handled on the main thread.
    void normalizedExportProgressUpdatedFulfillment(double progress);
    void exportFinishedNotificationFulfillment(unsigned result);
    void closeExportSheet();
    // What the room checks and the full-disk message know of a movie at `path`.
    qb::JobSpaceFacts movieSpaceFacts(const std::string& path, std::int64_t estimate) const;
    bool askToExportWithoutRoom(const QString& message, const QString& informative);
    void tellExportEnd(const QString& message, const QString& informative);

    Widgets widgets_;
    Shared shared_;
    ProjectPageHost& host_;
    TemplateDescription& templates_;
    const ConversionVolumes& volumes_;
    const EditBin& editBin_;
    // Shared so that the page's other source file need not see these types.
    std::shared_ptr<ExportOptionsView> exportOptionsView_;
    QPointer<QDialog> _exportFilePanel;
    QPointer<QLabel> _exportFile;
    QPointer<QProgressBar> _exportProgress;
    std::shared_ptr<QWidget> _jpegExportOptionsview;
    QPointer<QComboBox> _jpegExportSize;
    QPointer<QMessageBox> exportEndNotice_;
    QPointer<QMessageBox> closeQuestion_;
    // The question of Cancel and Escape, dismissed when the export ends under it.
    QPointer<QMessageBox> cancelQuestion_;
    // The window manager's close of the window, which the sheet blocks, heard while it is up.
    std::unique_ptr<BlockedWindowCloseRequests> closeRequests_;
    bool configuringExportOptions_ = false;
    // The storyboard copy last rendered, kept past its export's end.
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> exportPlayList_;
    std::unique_ptr<MetricsLogging> usageReport_;
    // From a started movie export until its end is handled: the exporter, the writer and the
    // playlist copy it was lent.
    std::shared_ptr<ExportRun> exportRun_;
};

}  // namespace qb::document
