#pragma once
// The conversion queue of the import page and the conversion pipes that run its jobs: jobs
// entering the list, the checks on their destination volumes, the limits on conversions running
// side by side, the row commands, and each pipe's progress and end. The same pipes optimise the
// camera media of a template being loaded, in a queue of their own beside the list.
//
// The queue owns its jobs, their row cells, the running records, the template media queue, the
// rows' context menu and the job details window. It reads the source clips through `Shared`, the
// source bin's selection through the bin's face, and the import panel's job, destination folder
// and slider marks through the panel's, and tells of converted movies and failed conversions by
// its signals.

#include "app/document/conversion/ConversionJobs.h"
#include "app/document/conversion/ConversionVolumes.h"

#include "app/document/conversion/TemplateMediaConversions.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QWidget;

namespace qb {
class ConverterStatus;
class Value;
class VolumeProvider;
class WorkQueHUDController;
class ZQSConvertItem;
class ZQSImportItem;
class ZQSWorkQueueThumbnail;
struct JobSpaceFacts;
struct QueueAlert;
struct VolumeInfo;
}  // namespace qb
namespace qb::platform {
class Executor;
class QtMainThreadExecutor;
}  // namespace qb::platform
namespace qb::transcode {
class QBConversionPipe;
}

namespace qb::document {

class ConversionHost;
class ImportPanelJob;
class ProjectPageHost;
class SourceBin;

class ConversionQueue : public QObject, public ConversionJobs, public TemplateMediaConversions, public ConversionVolumes {
    Q_OBJECT
public:
    // The widgets the queue drives: its list (whose Delete key is Edit > Delete), its buttons
    // and status line.
    struct Widgets {
        QTableWidget* queue = nullptr;
        QPushButton* addToConvert = nullptr;
        QPushButton* convert = nullptr;
        QPushButton* clipDetails = nullptr;
        // Titled "STOP CONVERSION" while a running job is selected: it stops those, removes the rest.
        QPushButton* removeOrStop = nullptr;
        QPushButton* clearList = nullptr;
        // Next, in Convert's place once every conversion is done.
        QPushButton* next = nullptr;
        QLabel* status = nullptr;
    };
    // The source bin's clips, which the queue makes jobs of.
    struct Shared {
        const std::vector<std::shared_ptr<qb::ZQSImportItem>>& sourceItems;
    };

    // The template media jobs, run head first, one at a time, beside the conversion list.
    enum class TemplateMediaEnd {
        Converted,  // every job wrote its movie; the sources are gone
        DiskFull,   // the disk filled: the job's source and the later jobs are kept
        Failed,     // a pipe did not start, failed or was stopped: its source is kept
    };
    struct TemplateMediaHooks {
        std::function<void()> frameEncoded;                                 // once per encoded frame
        std::function<void(TemplateMediaEnd end, const QString& why)> ended;  // once, at the end
    };

    // Connects the queue's buttons, row menu and file name field; the row menu is made in
    // `window`.
    ConversionQueue(Widgets widgets, QWidget& window, ProjectPageHost& page, ConversionHost& host, SourceBin& sourceBin,
                    Shared shared, QObject* parent = nullptr);
    // The import panel, made after the queue; handed once, by the window set-up.
    void setImportPanel(ImportPanelJob& panel) { importPanel_ = &panel; }
    // Running pipes are stopped and waited for while the jobs are still there: stopped
    // conversions leave no movie.
    ~ConversionQueue() override;

    // The queue's buttons as the window first shows: Convert only with a job waiting.
    void showQueueButtons();
    // Rows read with the project before the window was made get the row menu.
    void giveRowsTheirMenu();

    // The jobs in list order, and their row cells in the same order.
    std::vector<std::shared_ptr<qb::ZQSConvertItem>>& conversionList() { return _conversionList; }
    const std::vector<std::shared_ptr<qb::ZQSConvertItem>>& conversionList() const override { return _conversionList; }
    const std::vector<std::unique_ptr<qb::ZQSWorkQueueThumbnail>>& conversionCells() const
    {
        return _conversionThumbnails;
    }
    // Tests stand jobs and cells in without rows of the list.
    std::vector<std::unique_ptr<qb::ZQSWorkQueueThumbnail>>& conversionCells() { return _conversionThumbnails; }
    // One record per running pipe, list and template jobs alike. The program's tests put a
    // record without a pipe there to stand for a running conversion.
    const std::vector<std::unique_ptr<qb::ConverterStatus>>& converting() const { return _converting; }
    std::vector<std::unique_ptr<qb::ConverterStatus>>& converting() { return _converting; }
    const std::vector<std::shared_ptr<qb::ZQSConvertItem>>& templateConversionQueue() const
    {
        return _templateConversionQueue;
    }
    // The user stopped a job (or a disk filled): the list starts nothing more by itself.
    bool conversionStopped() const { return _conversionStopped; }
    // The job details window: made on first use; the import panel and the bins update it too.
    qb::WorkQueHUDController* hudDisplay() const { return _hudDisplay.get(); }
    const std::unique_ptr<qb::WorkQueHUDController>& jobDetailsWindow() const { return _hudDisplay; }
    // The rows' context menu, which the document validates as it opens.
    QMenu* rowMenu() const;
    // The list's table: the bins dress its rows and read its selection with their own tables.
    QTableWidget* table() const override { return ui_.queue; }
    // The queue's selected rows, bottom up.
    std::vector<std::size_t> selectedJobRows() const override { return selectedRows(ui_.queue); }
    // A row read with a project: the job and its cell as the package described them.
    void appendReadRow(std::shared_ptr<qb::ZQSConvertItem> job, std::unique_ptr<qb::ZQSWorkQueueThumbnail> cell);
    // Every row gone, for a revert.
    void clearRows();

