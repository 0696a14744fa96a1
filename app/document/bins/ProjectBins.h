#pragma once
// The project's two bins: the source bin of the import page (imported clips) and the edit bin of
// the edit room (converted clips, sounds and titles). Their entries coming in (from imports,
// drops, the conversion queue, a movie opened from outside, the title button), their tables (what
// a row shows, which rows may be selected, the row menus), drag and drop, the row commands
// (delete, clear, reveal, pairing and splitting stereo clips), the watch over the source files,
// and the return to the clip and frame the codec showed last.
//
// The bins' items and their row cells are the document's, in parallel vectors of the same order:
// every addition and removal of the bins goes through here, so the two stay parallel. What a new
// selection does to the window is decided by the document, which asks the bins for the effect.
// Form widgets: the bins `_sourceClipTable` and `_qbMovClipTable` with their buttons
// `_removeFromList` and `_clearList`; the queue's `_clearWorkList` (its clear is the bins'
// command) and `_conversionTable` (its rows, its Delete key); the edit room's time fields
// `_currentFrameTime`, `_inPointTC`, `_outPointTC`, play button `_nlePlayPauseButton`, slider
// `_timeline` and player view `_mediaPlayerView`, reset when the clip being edited is removed.

#include "app/document/BinTableModel.h"
#include "app/document/SharedAcrossThreads.h"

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

class QBObjCMediaPlayer;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerVisualizer;
class QFileSystemWatcher;
class QFont;
class QMenu;
class QMimeData;
class QTableWidget;
class QTimer;
class QWidget;
class SourceTemporalControl;

namespace Ui {
class ZQSProjectDocument;
}
namespace qb {
class ZQSClipMatcher;
class ZQSConvertItem;
class ZQSImportItem;
class ZQSSourceThumbnail;
}  // namespace qb
namespace qb::panels {
class expandablePanel;
}
namespace qb::platform {
class Executor;
}

namespace qb::document {

class ProjectPageHost;

class ProjectBins : public QObject {
    Q_OBJECT
public:
    // The document's state the bins work on.
    struct Shared {
        std::vector<std::shared_ptr<qb::ZQSImportItem>>& sourceItems;
        // Row cells, parallel to `sourceItems`.
        std::vector<std::unique_ptr<qb::ZQSSourceThumbnail>>& sourceCells;
        std::vector<std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>>& editBin;
        // Row cells, parallel to `editBin`.
        std::vector<std::unique_ptr<qb::ZQSSourceThumbnail>>& editBinCells;
        // The conversion list, whose rows the tables count and the work list's clear empties.
        const std::vector<std::shared_ptr<qb::ZQSConvertItem>>& jobs;
        SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& editedItem;
        // The edit bin's row of the item being edited (-1: none).
        int& selectedEditRow;
        const bool& isFullScreen;
        // The file types the import page takes, which the source bin takes in drops.
        const QStringList& allowableTypes;
        // The clip identifier and unique frame number the codec showed last (all zero: none).
        std::uint8_t (&lastGuid)[16];
        std::int32_t& lastFrame;
        // The template browser opens by itself when the edit room is shown.
        bool& showTemplateBrowser;
        // The correction panels shown and the settings table of the edited item, whose rows the
        // tables also count.
        std::vector<std::shared_ptr<qb::panels::expandablePanel>>* const& panels;
        QTableWidget* const& clipSettings;
        // The edit room's player, its picture and the trim bar, moved to the codec's last frame
        // and emptied when the clip being edited goes.
        const std::shared_ptr<QBObjCMediaPlayer>& player;
        const std::shared_ptr<QBObjCMediaPlayerVisualizer>& playerPicture;
        const QPointer<SourceTemporalControl>& trimBar;
        // The edit room's time fields' fonts.
        const std::unique_ptr<QFont>& frameTimeFont;
        const std::unique_ptr<QFont>& inOutFont;
        // The bins' rows' context menu, made by the document.
        const QPointer<QMenu>& rowMenu;
    };
    // What the bins ask of other parts of the window.
    struct Links {
        // A bin's selection changed: the document decides what follows.
        std::function<void(QTableWidget* table)> selectionDidChange;
        // The Delete key in the import page's lists: Edit > Delete.
        std::function<void()> deleteSelection;
        // The conversion list's row, unless it is running (false then).
        std::function<bool(std::size_t row)> removeConversionRow;
        // Dropped files into the import: flattened to their camera files, then made import items.
        std::function<std::optional<QList<QUrl>>(const QList<QUrl>& urls)> flattenedURLs;
        std::function<void(const QString& folderURL, const std::optional<QList<QUrl>>& urls, bool limitToJPG,
                           const QList<QUrl>& chosen)>
            importFiles;
        // Where codec clips made from files finish loading.
        std::function<qb::platform::Executor&()> clipMainThread;
        // Reads the codec's record of the clip and frame it showed last.
        std::function<void()> readCodecLastShown;
        std::function<void()> openEditRoom;
        // The settings table and panels follow the clip being edited (none).
        std::function<void()> loadClipSettings;
        // The project or template package a path names; empty for anything else.
        std::function<QString(const QString& path)> projectPackageForPath;
    };

