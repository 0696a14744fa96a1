#pragma once
// What the other pages of the import side ask of the conversion queue: its jobs and the table
// that lists them, whose rows the bins dress and count with their own; the rows the import panel
// follows and writes its settings into, the details window and the file name the user typed.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QString;
class QTableWidget;

namespace qb {
class ZQSConvertItem;
class ZQSWorkQueueThumbnail;
}

namespace qb::document {

class ConversionJobs {
public:
    // The jobs in list order.
    virtual const std::vector<std::shared_ptr<qb::ZQSConvertItem>>& conversionList() const = 0;
    // The list's table.
    virtual QTableWidget* table() const = 0;
    // The row cell at `row`; null for no such row.
    virtual qb::ZQSWorkQueueThumbnail* conversionCell(std::size_t row) const = 0;
    // The list's selected rows, bottom up.
    virtual std::vector<std::size_t> selectedJobRows() const = 0;
    // The job details window, when it has been opened, describes `job`.
    virtual void showJobDetails(const qb::ZQSConvertItem& job) = 0;
    // The user edited the import panel's file name field: the selected import rows or the
    // panel's job take it.
    virtual void fileNameEdited(const QString& text) = 0;
    // The path a job's movie is queued and written under: its destination, or "<name>_<n>.mov"
    // from 1 in the same folder when another queued job or a file there has it. The import
    // panel's name, the line under the list and Add to Convert all take it from here.
    virtual std::string freeDestination(const qb::ZQSConvertItem& job) const = 0;
    // The import panel's job was given another folder: the line under the list names its movie
    // there.
    virtual void destinationFolderChanged() = 0;

protected:
    ~ConversionJobs() = default;
};

}  // namespace qb::document
