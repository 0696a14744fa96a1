#pragma once
// The import flow: files and folders the user chose or dropped become import items on the import
// page and edit-bin sources in the edit room. On a worker of their own (one import at a time, with
// a sheet that shows its progress and can cancel it) the chosen folders are walked, flattened and
// ordered by ImportFileList, and the card parsers group the files into clips and stereo pairs;
// each batch of clips becomes import items in one block on a worker (one block at a time, in
// order), and every item is handed on, on the main thread, by `clipMade` to the bins, which own
// the import list.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/document/import/DroppedFileImport.h"
#include "app/document/import/EditRoomImport.h"
#include "app/document/import/ImportFileList.h"
#include "app/document/import/ImportRefusals.h"
#include "app/uikit/ProgressDialogs.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <vector>

class QPushButton;
class QTableWidget;
class QWidget;
namespace qb {
class Value;
class ZQSImportItem;
}  // namespace qb
namespace qb::platform {
class Executor;
class QtMainThreadExecutor;
class SerialQueue;
}  // namespace qb::platform

namespace qb::document {

class ProjectPageHost;
class SourceBin;

class ImportFlow : public QObject, public DroppedFileImport, public EditRoomImport {
    Q_OBJECT
public:
    // What the open panel is asked for, and what it answers (nothing when cancelled).
    struct PanelRequest {
        bool foldersToo = false;
        QStringList fileTypes;  // extensions without the dot
        QUrl startFolder;       // empty: wherever the panel likes
    };
    struct PanelChoice {
        QList<QUrl> urls;
        QUrl folder;  // the folder the panel showed last
    };
    using PanelRunner = std::function<std::optional<PanelChoice>(const PanelRequest&)>;

    // The import page's two import buttons, which the flow owns. The source bin's table and its
    // Clear button are lent: they are redrawn and set as clips come in.
    struct Widgets {
        QPushButton* importFile = nullptr;
        QPushButton* importConvertedFile = nullptr;
    };
    // What the flow reads of the document: the import list (a clip already in it is not made
    // again) and the file types the import page's open panel offers.
    struct Shared {
        const std::vector<std::shared_ptr<qb::ZQSImportItem>>& sourceItems;
        const QStringList& allowableTypes;
    };

    ImportFlow(Widgets widgets, QWidget& window, ProjectPageHost& host, SourceBin& sourceBin, Shared shared);
    ~ImportFlow() override;

    // Tests answer the panel themselves; empty runs the real one.
    void setPanelRunner(PanelRunner runner) { panelRunner_ = std::move(runner); }
    // Where import results reach the main thread: the Qt event loop unless a test pumps its own.
    void setMainThreadExecutor(qb::platform::Executor* executor) { mainThread_ = executor; }
    qb::platform::Executor& mainThread() override;
    // Connects the import buttons (and the right click that opens the pairing window).
    void setUpActions();

    // The import button, for the page shown: in the edit room `importEditRoomFiles`, else
    // `importPageClick`.
    void importClick(QObject* sender);
    // The import button on the import page: the pairing window for a right or Control click
    // (with a sender), else the open panel and the import of its choice.
    void importPageClick(QObject* sender);
    // The import button in the edit room: movies and sounds chosen into the edit bin.
    void importEditRoomFiles() override;
    // The edit room's import button, shown with the edit room.
    void showEditRoomImport(bool shown);
    QWidget* editRoomImportButton() const override;
    // The pairing window, whose clip goes onto the import list.
    void openClipMatcher();