    // Conversions run at once on a machine of `processors` processors: a quarter of them, 1 to 2.
    static int maxConversionsForProcessorCount(unsigned processors);
    int maxConversions() const { return _maxConversions; }
    int maxConversionPixels() const { return _maxConversionPixels; }
    void setConversionLimits(int maxConversions, int maxPixels)
    {
        _maxConversions = maxConversions;
        _maxConversionPixels = maxPixels;
    }

    // Queues the settings panel's job, or a job for every selected import row.
    void addToConvertClick();
    // Checks the destination volumes and starts waiting jobs within the limits; a click by the
    // user (`byUser`) first lets offline jobs try again.
    void doConversionClick(bool byUser);
    // The selected waiting job, at once.
    void startConversion();
    void stopConversion();
    // Stops every running job, as Stop on each would.
    void stopEveryConversion();
    // The selected jobs that are not running.
    void deleteConversion();
    // The list's Clear: every job that is not running goes, once the user agreed to lose the
    // jobs that still wait (their settings cannot be had back).
    void clearJobs();
    // Asks whether the waiting jobs may go: message and informative text; true to remove them.
    // Tests answer it; empty shows a window-modal question whose default button keeps them.
    using ClearQuestion = std::function<bool(const QString& message, const QString& informative)>;
    static void setClearQuestion(ClearQuestion question);
    // The movies of the selected converting or completed jobs, in the file manager.
    void revealInFinder();
    void clipInfoClick();
    void showJobDetails(const qb::ZQSConvertItem& job) override;
    // The user edited the import panel's file name field: several selected import rows take it
    // numbered, else the panel's job (and its selected queue row) takes it as its movie's name.
    void fileNameEdited(const QString& text) override;
    std::string freeDestination(const qb::ZQSConvertItem& job) const override;
    void destinationFolderChanged() override { refreshSelectionNote(); }
    // The import page's selection settled: the line under the list says what the list already
    // holds of the selected clips, and an OFFLINE job selected may be tried again with Convert.
    void selectionSettled();
    // Appends a job and its row cell; the cell shows the job's status.
    void appendConversionRow(std::shared_ptr<qb::ZQSConvertItem> job);
    // Removes the job at `row` and its cell unless it is running (false then, or for no such
    // row); running conversions below it keep pointing at their jobs.
    bool removeConversionRow(std::size_t row);
    // Starts waiting jobs, from the top, while the limits allow; answers how many run.
    int startWaitingConversions();
    // Where the destination volumes are read; tests give made-up ones. Null: the system's.
    void setVolumeProvider(std::shared_ptr<qb::VolumeProvider> provider);
    // The volume that holds `folder`, from that provider (the export asks it too); none when it
    // cannot be read.
    std::optional<qb::VolumeInfo> volumeForFolder(const std::string& folder) const override;
    qb::ZQSWorkQueueThumbnail* conversionCell(std::size_t row) const override;
    // The list's part of Delete: the selected running jobs are stopped, the others removed. The
    // list's remove button and its Delete key.
    void removeOrStopSelectedJobs();

