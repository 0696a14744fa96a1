/*
 * Shows installed against offered component versions in a modal dialog and opens a download page
 * when the user chooses to update. The installed components are read once, in the constructor;
 * each version document handed in later is merged into them and the rows are redrawn. The caller
 * therefore passes the document before it asks whether an update is ready or runs the dialog. The
 * dialog's result code decides whether the download opens, and the weekly-check box writes
 * straight to the codec's preferences.
 */
#include "UpdateWindowController.h"

#include "InstalledComponents.h"
#include "libs/metadata/CodecPreferences.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <pugixml.hpp>

#include "tools/StereoMenuAgent/VersionXml.h"

#include <cstdio>

namespace qb::agent {
namespace {

platform::PreferenceDomain codecDomain() { return platform::PreferenceDomain(std::string(CodecPreferences::kDomain)); }

}  // namespace

UpdateWindowController::UpdateWindowController(Hooks hooks, QWidget* parent) : QDialog(parent), hooks_(std::move(hooks))
{
    setWindowTitle("Component Versions");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("<b>Installed</b>"), 0, 1);
    grid->addWidget(new QLabel("<b>Available</b>"), 0, 2);
    // The headings take grid row 0, so component row r sits in grid row r + 1.
    for (int r = 0; r < 4; ++r) {
        rows_[r] = {new QLabel, new QLabel, new QLabel};
        grid->addWidget(rows_[r].application, r + 1, 0);
        grid->addWidget(rows_[r].installed, r + 1, 1);
        grid->addWidget(rows_[r].available, r + 1, 2);
    }
    grid->setHorizontalSpacing(24);
    autoCheck_ = new QCheckBox("Check for updates every week");
    updateButton_ = new QPushButton("Update");
    updateButton_->setVisible(false);
    updateButton_->setEnabled(false);
    okButton_ = new QPushButton("OK");
    okButton_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(updateButton_);
    buttons->addWidget(okButton_);
    // Installing the layout on the dialog makes it the parent of the labels and buttons created
    // above, so Qt deletes them and the raw pointers must not be deleted here.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(12);
    layout->addWidget(autoCheck_);
    layout->addLayout(buttons);

    connect(updateButton_, &QPushButton::clicked, this, [this] { handleOKUpdate(kUpdate); });
    connect(okButton_, &QPushButton::clicked, this, [this] { handleOKUpdate(kOK); });
    connect(autoCheck_, &QCheckBox::toggled, this, [this](bool on) { checkUpdateChanged(on); });
    loadVersions();
}

UpdateWindowController::~UpdateWindowController() = default;

// Keeps the names in the order found, for display, beside a map for lookup by name. Both are
// cleared and filled together, and the other methods rely on every listed name being in the map.
void UpdateWindowController::loadVersions()
{
    componentNames_.clear();
    components_.clear();
    std::string listing;
    for (const auto& c : findInstalledComponents(componentDataFolders())) {
        componentNames_.push_back(c.name);
        const auto& info = components_.insert_or_assign(c.name, ComponentVersionInfo(c.name, c.version)).first->second;
        listing += "\n" + c.name + " = " + info.description();
    }
    std::fprintf(stderr, "Components: {%s\n}\n", listing.c_str());
}

const ComponentVersionInfo* UpdateWindowController::component(const std::string& name) const
{
    auto it = components_.find(name);
    return it == components_.end() ? nullptr : &it->second;
}

void UpdateWindowController::setVersions(std::unique_ptr<pugi::xml_document> document)
{
    versionDoc_ = std::move(document);
    refreshVersionDisplay();
}

void UpdateWindowController::refreshVersionDisplay()
{
    // All rows are emptied first, so those without a component stay blank.
    for (const Row& row : rows_) {
        row.application->clear();
        row.installed->clear();
        row.available->clear();
    }
    int r = 0;
    for (const auto& name : componentNames_) {
        ComponentVersionInfo& info = components_[name];
        if (versionDoc_) applyOfferedVersion(*versionDoc_, info);
        // Only four rows exist, but a fifth component still takes its offered version above, so
        // updateReady counts it as well.
        if (r < 4) {
            rows_[r].application->setText(QString::fromStdString(name) + " Version");
            rows_[r].installed->setText(QString::fromStdString(info.installedVersion()));
            rows_[r].available->setText(QString::fromStdString(info.availableVersion()));
        }
        ++r;
    }
}

bool UpdateWindowController::updateReady() const
{
    for (const auto& name : componentNames_) {
        const ComponentVersionInfo& info = components_.at(name);
        // An installed version number of 0 means the version is unknown, and that alone must not
        // bring up the window on an automatic check.
        if (info.installedVersionNumber() != 0 && info.outOfDate()) return true;
    }
    return false;
}

void UpdateWindowController::windowDidLoad()
{
    refreshVersionDisplay();
    // Without the blocker, ticking the box here would run checkUpdateChanged and write the
    // preference back.
    const QSignalBlocker quiet(autoCheck_);  // showing the preference is not changing it
    autoCheck_->setChecked(false);
    const auto check = codecDomain().copyValue("CheckForUpdates");
    if (check && check->isBool()) autoCheck_->setChecked(*check->boolean());
    // Unlike updateReady, this makes no exception for an unknown installed version, so the button
    // can appear in a window that the user asked for.
    for (const auto& name : componentNames_)
        if (components_.at(name).outOfDate()) {
            updateButton_->setVisible(true);
            updateButton_->setEnabled(true);
            break;
        }
}

int UpdateWindowController::runModal()
{
    if (!loaded_) {
        loaded_ = true;
        windowDidLoad();
    }
    const int code = exec();
    // Closing the window goes through reject(), which answers kOK. The dialog's usual reject code
    // of 0 would count as an update here and open the download.
    if (code != kOK) openDownload();
    std::error_code ec;
    if (!codecDomain().setValue("LastUpdateCheck", Value(hooks_.now()), ec))
        std::fprintf(stderr, "cannot store the time of the version check: %s\n", ec.message().c_str());
    hide();
    return code;
}

void UpdateWindowController::openDownload()
{
    const pugi::xml_node downloads =
        versionDoc_ ? versionDoc_->select_node("//DownloadFiles").node() : pugi::xml_node();
    // The newest receipt gives the name of the element under DownloadFiles that holds the address.
    // If there is no document, receipt or matching element, nothing is opened.
    const auto element = downloadElementForNewestReceipt(receiptsPath());
    if (!downloads || !element) return;
    const pugi::xml_node address = downloads.child(element->c_str());
    if (!address) return;
    const QUrl url(QString::fromUtf8(address.text().get()).trimmed(), QUrl::StrictMode);
    // The address comes from the network: only web addresses are handed to the browser.
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty()) {
        std::fprintf(stderr, "the download address is not a web address; not opened\n");
        return;
    }
    if (hooks_.openUrl) hooks_.openUrl(url);
}

// Ends the exec() in runModal, which returns the tag as its code.
void UpdateWindowController::handleOKUpdate(int tag) { done(tag); }

// Only stores the choice. The agent's scheduleNextCheck reads it after the window closes, so a
// newly ticked box takes effect then.
void UpdateWindowController::checkUpdateChanged(bool on)
{
    std::error_code ec;
    if (!codecDomain().setValue("CheckForUpdates", Value(on), ec))
        std::fprintf(stderr, "cannot store the weekly check: %s\n", ec.message().c_str());
}

}  // namespace qb::agent
