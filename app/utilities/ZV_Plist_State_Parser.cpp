// The tutorial engine's life: loading a script, running its arrays, button presses, the
// flasher and the end.

#include "ZV_Plist_State_Parser.h"

#include "app/utilities/MainBundle.h"
#include "libs/common/FileUtil.h"
#include "libs/common/ValuePlist.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtDebug>

#include <algorithm>
#include <climits>
#include <filesystem>

namespace qb {
namespace {

// Scripts are a few kilobytes; a bigger file is not one.
constexpr std::uint64_t kMaxScriptSize = 16u << 20;
// Arrays calling arrays deeper than this are refused rather than risk the stack.
constexpr std::size_t kMaxRunDepth = 64;

// Static storage keeps the returned reference valid after the call, which plistDictionary() relies
// on when no script is loaded.
const Dictionary& emptyDictionary()
{
    static const Dictionary empty;
    return empty;
}

// The integer a key stands for, read as the script's author's tools read it: leading blanks,
// a sign, the digits up to the first other character, saturating; 0 without digits.
std::int64_t integerValueOf(std::string_view text)
{
    // For example, " -12a" skips the blank, notes the sign, gathers 1 and then 12, stops at the
    // letter and gives -12.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // The test comes before the multiplication because signed overflow is undefined. With
        // 922337203685477580 gathered, a 7 still fits and gives LLONG_MAX, while an 8 saturates.
        if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

ZV_Plist_State_Parser::ZV_Plist_State_Parser(QWidget* window) : window_(window), flasher_(new QTimer(this))
{
    flasher_->setInterval(500);
    connect(flasher_, &QTimer::timeout, this, &ZV_Plist_State_Parser::flasherFired);
    flasher_->start();
}

ZV_Plist_State_Parser::~ZV_Plist_State_Parser()
{
    // Ownership differs here: listed controls are only forgotten, while a dialog this engine built
    // is deleted. The host may have become that dialog's parent and destroyed it first; the
    // QPointer is then null and the delete does nothing.
    forgetAddedControls();
    delete ownedWindow_.data();
}

const Dictionary& ZV_Plist_State_Parser::plistDictionary() const
{
    // The reference lasts only as long as the script, so don't hold it across loadPlist() or
    // terminateParser().
    return script_ ? *script_ : emptyDictionary();
}

bool ZV_Plist_State_Parser::isFlasherRunning() const
{
    return flasher_ && flasher_->isActive();
}

std::int64_t ZV_Plist_State_Parser::tagOf(const QWidget* widget)
{
    bool ok = false;
    // A missing property, or one that doesn't convert to an integer, leaves ok false and counts as
    // tag 0.
    const qint64 tag = widget ? widget->property("tag").toLongLong(&ok) : 0;
    return ok ? tag : 0;
}

void ZV_Plist_State_Parser::setTag(QWidget* widget, std::int64_t tag)
{
    if (widget) widget->setProperty("tag", QVariant::fromValue<qint64>(tag));
}

bool ZV_Plist_State_Parser::loadPlist(const QString& nameOrPath, const std::optional<QString>& key,
                                      SheetDidEnd sheetDidEnd)
{
    QString path = nameOrPath;
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1String(".plist");
    if (QFileInfo(path).isRelative()) path = QStringLiteral("%1/%2").arg(mainBundleResourcePath(), path);

    const std::filesystem::path file = path.toStdString();
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        // The old script goes before the new file is read, so a file that exists but can't be used
        // leaves the engine with none. A missing file, by contrast, keeps the loaded script and
        // runs it again.
        script_.reset();
        if (!std::filesystem::is_regular_file(file, ec)) return false;
        const auto bytes = readWholeFile(file, ec, kMaxScriptSize);
        if (!bytes) return false;
        auto root = valueFromPlist(std::span<const std::uint8_t>(*bytes));
        if (!root || !root->isDictionary()) return false;
        script_ = std::make_shared<const Dictionary>(std::move(*root->dictionary()));
    } else if (!script_) {
        // Nothing to run, and a sheet nothing would ever close.
        return false;
    }

    // The sheet must open before the first array runs: if that array terminates the tutorial,
    // terminateParser() finds sheetOpen_ set, closes the sheet and the callback gets 0.
    showSheet(std::move(sheetDidEnd));
    if (!key) return true;

    const auto script = script_;
    std::string start = key->toStdString();
    if (start.empty()) {
        if (script->empty()) return false;
        // Keys are compared as numbers, not as text: of "10" and "9" this picks "9", where text
        // order would pick "10".
        auto smallest = std::min_element(script->begin(), script->end(), [](const auto& a, const auto& b) {
            return integerValueOf(a.first) < integerValueOf(b.first);
        });
        start = std::to_string(integerValueOf(smallest->first));
    }
    return runScriptArray(start, integerValueOf(start));
}

void ZV_Plist_State_Parser::showSheet(SheetDidEnd sheetDidEnd)
{
    if (!tutorialWindow_) {
        qWarning("SERIOUS ERROR WE DON'T HAVE A WINDOW IN WHICH TO SHOW WIDGETS");
        return;
    }
    QDialog* sheet = tutorialWindow_;
    // Window-modal needs the host as parent.
    if (window_ && sheet != window_ && !sheet->parentWidget()) sheet->setParent(window_, sheet->windowFlags());
    // Qt applies a new modality only when a window is next shown, so a visible sheet is hidden
    // first.
    if (sheet->isVisible()) sheet->hide();
    sheet->setWindowModality(Qt::WindowModal);
    // The same dialog may be shown again by a later load; the unique connection keeps one closing
    // from calling the slot twice.
    connect(sheet, &QDialog::finished, this, &ZV_Plist_State_Parser::onSheetFinished, Qt::UniqueConnection);
    sheetDidEnd_ = std::move(sheetDidEnd);
    sheetOpen_ = true;
    endedByScript_ = false;
    sheet->open();
}

void ZV_Plist_State_Parser::onSheetFinished(int)
{
    if (!sheetOpen_) return;
    sheetOpen_ = false;
    // The dialog's own result can't tell the two endings apart, since Escape rejects with 0 and
    // terminateParser() also passes 0. The flag decides instead.
    const int code = endedByScript_ ? 0 : 1;
    // Later, from the event loop: the callback may release this engine, which may be in the
    // middle of a command array now. An engine released before then took its owner with it, so
    // nobody is told.
    if (SheetDidEnd callback = std::move(sheetDidEnd_))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [engine = QPointer<ZV_Plist_State_Parser>(this), callback, code] {
                if (engine) callback(code);
            },
            Qt::QueuedConnection);
}

bool ZV_Plist_State_Parser::runScriptArray(const std::string& key, std::int64_t objectId)
{
    // This local share keeps the entry's commands alive while they run, even when one of them
    // makes terminateParser() drop script_.
    const auto script = script_;
    if (!script) return false;
    const auto entry = script->find(key);
    if (entry == script->end()) return false;
    // running_ holds the keys of the arrays now in progress, outermost first. If "1" runs "2" and
    // "2" asks for "1" again, that inner request returns false and "2" carries on with its next
    // command.
    if (running_.size() >= kMaxRunDepth || std::find(running_.begin(), running_.end(), key) != running_.end())
        return false;
    running_.push_back(key);
    const bool result = processCommandArray(entry->second, objectId);
    running_.pop_back();
    return result;
}

bool ZV_Plist_State_Parser::processCommandArray(const Value& commands, std::int64_t objectId)
{
    const Array* array = commands.array();
    if (!array) return false;
    // A count is compared rather than a flag, so nothing needs resetting. If "1" runs "2" and "2"
    // terminates, the count goes from 0 to 1 and both loops stop.
    const std::uint64_t terminationsBefore = terminations_;
    bool result = false;
    for (const Value& command : *array) {
        // A failed command doesn't stop the array; its result is simply replaced by the next
        // one's.
        result = runCommand(command, objectId);
        if (terminations_ != terminationsBefore) break;  // the script is gone
    }
    return result;
}

bool ZV_Plist_State_Parser::runCommand(const Value& command, std::int64_t objectId)
{
    if (const Array* compound = command.array()) {
        // A compound command is an array with its name first and its parameters after it; a bare
        // text is a simple command.
        if (compound->empty() || !compound->front().isText()) return false;
        const Array parameters(compound->begin() + 1, compound->end());
        return doCompoundCommand(*compound->front().text(), parameters, objectId);
    }
    if (const std::string* name = command.text()) return doSimpleCommand(*name, objectId);
    return false;
}

QWidget* ZV_Plist_State_Parser::findObjectWithTag(std::int64_t tag) const
{
    if (!tutorialWindow_) return nullptr;
    // The first match in child order wins, so tags should be unique. Tag 0 matches any untagged
    // child widget.
    for (QObject* child : tutorialWindow_->children())
        if (child->isWidgetType() && tagOf(static_cast<QWidget*>(child)) == tag) return static_cast<QWidget*>(child);
    return nullptr;
}

void ZV_Plist_State_Parser::onButtonClicked()
{
    buttonPushed(sender());
}

void ZV_Plist_State_Parser::buttonPushed(QObject* sender)
{
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) return;
    // A checkable button is unchecked again, so it acts as a plain push button.
    if (button->isCheckable()) button->setChecked(false);
    const std::int64_t tag = tagOf(button);
    runScriptArray(std::to_string(tag), tag);
}

