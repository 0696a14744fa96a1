#pragma once
// The logic of the project window's tables without their widgets: how many rows each table
// shows, what a bin row's description says, how high rows are, which rows may be selected or
// offer a menu, and what a change of selection does to the window. The controller asks these
// and applies the answers to the form's tables, buttons and panels.

#include "app/document/ItemKind.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qb::document {

// The tables the window controller answers for, told apart by identity.
enum class BinTable { SourceBin, EditBin, ConversionList, ClipSettings, ThreeD, Other };

// An edited item of this type lists its correction panels in the settings table.
bool listsCorrectionPanels(std::optional<unsigned> editedType);

// What the tables' row counts depend on.
struct BinTableCounts {
    std::size_t sourceItems = 0;
    std::size_t editBinItems = 0;
    std::size_t conversions = 0;
    std::size_t panels = 0;                 // correction panels shown for the edited item
    std::optional<unsigned> editedType;     // none while no item is edited
};

std::size_t rowCount(BinTable table, const BinTableCounts& counts);

inline constexpr double kBinRowHeight = 90.0;
// A settings-table row past the last panel is a hairline.
inline constexpr double kSpareSettingsRowHeight = 1.0;
// `panelHeight` answers the height of a settings row's panel, nothing when the row has none;
// `threeDHeight` is the 3D panel's, nothing without one.
double rowHeight(BinTable table, std::size_t row, const BinTableCounts& counts,
                 const std::function<std::optional<double>(std::size_t)>& panelHeight,
                 std::optional<double> threeDHeight);

// The bins offer the import menu on their rows; the queue's rows carry their own, the panel
// tables none.
bool offersImportMenu(BinTable table);
// Rows of the panel tables host live controls and are never selected.
bool rowsSelectable(BinTable table);

// ---- Description cells

// One run of a description: characters [start, start + length) in a face of the application
// at a size, white at an opacity; `paragraph` runs carry the default paragraph style.
struct CellTextRun {
    int start = 0;
    int length = 0;
    QString face;
    double points = 0;
    double alpha = 1.0;
    bool paragraph = false;

    bool operator==(const CellTextRun&) const = default;
};

struct CellText {
    QString text;
    std::vector<CellTextRun> runs;
};

// A source-bin row: a small leading line, then the clip's description, the part after its
// first blank line dimmed.
CellText sourceClipCellText(const QString& clipDescription);

// What an edit-bin row describes of its entry.
struct EditBinEntryFacts {
    unsigned type = 0;
    QString fileName;           // full path; the row shows its last component
    std::uint32_t audioSampleRate = 0;
    std::uint32_t frameWidth = 0;
    std::uint32_t frameHeight = 0;
    std::uint32_t playScale = 0;  // frames per second = scale / rate
    std::uint32_t playRate = 0;
};
// Titles show the default title text; audio its name and rate; codec clips name, size and
// frame rate (no rate line when the rate is unknown). Nothing for any other type.
std::optional<CellText> editBinCellText(const EditBinEntryFacts& entry);
inline constexpr const char* kDefaultTitleText = "Title";

// ---- Selecting a row

// The source bin asks before selecting a clip whose files have gone: the user removes it
// (answer 0) or keeps it unselected. Keeping it silences the very next question for it, so one
// click is not asked twice.
class MissingSourceGate {
public:
    enum class Answer { Select, KeepUnselected, Remove };
    // `ask` runs the question and answers the dialog's result; it is not run when the clip is
    // reachable or the question was just answered.
    Answer answer(bool reachable, const std::function<int()>& ask);
    bool displayed() const { return displayed_; }

private:
    bool displayed_ = false;
};

// Whether a click may select `row` of `table`; a row at or past `rows` is refused. The source
// bin's own question is the gate above, asked by the caller on page 0 before this.
bool mayBeSelected(BinTable table, std::size_t row, std::size_t rows);

// Selected rows, in range and ascending; rows the lists lack are dropped.
std::vector<std::size_t> rowsInRange(std::vector<std::size_t> selected, std::size_t rows);

// ---- A change of selection on the import page

inline constexpr const char* kRemoveClipTitle = "REMOVE CLIP";
inline constexpr const char* kStopConversionTitle = "STOP CONVERSION";
inline constexpr std::int32_t kJobConverting = 1;
inline constexpr std::int32_t kJobOffline = 3;

struct ImportSelection {
    BinTable changed = BinTable::Other;
    std::vector<std::size_t> sourceRows;  // selected, in range
    std::vector<std::size_t> jobRows;     // selected, in range
    std::size_t sourceItems = 0;
    std::size_t conversions = 0;
    std::vector<std::int32_t> jobStatuses;  // of the whole queue, by row
};

// Buttons are set only where the effect names a value; `std::nullopt` leaves them as they are.
struct ImportSelectionEffect {
    bool removeFromList = false;
    std::optional<bool> advancedButton;
    bool playControl = false;
    bool clearList = false;
    bool clearWorkList = false;
    bool removeFromWorkList = false;
    bool clipDetails = false;
    std::optional<bool> addToConvert;
    std::optional<bool> fileName;
    std::optional<bool> rotateFlip;
    std::optional<QString> removeFromWorkListTitle;
    bool deselectConversionList = false;
    bool deselectSourceBin = false;
    // The settings panel's job: a new one for this source row, or the queue's job at this row.
    std::optional<std::size_t> newJobFromSourceRow;
    std::optional<std::size_t> jobRow;
    // The single selected job fills the panel and the details window.
    bool singleJob = false;
    bool clearJobDetails = false;
    bool showDestinationFolder = false;
    BinTable firstResponder = BinTable::Other;
};
ImportSelectionEffect importSelectionEffect(const ImportSelection& selection);

// ---- A change of selection in the edit room

struct EditRoomSelection {
    BinTable changed = BinTable::Other;
    std::vector<std::size_t> editRows;  // selected, in range
    std::size_t editBinItems = 0;
    bool itemEdited = false;
};

struct EditRoomSelectionEffect {
    enum class Edit {
        Keep,         // the edited item, trim bar and panels stay as they are
        EditRow,      // let the edited item go, then edit `row`
        StopEditing,  // let the edited item go and empty the player
    };
    bool removeFromList = false;
    bool clearList = false;
    Edit edit = Edit::Keep;
    std::size_t row = 0;
    bool showExportButton = false;
};
EditRoomSelectionEffect editRoomSelectionEffect(const EditRoomSelection& selection);

}  // namespace qb::document
