#pragma once
// The project's two bins: the source bin of the import page (imported clips) and the edit bin of
// the edit room (converted clips, sounds and titles). Their entries coming in (from imports,
// drops, the conversion queue, a movie opened from outside, the title button), their tables (what
// a row shows, which rows may be selected, the row menus), drag and drop, the row commands
// (delete, clear, reveal, pairing and splitting stereo clips), the watch over the source files,
// and the return to the clip and frame the codec showed last.
//
// The bins own their items and their row cells, in parallel vectors of the same order: every
// addition and removal of the bins goes through here, so the two stay parallel. The document reads
// them (saving, the clipboard, undo) and empties them (revert, close) through the accessors below.
// What a new selection does to the window is decided by the document, which asks the bins for the
// effect.
// Its widgets are handed over as `BinWidgets`. The other pages they need are handed to them as
// the faces those pages offer (the import of dropped files, the conversion list's jobs and table,
// the edit room's panels shown), once each is made; the edit room's player and the commands of
// the page shown they ask of the window (`BinsHost`).

#include "app/document/BinTableModel.h"
#include "app/document/SharedAcrossThreads.h"
#include "app/document/bins/EditBin.h"
#include "app/document/bins/SourceBin.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QFileSystemWatcher;
class QMenu;
class QMimeData;
class QPushButton;
class QTableWidget;
class QTimer;
class QWidget;

namespace qb {
class ZQSClipMatcher;
class ZQSConvertItem;
class ZQSImportItem;
class ZQSSourceThumbnail;
}  // namespace qb
namespace qb::platform {
class Executor;
}
namespace qb::panels {
class expandablePanel;
}

namespace qb::document {

class BinsHost;
class ConversionJobs;
class DroppedFileImport;
class EditedClipSettings;
class FullScreenMode;
class ProjectPageHost;

// The form's widgets the bins work: their own tables and buttons. The conversion list, which they
// dress and count too, is the conversion queue's: they ask the queue for it.
struct BinWidgets {
    // The source bin with its remove button, the edit bin, and the clear button of the bin shown.
    QTableWidget* sourceBin = nullptr;
    QTableWidget* editBin = nullptr;
    QPushButton* removeFromList = nullptr;
    QPushButton* clearList = nullptr;
};

class ProjectBins : public QObject, public SourceBin, public EditBin {
    Q_OBJECT
public:
    // The document's state the bins work on.
    struct Shared {
        SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& editedItem;
    };

    ProjectBins(BinWidgets widgets, QWidget& window, ProjectPageHost& page, BinsHost& host, Shared shared);
    // The pages made after the bins, each handed once, as it is made. Until the edit room is
    // handed, no panels show.
    void setConversionJobs(ConversionJobs& conversion) { conversion_ = &conversion; }
    void setDroppedFileImport(DroppedFileImport& import) { import_ = &import; }
    void setEditedClipSettings(EditedClipSettings& editRoom) { editRoom_ = &editRoom; }
    void setFullScreen(const FullScreenMode& fullScreen) { fullScreen_ = &fullScreen; }
    // The titles still alive are let go of; the watch, the click checks and the drags end.
    ~ProjectBins() override;

    // ---- the bins' lists
    using SourceItems = std::vector<std::shared_ptr<qb::ZQSImportItem>>;
    using EditBinItems = std::vector<std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>>;
    using RowCells = std::vector<std::unique_ptr<qb::ZQSSourceThumbnail>>;
    // The source bin's imported clips, and their row cells in the same order.
    SourceItems& sourceItems() { return _sourceItems; }
    const SourceItems& sourceItems() const { return _sourceItems; }
    RowCells& sourceCells() { return _sourceThumbnails; }
    const RowCells& sourceCells() const { return _sourceThumbnails; }
    // The edit bin's entries (codec clips, plain videos, sounds, titles), and their row cells.
    EditBinItems& editBinItems() { return _editBinItems; }
    const EditBinItems& editBinItems() const { return _editBinItems; }
    RowCells& editBinCells() { return _editBinCells; }
    const RowCells& editBinCells() const { return _editBinCells; }
    // The file types the import page takes, which the source bin takes in drops.
    const QStringList& allowableTypes() const { return _allowableTypes; }
    // The bins' rows' context menu.
    QMenu* rowMenu() const;
    // The clip identifier and unique frame number the codec showed last (all zero: none), which
    // the window reads when it comes to the front, and the bins return to.
    const std::uint8_t (&lastGuid() const)[16] { return _lastGuid; }
    std::int32_t lastFrame() const { return _lastFrame; }
    // Reads the codec's record of the clip and frame it showed last; a missing or unreadable
    // record names no clip.
    void readCodecLastShown();

