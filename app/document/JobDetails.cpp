/*
 * Flattens a conversion job, and its source clip when it has one, into one details value, in which
 * a missing timecode or clip path becomes an empty string.
 */
#include "app/document/JobDetails.h"

#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"

namespace qb::document {

qb::ConvertItemDetails jobDetails(const qb::ZQSConvertItem& job)
{
    qb::ConvertItemDetails d;
    d.inTC = QString::fromStdString(job.inTC().value_or(std::string()));
    d.outTC = QString::fromStdString(job.outTC().value_or(std::string()));
    // A job without a source clip leaves the source fields as a new ConvertItemDetails has them;
    // the job's own fields below are filled either way.
    if (const qb::ZQSImportItem* clip = job.sourceItem()) {
        d.sourceRightPath = QString::fromStdString(clip->rightPathAtIndex(0).value_or(std::string()));
        d.sourceIs3D = clip->is3D();
        if (d.sourceIs3D) d.sourceLeftPath = QString::fromStdString(clip->leftPathAtIndex(0).value_or(std::string()));
        d.sourceFrameRate = clip->frameRate();
        d.sourceWidth = clip->width();
        d.sourceHeight = clip->height();
    }
    d.destinationPath = QString::fromStdString(job.destinationPath());
    d.width = job.width();
    d.height = job.height();
    d.frameRate = job.frameRate();
    d.flipThumbnail = job.flipThumbnail();
    d.encodeQuality = job.encodeQuality();
    return d;
}

}  // namespace qb::document