    // Starts a fresh conversion pipe of the job's clip on the job's parameters (built anew when
    // `parameters` is null), the destination folder made first (else the Movies folder takes the
    // file), with the queue as the pipe's delegate; the caller's record holds it while it runs.
    // Null, with the reason in `error`, when the clip has no plug-in, a conversion of it still
    // runs, or the pipe does not start.
    std::unique_ptr<qb::transcode::QBConversionPipe> convertPipeFrom(qb::ZQSConvertItem& job, const qb::Value* parameters,
                                                                     std::string* error);
    // Where the pipes' callbacks continue on the main thread: the Qt event loop unless a test
    // pumps its own. Set it before the first conversion starts.
    void setPipeMainThreadExecutor(qb::platform::Executor* executor);
    // Loading a template queues its camera media here; the hooks (main thread) drive its sheet.
    // Once queued, `ended` comes exactly once: it closes the sheet, and after it the queue tells
    // the user why a queue did not convert. False, with nothing queued and no hook called, for
    // no jobs or while template jobs run.
    bool startTemplateConversions(std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs, TemplateMediaHooks hooks);
    // The same, as the edit templates ask it (TemplateMediaConversions.cpp).
    bool conversionsRunning() const override;
    bool startTemplateMedia(std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs, std::function<void()> frameEncoded,
                            std::function<void(bool converted, const QString& why)> ended) override;

signals:
    // A list job wrote its movie, for the edit bin to take when it can.
    void movieConverted(const QString& moviePath);
    // A conversion failed, often because a card was taken out: the sources may be gone.
    void sourcesMayBeGone();

private:
    std::optional<qb::VolumeInfo> volumeInfoFor(const qb::ZQSConvertItem& job) const;
    static QString destinationFolderOf(const qb::ZQSConvertItem& job);
    qb::JobSpaceFacts spaceFactsFor(const qb::ZQSConvertItem& job) const;
    // Status 1 and a running pipe; a pipe that does not start leaves the job offline, with an alert.
    bool startJob(std::size_t row);
    void setConversionStatus(std::size_t row, std::int32_t status);
    // Offline, with why in its row.
    void setOffline(std::size_t row, const QString& reason);
    // The line under the list: jobs that wait for Convert, which nothing else starts; Convert is
    // enabled whenever the line says to click it.
    void updateQueueStatus();
    bool askToClearWaitingJobs(std::size_t waiting) const;
    // Selected rows of a table, from the bottom up.
    static std::vector<std::size_t> selectedRows(const QTableWidget* table);
    void showQueueAlert(const qb::QueueAlert& alert) const;
    // Tells the queue buttons what the list now holds.
    void updateConversionButtons();
    // The job renamed to its free destination: the name the list shows is the name the movie gets.
    void giveFreeDestination(qb::ZQSConvertItem& job) const;
    // What the list already holds of the selected clips, and the name Add to Convert would give
    // now; empty when it holds nothing of them.
    QString selectedClipsNote() const;
    void refreshSelectionNote();
    bool addJobChecked(const std::shared_ptr<qb::ZQSConvertItem>& job);

    // The pipe delegate's callbacks, made on the pipe's status thread: each hands its work to
    // the main thread without waiting.
    void renderPipeDidInputFrame(qb::transcode::QBConversionPipe& pipe);
    void renderPipeDidInputEndStream(qb::transcode::QBConversionPipe& pipe);
    void renderPipeDidInputEndPipe(qb::transcode::QBConversionPipe& pipe);
    // Main thread: the record's frames done and last thumbnail in its row.
    void refreshConversion(const qb::ConverterStatus& status);
    // Main thread: ends the pipe's job (converted, back to waiting, or failed), lets the pipe go,
    // starts the next waiting jobs within the limits and sets the queue's buttons.
    void cleanupPipe(qb::transcode::QBConversionPipe* pipe);

    Widgets ui_;
    QWidget* window_;
    ProjectPageHost& page_;
    ConversionHost& host_;
    SourceBin& sourceBin_;
    ImportPanelJob* importPanel_ = nullptr;
    std::vector<std::shared_ptr<qb::ZQSConvertItem>> _conversionList;
    // Row cells, parallel to `_conversionList`.
    std::vector<std::unique_ptr<qb::ZQSWorkQueueThumbnail>> _conversionThumbnails;
    std::vector<std::unique_ptr<qb::ConverterStatus>> _converting;
    std::vector<std::shared_ptr<qb::ZQSConvertItem>> _templateConversionQueue;
    bool _conversionStopped = false;
    // The line under the list about the selected clips.
    QString selectionNote_;
    std::unique_ptr<qb::WorkQueHUDController> _hudDisplay;
    QPointer<QMenu> _conversionTableMenu;
    // The source bin's clips.
    const std::vector<std::shared_ptr<qb::ZQSImportItem>>& _sourceItems;

    int _maxConversions = 1;
    int _maxConversionPixels = 0;
    std::shared_ptr<qb::VolumeProvider> volumeProvider_;

    // The pipes' delegate: relays their callbacks to the main thread and holds the steps of a
    // job's end.
    class PipeDelegate;
    qb::platform::Executor& pipeMainThread();
    // Set on the main thread before a pipe starts; the status threads only read it.
    qb::platform::Executor* pipeMainThread_ = nullptr;
    std::unique_ptr<qb::platform::QtMainThreadExecutor> pipeQtExecutor_;
    std::shared_ptr<PipeDelegate> pipeDelegate_;
    // Tasks posted from status threads hold this weakly: once the queue is gone they do nothing.
    std::shared_ptr<ConversionQueue*> pipeAlive_ = std::make_shared<ConversionQueue*>(this);
    TemplateMediaHooks templateHooks_;
};

}  // namespace qb::document