void ZV_Plist_State_Parser::flasherFired()
{
    if (!flashing_ || flashingTagIds_.empty()) return;
    for (const auto& [tag, on] : flashingTagIds_) {
        if (!on) continue;
        // The button is looked up afresh on each tick, so a tag whose button has gone is skipped.
        if (auto* button = qobject_cast<QAbstractButton*>(findObjectWithTag(tag))) button->setDown(!button->isDown());
    }
}

void ZV_Plist_State_Parser::forgetAddedControls()
{
    // This clears only the list of pointers; the widgets themselves stay with their parents.
    addedObjectToTutorial_.clear();
}

void ZV_Plist_State_Parser::terminateParser()
{
    delete flasher_;
    flasher_ = nullptr;
    if (tutorialWindow_ != window_) forgetAddedControls();
    guiAssets_.clear();
    script_.reset();
    // The count and endedByScript_ must both change before done(), which emits finished at once
    // and so runs onSheetFinished() inside this call.
    ++terminations_;
    if (tutorialWindow_ && sheetOpen_) {
        endedByScript_ = true;
        tutorialWindow_->done(0);
    }
}

bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_TERMINATE_PARSER()
{
    terminateParser();
    return true;
}

bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_RETURN_TO_IDLE_LOOP()
{
    // Nothing is stopped here: commands that follow in the same array still run.
    return true;
}

bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_PROCESS_COMMANDS_FOR_ID(std::int64_t id)
{
    return runScriptArray(std::to_string(id), id);
}

}  // namespace qb
