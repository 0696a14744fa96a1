// The tutorial window: binding a dialog the host laid out, or building one from control
// descriptions, and routing its buttons to the engine.

#include "ZV_Plist_State_Parser.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <charconv>
#include <cmath>

namespace qb {
namespace {

// Names that createNextGuiAssetEntry will write. When entries are loaded, NSWindow supplies the
// dialog's frame and the other three become child widgets.
constexpr const char* kAssetClasses[] = {"NSButton", "NSImageView", "NSTextField", "NSWindow"};
// Frames beyond these are not a window's or a control's.
constexpr double kLargestPosition = 1 << 20;
// Together with the position limit this keeps the coordinates well inside the range of int before
// assetEntry rounds them.
constexpr double kLargestSize = 16384;

bool isControl(const QObject* object)
{
    return qobject_cast<const QAbstractButton*>(object) || qobject_cast<const QLabel*>(object) ||
           qobject_cast<const QLineEdit*>(object);
}

// Keeps the low 32 bits, so tag -1 becomes "4294967295". That is the unsigned form
// createNextGuiAssetEntry writes and assetEntry reads. Tags that differ by a multiple of 2^32
// share a key.
std::string tagKey(std::int64_t tag)
{
    return std::to_string(static_cast<std::uint32_t>(tag));
}

struct AssetEntry {
    std::uint32_t key;
    std::string className;
    QRect frame;
};

// A usable entry: a key written as an unsigned 32-bit number, a class name and four sane numbers.
std::optional<AssetEntry> assetEntry(const std::string& key, const Value& value)
{
    AssetEntry entry{};
    // from_chars accepts no blank and no sign for an unsigned number and reports overflow, and the
    // end check refuses trailing text: "12" passes, while "-1", "12a" and "4294967296" do not.
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), entry.key);
    if (ec != std::errc() || end != key.data() + key.size() || key.empty()) return std::nullopt;
    const Array* fields = value.array();
    if (!fields || fields->size() < 5 || !(*fields)[0].isText()) return std::nullopt;
    entry.className = *(*fields)[0].text();
    double n[4];
    // Elements 1 to 4 are x, y, width and height; anything after the fifth element is ignored.
    for (int i = 0; i < 4; ++i) {
        const auto v = (*fields)[i + 1].isNumber() ? (*fields)[i + 1].toDouble() : std::nullopt;
        if (!v || !std::isfinite(*v)) return std::nullopt;
        n[i] = *v;
    }
    if (std::fabs(n[0]) > kLargestPosition || std::fabs(n[1]) > kLargestPosition || n[2] < 0 || n[3] < 0 ||
        n[2] > kLargestSize || n[3] > kLargestSize)
        return std::nullopt;
    entry.frame = QRectF(n[0], n[1], n[2], n[3]).toRect();
    return entry;
}

}  // namespace

// The caller must already know that the object is a QAbstractButton, as the cast is unchecked. The
// unique connection means that a button bound twice still reports each click once.
void ZV_Plist_State_Parser::connectButton(QObject* button)
{
    connect(static_cast<QAbstractButton*>(button), &QAbstractButton::clicked, this,
            &ZV_Plist_State_Parser::onButtonClicked, Qt::UniqueConnection);
}

bool ZV_Plist_State_Parser::forceButtonPushedToBeActionForGuiAttribute(QObject* object)
{
    if (!qobject_cast<QAbstractButton*>(object)) return false;
    connectButton(object);
    return true;
}

// Looks at direct children only, so controls nested in a group or frame are not recorded. The
// window becomes the tutorial window even when the answer is false because it holds no control.
bool ZV_Plist_State_Parser::getGuiAssetsFromWindow(QDialog* window)
{
    if (!window) return false;
    tutorialWindow_ = window;
    guiAssets_.clear();
    for (QObject* child : window->children()) {
        if (!child->isWidgetType() || !isControl(child)) continue;
        auto* control = static_cast<QWidget*>(child);
        if (qobject_cast<QAbstractButton*>(control)) connectButton(control);
        const QRect f = control->geometry();
        // Controls with the same tag share a key, so the last child visited wins.
        guiAssets_[tagKey(tagOf(control))] =
            Array{Array{control->metaObject()->className()},
                  Array{double(float(f.x())), double(float(f.y())), double(float(f.width())), double(float(f.height()))}};
    }
    return !guiAssets_.empty();
}

bool ZV_Plist_State_Parser::createNextGuiAssetEntry(Dictionary* entries, std::string_view className,
                                                    const QRectF& frame, std::uint32_t tag) const
{
    // Only the class name and finiteness are checked here; the limits on position and size apply
    // when assetEntry reads the entry back. An entry already stored under the tag is replaced.
    if (!entries || std::find(std::begin(kAssetClasses), std::end(kAssetClasses), className) == std::end(kAssetClasses))
        return false;
    for (const double v : {frame.x(), frame.y(), frame.width(), frame.height()})
        if (!std::isfinite(v)) return false;
    (*entries)[std::to_string(tag)] = Array{std::string(className), frame.x(), frame.y(), frame.width(), frame.height()};
    return true;
}

bool ZV_Plist_State_Parser::loadGuiAssets(const Dictionary& entries)
{
    // The previous tutorial goes first, so a call with no entries returns false and leaves no
    // tutorial window.
    forgetAddedControls();
    tutorialWindow_ = nullptr;
    // Deletion waits for the event loop, so a load started by a click in the old dialog does not
    // destroy the button whose signal is still being delivered.
    if (ownedWindow_) ownedWindow_->deleteLater();
    ownedWindow_ = nullptr;

    std::vector<AssetEntry> usable;
    // An unusable entry is skipped and does not stop the others from loading.
    for (const auto& [key, value] : entries)
        if (auto entry = assetEntry(key, value)) usable.push_back(std::move(*entry));
    // Creation order decides which of two overlapping controls lies on top. Sorting by number puts
    // 9 before 10, which text order would reverse.
    std::sort(usable.begin(), usable.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    if (entries.empty()) return false;

    auto* dialog = new QDialog(window_, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ownedWindow_ = dialog;
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::black);
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
    // The lowest-numbered NSWindow supplies the frame; further ones create nothing.
    const auto window = std::find_if(usable.begin(), usable.end(), [](const auto& e) { return e.className == "NSWindow"; });
    if (window != usable.end()) {
        dialog->setGeometry(window->frame);
        tutorialWindow_ = dialog;
    } else {
        dialog->setGeometry(100, 100, 640, 480);
        // The dialog has no children yet, so this call makes it the tutorial window and empties
        // guiAssets_; its false result carries no news here.
        getGuiAssetsFromWindow(dialog);
    }

    for (const AssetEntry& entry : usable) {
        QWidget* control = nullptr;
        if (entry.className == "NSButton") {
            auto* button = new QPushButton(dialog);
            button->setEnabled(true);
            setTag(button, entry.key);
            connectButton(button);
            control = button;
        } else if (entry.className == "NSImageView") {
            auto* imageView = new QLabel(dialog);
            imageView->setAlignment(Qt::AlignCenter);
            control = imageView;
        } else if (entry.className == "NSTextField") {
            control = new QLineEdit(dialog);
        }
        if (!control) continue;
        control->setGeometry(entry.frame);
        control->show();
        addedObjectToTutorial_.append(control);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // False means that no control was built, though the dialog is on screen all the same.
    return !addedObjectToTutorial_.empty();
}

}  // namespace qb
