#pragma once
// What the other pages of the import side ask of the conversion queue: its jobs and the table
// that lists them, whose rows the bins dress and count with their own.

#include <memory>
#include <vector>

class QTableWidget;

namespace qb {
class ZQSConvertItem;
}

namespace qb::document {

class ConversionJobs {
public:
    // The jobs in list order.
    virtual const std::vector<std::shared_ptr<qb::ZQSConvertItem>>& conversionList() const = 0;
    // The list's table.
    virtual QTableWidget* table() const = 0;

protected:
    ~ConversionJobs() = default;
};

}  // namespace qb::document
