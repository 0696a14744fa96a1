#pragma once
// What the conversion queue asks of the import panel: the job in hand, which Add to Convert
// queues, with the destination folder, the slider's play head and marks it takes, and the panel
// showing the next job the queue gives it.

#include <QString>

#include <cstdint>
#include <memory>

namespace qb {
class ZQSConvertItem;
}

namespace qb::document {

class ImportPanelJob {
public:
    // The job in hand (null: none), which Add to Convert queues and the file name field names.
    virtual const std::shared_ptr<qb::ZQSConvertItem>& currentSourceItem() const = 0;
    // Takes `job` in hand (null: lets go of its job); the panel's controls stay as they are.
    virtual void setCurrentSourceItem(std::shared_ptr<qb::ZQSConvertItem> job) = 0;
    // The folder new jobs convert into, as the panel chose it.
    virtual const QString& convertDestinationFolder() const = 0;
    // The advanced settings kept for the next group of jobs; a group queued spends them (false).
    virtual void setApplyToNextGroup(bool on) = 0;
    // The slider's play head and its in and out marks, which a job queued from the panel takes.
    virtual int playHead() const = 0;
    virtual std::int32_t inMark() const = 0;
    virtual std::int32_t outMark() const = 0;
    // The play head put at a frame, as if the user had moved it there.
    virtual void showFrame(int frame) = 0;
    // The file name field shows `name`, as for the job taken next; no edit is passed on.
    virtual void showFileName(const QString& name) = 0;
    // The user holds the scrub slider, which serves the import panel and the edit room.
    virtual bool scrubSliderHeld() const = 0;

protected:
    ~ImportPanelJob() = default;
};

}  // namespace qb::document