    // ---- entries
    // The source bin's files, watched so that a clip whose card is taken out is marked at once.
    void setUpSourceFileWatch();
    // Source rows read with the project before the window was made get the row menu.
    void giveSourceRowsTheirMenu();
    // Appends an imported clip and its row cell to the source bin.
    void addSourceClip(std::shared_ptr<qb::ZQSImportItem> item);
    // Appends an edit-bin entry (codec clip, plain video, audio or title) and its row cell; other
    // kinds are not added.
    void addClip(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip) override;
    // A movie or sound chosen in the edit room, into the edit bin unless it is there already.
    void addEditBinFile(const QString& path);
    // A codec movie opened from outside: added to the edit bin unless it is there already, and
    // the codec's last clip and frame recorded. A movie that is not the codec's, or cannot be
    // read, adds nothing and is an alert naming the file.
    void importQuorbeamMov(const QString& path);
    // Shows the edit-bin clip the codec showed last, at its frame; false when there is none or
    // its length is unknown.
    bool autoLoadLastClip();
    // The Find Last command: autoLoadLastClip, its answer not needed.
    void findLast();
    // Where in the clip (0 to 1) the codec's last frame lies; nothing for a clip of no frames.
    static std::optional<double> lastClipPosition(std::int64_t lastFrame, std::uint32_t startFrame,
                                                  std::uint32_t frameCount);
    // An edit-bin source of a movie or sound file (type 1024: a movie in the codec's own format);
    // null with the reason in `error`. Titles are made by the title button, not here: the title
    // flag is not used.
    std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> createAeplFromFileURL(const QUrl& url, bool title,
                                                                                        int type, QString* error);
    std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> createAeplFromFileName(const QString& path,
                                                                                         bool title, int type,
                                                                                         QString* error);
    // The item tells the document of changes made through it (titles, and the storyboard's item
    // taken out for editing).
    void becomeDelegateOf(const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& item) override;
    // Marks each source-bin clip whose files are gone as missing, clears the mark of one whose
    // files are back, and watches the files there now.
    void refreshSourceAvailability();

    // ---- tables
    void setUpTables();
    // Which of the window's tables this is (by identity), and what the tables show of the lists.
    BinTable binTableOf(const QTableWidget* table) const;
    BinTableCounts binTableCounts() const;
    std::size_t numberOfRowsInTable(const QTableWidget* table) const;
    double tableRowHeight(const QTableWidget* table, std::size_t row) const;
    // The import menu for the two bins' rows; null for the other tables.
    QMenu* tableMenu(const QTableWidget* table) const;
    // A bin row's description text; nothing past the list's end or for an entry of another type.
    std::optional<CellText> tableDescription(const QTableWidget* table, std::size_t row) const;
    // Asked before a click selects a row (or opens its menu): a source clip whose files are gone
    // asks the user, who removes it or keeps it unselected; panel rows and rows the lists lack
    // are refused.
    bool tableShouldSelectRow(QTableWidget* table, std::size_t row);
    // The edit bin's table shown and usable with the edit room, or hidden and off.
    void showEditBin(bool shown);
    // The edit bin's table, where the edit room's Tab order starts.
    QWidget* editBinView() const override;
    // Selected rows that the table's list backs, ascending.
    std::vector<std::size_t> selectedBinRows(const QTableWidget* table) const;
    std::vector<std::size_t> selectedEditBinRows() const override { return selectedBinRows(widgets_.editBin); }
    void clearEditBinSelection() override;
    std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> singleSelectedEditBinClip() const override;
    // The source bin's selected rows as the table has them, bottom up; its selection let go.
    std::vector<std::size_t> selectedSourceRows() const override;
    void clearSourceSelection() override;
    // Clips came into the source bin: it is drawn again, its Clear button enabled when it has rows.
    void showSourceRowsAdded() override;
    // Description column, row heights, menus and click checks of a bin's rows (or of all three).
    void reloadBinTable(QTableWidget* table);
    // What a new selection of `table` does on the import page and in the edit room.
    ImportSelectionEffect importSelectionEffect(const QTableWidget* table) const;
    EditRoomSelectionEffect editRoomSelectionEffect(const QTableWidget* table) const;
    // Asks about a source clip whose file is gone; answers the dialog's tag (0 removes the
    // clip). Tests answer it; empty runs the shared dialog.
    using SourceMissingQuestion = std::function<int(const QString& fileName)>;
    static void setSourceMissingQuestion(SourceMissingQuestion question);