    // Chosen or dropped URLs (or paths) as the file URLs of their camera files in import order;
    // nothing for an empty list.
    static std::optional<QList<QUrl>> createFlattenedURLs(const QList<QUrl>& urls);
    static std::optional<QList<QUrl>> createFlattenedURLs(const QStringList& paths);
    // Groups the files (or, without files, the folder's own entries) into clips and queues the
    // creation of their import items. Once the clips are in, one message lists what was left out
    // and why: files that became no clip, and of `chosen` (what the user picked or dropped) the
    // files that are no movie or photo at all.
    void parseAndLoadFile(const QString& folderURL, const std::optional<QList<QUrl>>& urls, bool limitToJPG,
                          const QList<QUrl>& chosen = {});
    // What the user chose, walked into the file URLs to import in import order (nothing: nothing
    // to import from it, and the chosen folder's own entries are grouped instead). The watch is
    // to be asked at every entry met, and stops the walk.
    using ChoiceWalk = std::function<std::optional<std::vector<std::string>>(const qb::importflow::WalkWatch&)>;
    // As `parseAndLoadFile`, with the list walked on the grouping worker too: the window answers
    // from the moment the user chose, and a long walk shows the sheet, whose Cancel stops it.
    void importChosen(const QString& folderURL, ChoiceWalk walk, bool limitToJPG, const QList<QUrl>& chosen);
    // Files dropped on the source bin: as `importChosen`, their media files taken to the files of
    // their cards.
    void importDroppedFiles(const QString& folderURL, DropWalk walk, const QList<QUrl>& dropped) override;
    static QString checkAVCHDDirectory(const QString& folder);
    static QString checkCanonMXFDirectory(const QString& folder);
    // Until every grouping and every queued creation block has run (their additions then wait
    // on the main thread).
    void waitForImportBlocks();
    QWidget* clipLoadProgressPanel() const { return clipLoadProgressPanel_; }
    // The sheet with Cancel shown while a long list is read (the last one, hidden once done);
    // null before the first.
    qb::ZVFilesReadSheetDisplay* filesReadSheet() const { return readingSheet_; }

signals:
    // A clip made from chosen or dropped files, for the import list.
    void clipMade(std::shared_ptr<qb::ZQSImportItem> clip);
    // A movie or sound file chosen in the edit room, for the edit bin.
    void editBinFileChosen(const QString& path);

private:
    struct Job;
    struct Report;
    struct Inbox;
    struct ReadProgress;
    std::optional<PanelChoice> runPanel(const PanelRequest& request);
    void importIntoEditRoom(const QList<QUrl>& urls);
    // Queues one creation block for the clips; returns at once.
    void createImportItemsFromStereo(const qb::Value& pairs, const qb::Value& mono, const qb::Value& rightClips,
                                     const std::shared_ptr<Report>& report);
    // What the grouping worker handed over, in order.
    void deliverGrouped();
    // The sheet while the chosen files are walked, their number not yet known.
    void showLooking(const std::shared_ptr<std::atomic<bool>>& cancel, const std::shared_ptr<ReadProgress>& progress);
    void advanceLooking(const std::shared_ptr<ReadProgress>& progress);
    void showReading(const std::shared_ptr<std::atomic<bool>>& cancel, const std::shared_ptr<ReadProgress>& progress,
                     std::size_t total);
    void advanceReading(const std::shared_ptr<ReadProgress>& progress);
    // The end of an import's grouping: what it left out is told once its clips are in.
    void finishGrouping(const std::shared_ptr<Report>& report, const std::vector<qb::importflow::Refusal>& refused,
                        const std::shared_ptr<std::atomic<bool>>& cancel = {});
    void noteRefusal(const std::shared_ptr<Report>& report, const std::string& path, std::string reason);
    void tellRefusals(const std::shared_ptr<Report>& report);
    void showClipLoading(int count);
    void advanceClipLoading(const QString& name);
    void finishImportBlock(bool panelShown);
    qb::platform::SerialQueue& queue();
    qb::platform::SerialQueue& groupingQueue();

    Widgets ui_;
    QWidget& window_;
    ProjectPageHost& host_;
    SourceBin& sourceBin_;
    Shared shared_;
    PanelRunner panelRunner_;
    qb::platform::Executor* mainThread_ = nullptr;
    std::unique_ptr<qb::platform::QtMainThreadExecutor> qtExecutor_;
    // Folded first paths of clips queued for creation and not yet added: a card dropped again
    // before its first import is done adds nothing.
    std::set<QString> pending_;
    const std::shared_ptr<Inbox> inbox_;
    // Set when the flow goes: a grouping under way stops.
    const std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
    // The reading sheet, the grouping it shows and that grouping's Cancel.
    QPointer<qb::ZVFilesReadSheetDisplay> readingSheet_;
    std::shared_ptr<std::atomic<bool>> readingCancel_;
    std::shared_ptr<ReadProgress> readingProgress_;
    std::size_t readingTotal_ = 0;
    // The loading panel and its parts.
    QPointer<QWidget> clipLoadProgressPanel_;
    QPointer<QWidget> clipLoadingTitle_, clipLoading_, clipLoadingProgress_;
    // One creation block at a time, across the queue's blocks; the running block holds it.
    std::binary_semaphore limitSemaphore_{1};
    // Last: destroyed first, they wait for a running grouping or block, whose additions the
    // executor above then drops.
    std::unique_ptr<qb::platform::SerialQueue> queue_;
    std::unique_ptr<qb::platform::SerialQueue> groupingQueue_;
};

}  // namespace qb::document