    ProjectBins(Ui::ZQSProjectDocument& ui, QWidget& window, ProjectPageHost& host, Shared shared, Links links);
    // The titles still alive are let go of; the watch, the click checks and the drags end.
    ~ProjectBins() override;

    // ---- entries
    // The source bin's files, watched so that a clip whose card is taken out is marked at once.
    void setUpSourceFileWatch();
    // Source rows read with the project before the window was made get the row menu.
    void giveSourceRowsTheirMenu();
    // Appends an imported clip and its row cell to the source bin.
    void addSourceClip(std::shared_ptr<qb::ZQSImportItem> item);
    // Appends an edit-bin entry (codec clip, plain video, audio or title) and its row cell; other
    // kinds are not added.
    void addClip(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip);
    // A movie or sound chosen in the edit room, into the edit bin unless it is there already.
    void addEditBinFile(const QString& path);
    // A codec movie opened from outside: added to the edit bin unless it is there already, and
    // the codec's last clip and frame recorded. A movie that is not the codec's, or cannot be
    // read, adds nothing and is an alert naming the file.
    void importQuorbeamMov(const QString& path);
    // Shows the edit-bin clip the codec showed last, at its frame; false when there is none or
    // its length is unknown.
    bool autoLoadLastClip();
    // autoLoadLastClip without the template browser opening by itself meanwhile.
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
    void becomeDelegateOf(const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& item);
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
    // Selected rows that the table's list backs, ascending.
    std::vector<std::size_t> selectedBinRows(const QTableWidget* table) const;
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

private:
    void setUpRowMenu();
    void watchBinRowClicks(QWidget* view);
    void moveEditBinRows(const std::vector<std::size_t>& rows, std::size_t dropRow);
    void addDroppedEditBinFiles(const QStringList& paths);
    void removeSourceRow(int row);

    Ui::ZQSProjectDocument* ui_;
    QWidget* window_;
    ProjectPageHost& host_;
    Links links_;
    // The document's state, under the document's names.
    std::vector<std::shared_ptr<qb::ZQSImportItem>>& _sourceItems;
    std::vector<std::unique_ptr<qb::ZQSSourceThumbnail>>& _sourceThumbnails;
    std::vector<std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>>& _qbMovItems;
    std::vector<std::unique_ptr<qb::ZQSSourceThumbnail>>& _qbMovThumbnails;
    const std::vector<std::shared_ptr<qb::ZQSConvertItem>>& _conversionList;
    SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& _currentEditItem;
    int& _selectedEditRow;
    const bool& _isFullScreen;
    const QStringList& _allowableTypes;
    std::uint8_t (&_lastGuid)[16];
    std::int32_t& _lastFrame;
    bool& _showTemplateBrowser;
    std::vector<std::shared_ptr<qb::panels::expandablePanel>>* const& _panels;
    QTableWidget* const& _clipSettings;
    const std::shared_ptr<QBObjCMediaPlayer>& _mediaPlayer;
    const std::shared_ptr<QBObjCMediaPlayerVisualizer>& _visualizer;
    const QPointer<SourceTemporalControl>& _nleSourceTemporalControlOut;
    const std::unique_ptr<QFont>& _frameTimeFont;
    const std::unique_ptr<QFont>& _inOutFont;
    const QPointer<QMenu>& _importTableMenu;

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
