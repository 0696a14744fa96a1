// The edited item: what the edit room asks of the document (EditRoomHost), and the edit room's
// commands and notices as the form, the tests and the engine target name them, the edit room doing
// the work; choosing the edited item marks nothing.
#include "app/document/ZQSController.h"

#include "app/document/ZQSControllerEngineTarget.h"
#include "app/document/edit/MonitorOutputs.h"
#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

#include <optional>

using qb::document::ProjectWindow;

using qb::document::EditRoom;

class ZQSController::ChoosingEditedItem {
public:
    explicit ChoosingEditedItem(ZQSController& document) : document_(document) { ++document_.choosingEditedItem_; }
    ~ChoosingEditedItem() { --document_.choosingEditedItem_; }
    ChoosingEditedItem(const ChoosingEditedItem&) = delete;
    ChoosingEditedItem& operator=(const ChoosingEditedItem&) = delete;

private:
    ZQSController& document_;
};

// ---- what the edit room asks of the window

void ZQSController::holdTimelineStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next)
{
    adoptPlayListEvenIfThePlayerRefuses(std::move(next), TimelineTakes::AlreadyHolding);
}
void ZQSController::loadChosenItemSettings() { loadClipSettings(); }
void ZQSController::showTransportAtStart()
{
    auto& ui = *ui_;
    const QString zero = QStringLiteral("00:00:00:00");
    ui._timeline->setInValue(ui._timeline->minimum());
    ui._timeline->setOutValue(ui._timeline->maximum());
    ui._timeline->setValue(ui._timeline->minimum());
    ui._nleCurrentPlayHeadTextBox->setText(zero);
    ui._inPointTC->setText(QString(zero).replace(':', QStringLiteral(" : ")));
    ui._outPointTC->setText(QString(zero).replace(':', QStringLiteral(" : ")));
}

// ---- the edited item: choosing it changes nothing of the project
void ZQSController::extractAssetEditingFulfillment(void* primaryEntry, int playListType)
{
    const ChoosingEditedItem choosing(*this);
    projectWindow_.editRoom().extractAssetEditingFulfillment(primaryEntry, playListType);
}
void ZQSController::releaseAssetEditingPlayListFulfillment()
{
    const ChoosingEditedItem choosing(*this);
    projectWindow_.editRoom().releaseAssetEditingPlayListFulfillment();
}
void ZQSController::handBackEditedItem()
{
    const ChoosingEditedItem choosing(*this);
    projectWindow_.editRoom().handBackEditedItem();
}
void ZQSController::loadClipSettings()
{
    const ChoosingEditedItem choosing(*this);
    projectWindow_.editRoom().loadClipSettings();
}
void ZQSController::releaseEditedBinItem()
{
    const ChoosingEditedItem choosing(*this);
    projectWindow_.editRoom().releaseEditedBinItem();
}
void ZQSController::editBinEntry(std::size_t row)
{
    const ChoosingEditedItem choosing(*this);
    projectWindow_.editRoom().editBinEntry(row);
}
void ZQSController::stopEditingBinEntry()
{
    const ChoosingEditedItem choosing(*this);
    projectWindow_.editRoom().stopEditingBinEntry();
}

// ---- edit commands
void ZQSController::buttonPressed(QObject* sender) { projectWindow_.editRoom().buttonPressed(sender); }

// ---- engine notices
void ZQSController::sourcePropertiesUpdatedFulfillment_SourceTemporalControlAppDelegate()
{
    // An update a choice queued (the engine target says so) shows the new item's points: it
    // refreshes and marks nothing.
    std::optional<ChoosingEditedItem> choosing;
    if (showingChosenPoints_) choosing.emplace(*this);
    projectWindow_.editRoom().sourcePropertiesUpdatedFulfillment();
}