    // ---- drops
    void setUpDrops();
    // What the edit bin and the storyboard view accept in drags, as MIME types, in order of
    // preference: files, edit-bin rows, then the edit-bin item classes.
    static QStringList editBinDragTypes();
    // A drag of rows out of a bin: only the edit bin's rows leave, carrying their row numbers
    // and their clips (which the storyboard view reads); null for another table or no rows.
    QMimeData* writeRowsWithIndexes(QTableWidget* table, const std::vector<int>& rows);
    // Whether `table` takes what is dragged over it from `source` (the widget the drag started
    // in; null for another program): files on the source bin; sound files, folders or movies of
    // the codec on the edit bin; and on the edit bin its own rows, from itself only.
    bool validateDrop(QTableWidget* table, const QMimeData* mime, const QObject* source);
    // The drop at `row` (-1: past the last row): files dropped on the source bin are imported,
    // on the edit bin they become entries (a file it holds already is not added twice); the
    // edit bin's own rows move there. False when the table takes nothing of it.
    bool acceptDrop(QTableWidget* table, const QMimeData* mime, int row, const QObject* source);
    // Dropped paths as the files of `extensions` they hold (folders walked a few levels down);
    // a movie dropped by itself counts only when it is of the codec. Nothing for no paths.
    static std::optional<QStringList> createFlattenedFilePathsForDrop(const QStringList& paths,
                                                                      const QStringList& extensions);

    // ---- row commands
    // Connects the bins' remove and clear buttons, the work list's clear, the import page's
    // lists' Delete key and the items of the bins' row menu.
    void setUpActionButtons();
    void clearAll(QObject* sender);
    // The edit-bin row; the clip being edited is first let go of by the player, the trim bar and
    // the time fields.
    void removeEditBinClip(int row);
    // The row and its cell alone.
    void removeEditBinRow(int row);
    // The selected rows of the page's bin.
    void deleteSource(QObject* sender);
    // The edit room's Delete when the storyboard does not have the keys.
    void removeSelectedEditBinClips();
    void revealSourceInFinder(QObject* sender);
    // The pairing window runs modally; a stereo item it answers replaces the items offered.
    void matchStereoPair(QObject* sender);
    void findSourcePair(QObject* sender);
    void split3DSource(QObject* sender);
    void setSlowRate(QObject*) {}
    // The import page's "play all frames" flag of the one selected source clip.
    void playAllFrames(QObject* sender);

signals:
    // A bin's selection changed: the document decides what follows.
    void selectionChanged(QTableWidget* table);

private:
    void setUpRowMenu();
    void watchBinRowClicks(QWidget* view);
    // Each row cell of a bin shows whether its row is chosen.
    void markChosenRows(QTableWidget* table);
    void moveEditBinRows(const std::vector<std::size_t>& rows, std::size_t dropRow);
    void addDroppedEditBinFiles(const QStringList& paths);
    void removeSourceRow(int row);
    // The edit room's correction panels shown; none before the edit room is handed.
    const std::vector<std::shared_ptr<qb::panels::expandablePanel>>* shownPanels() const;

    BinWidgets widgets_;
    QWidget* window_;
    ProjectPageHost& page_;
    BinsHost& host_;
    ConversionJobs* conversion_ = nullptr;
    DroppedFileImport* import_ = nullptr;
    EditedClipSettings* editRoom_ = nullptr;
    const FullScreenMode* fullScreen_ = nullptr;
    SourceItems _sourceItems;
    RowCells _sourceThumbnails;
    EditBinItems _editBinItems;
    RowCells _editBinCells;
    QStringList _allowableTypes;
    std::uint8_t _lastGuid[16] = {};
    std::int32_t _lastFrame = 0;
    QPointer<QMenu> _importTableMenu;
    // The document's state, under the document's names.
    SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& _currentEditItem;

    QPointer<QFileSystemWatcher> sourceFileWatcher_;
    QPointer<QTimer> sourceFileCheck_;
    QPointer<qb::ZQSClipMatcher> _clipMatcher;
    // The edit bin's titles tell the document of their changes through this.
    class TitleDelegate;
    std::shared_ptr<TitleDelegate> titleDelegate_;
    MissingSourceGate missingSourceGate_;
    QPointer<QObject> binClickFilter_;
    // Rows inserted by the bins' additions are dressed once the row controller is in place.
    bool binReloadQueued_ = false;
};

}  // namespace qb::document
