#pragma once
// A guided tutorial over a window. A script (a property list whose root dictionary maps object
// ids, written with "%ld", to command arrays) tells the engine what to show, hide, enable,
// retitle, recolour, flash or load into the controls of a tutorial window; pressing one of its
// buttons runs the array keyed by the button's tag. The tutorial window is a QDialog opened
// window-modal on the host window; when it ends, the sheet callback gets 0 if the script ended
// it (TERMINATE_PARSER) and 1 if the user closed it (Escape).
//
// Controls are the tutorial window's direct children, addressed by an integer property "tag"
// (0 when absent): buttons (QAbstractButton), image views (QLabel) and text fields (QLineEdit).
// Everything runs on the main thread.

#include "app/utilities/ZV_Plist_State_ParserCommandNames.h"
#include "libs/common/Value.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace qb {

class ZV_Plist_State_Parser : public QObject {
    Q_OBJECT
public:
    // Called from the event loop once the sheet has closed, so it may release the engine.
    using SheetDidEnd = std::function<void(int returnCode)>;

    // The flasher starts ticking every 500 ms.
    explicit ZV_Plist_State_Parser(QWidget* window);
    ~ZV_Plist_State_Parser() override;

    // Loads the script (a name without extension gets ".plist"; a relative one is looked up in
    // the application's resources), shows the tutorial window and runs the array of `key`:
    // none runs nothing (YES), an empty key the array of the smallest id. NO for a file that is
    // not a dictionary property list, and for a missing file when no script was loaded before.
    bool loadPlist(const QString& nameOrPath, const std::optional<QString>& key, SheetDidEnd sheetDidEnd);
    // Runs the commands in order and answers the last one's result (NO for an empty or
    // non-array value). A TERMINATE_PARSER ends the array there.
    bool processCommandArray(const Value& commands, std::int64_t objectId);
    bool doSimpleCommand(std::string_view command, std::int64_t objectId);
    bool doCompoundCommand(std::string_view command, const Array& parameters, std::int64_t objectId);
    QWidget* findObjectWithTag(std::int64_t tag) const;
    // What a tutorial button does when pressed; other senders are ignored.
    void buttonPushed(QObject* sender);
    // One tick of the flasher: every flashing button toggles its highlight.
    void flasherFired();
    // Ends the tutorial: the flasher stops, the script is dropped and the sheet closes with 0.
    void terminateParser();

    // The command handlers; tags and ids are integers.
    bool ZV_Plist_State_Processor_TERMINATE_PARSER();
    bool ZV_Plist_State_Processor_RETURN_TO_IDLE_LOOP();
    bool ZV_Plist_State_Processor_SET_ATTRIBUTED_STRING_AS_HTML(const QString& html, const QString& fontName,
                                                                double size, std::int64_t tag);
    bool ZV_Plist_State_Processor_SET_BACKGROUND_COLOR(std::uint64_t color, std::int64_t tag);
    bool ZV_Plist_State_Processor_SET_FOREGROUND_COLOR(const QString& colorName, std::int64_t tag);
    bool ZV_Plist_State_Processor_SET_TITLE(const QString& title, std::int64_t tag);
    bool ZV_Plist_State_Processor_ALLOW_FLASHING(bool allow);
    bool ZV_Plist_State_Processor_SET_TAG(std::int64_t newTag, std::int64_t objectId);
    bool ZV_Plist_State_Processor_FLASH_ID(std::int64_t tag, bool flashOn);
    bool ZV_Plist_State_Processor_LOAD_GRAPHIC_OBJECT_WITH_PATH(const QString& imageName, std::int64_t tag);
    bool ZV_Plist_State_Processor_LOAD_BACKGROUND_WITH_IMAGE(const QString& imageName);
    bool ZV_Plist_State_Processor_PROCESS_COMMANDS_FOR_ID(std::int64_t id);
    bool ZV_Plist_State_Processor_SET_TOOL_TIP(const QString& text, std::int64_t tag);

    // Binds an existing dialog as the tutorial window: its buttons now run the script, and each
    // control's class and frame are recorded under its tag. YES when one was recorded.
    bool getGuiAssetsFromWindow(QDialog* window);
    // Adds [class name, x, y, width, height] under the tag; only "NSButton", "NSImageView",
    // "NSTextField" and "NSWindow" are known.
    bool createNextGuiAssetEntry(Dictionary* entries, std::string_view className, const QRectF& frame,
                                 std::uint32_t tag) const;
    // Builds a new tutorial window from such entries, taken in the numeric order of their keys;
    // malformed entries are skipped. YES when a control was made.
    bool loadGuiAssets(const Dictionary& entries);
    // Routes a button's presses to buttonPushed; NO for anything else.
    bool forceButtonPushedToBeActionForGuiAttribute(QObject* object);
    const Dictionary& guiAssets() const { return guiAssets_; }
    void setGuiAssets(Dictionary assets) { guiAssets_ = std::move(assets); }

    bool flashing() const { return flashing_; }
    QWidget* window() const { return window_; }
    QDialog* tutorialWindow() const { return tutorialWindow_; }
    // The loaded script; empty before loading and after the end.
    const Dictionary& plistDictionary() const;
    const std::map<std::int64_t, bool>& flashingTagIds() const { return flashingTagIds_; }
    const QList<QPointer<QWidget>>& addedObjectToTutorial() const { return addedObjectToTutorial_; }
    bool isFlasherRunning() const;

    static std::int64_t tagOf(const QWidget* widget);
    static void setTag(QWidget* widget, std::int64_t tag);

private slots:
    void onButtonClicked();
    void onSheetFinished(int result);

private:
    // Runs the script's array under `key` unless it is already running (a loop) or the chain
    // is too deep.
    bool runScriptArray(const std::string& key, std::int64_t objectId);
    bool runCommand(const Value& command, std::int64_t objectId);
    void showSheet(SheetDidEnd sheetDidEnd);
    void forgetAddedControls();
    void connectButton(QObject* button);

    QPointer<QWidget> window_;
    QPointer<QDialog> tutorialWindow_;
    // A tutorial window this engine built, deleted with the engine.
    QPointer<QDialog> ownedWindow_;
    // Shared so that an array keeps its script alive while it runs, even past the end.
    std::shared_ptr<const Dictionary> script_;
    std::map<std::int64_t, bool> flashingTagIds_;
    QList<QPointer<QWidget>> addedObjectToTutorial_;
    Dictionary guiAssets_;
    QTimer* flasher_ = nullptr;
    bool flashing_ = false;
    SheetDidEnd sheetDidEnd_;
    bool sheetOpen_ = false;
    bool endedByScript_ = false;
    // Counts ends, so that every running array sees one and stops.
    std::uint64_t terminations_ = 0;
    std::vector<std::string> running_;
};

}  // namespace qb
