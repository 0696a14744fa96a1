#pragma once
// A byte count as the short text of the disk space messages: "512", "1.50GB"; units are
// powers of 1000 and the figure always has two decimals.

#include <QString>

namespace qb {

// The text for a byte count.
QString diskSpaceString(double bytes);

class DiskSpaceNumber {
public:
    explicit DiskSpaceNumber(double bytes) : rawValue_(bytes) {}
    static DiskSpaceNumber diskSpaceNumberWithNumber(double bytes) { return DiskSpaceNumber(bytes); }

    double rawValue() const { return rawValue_; }
    QString stringValue() const { return diskSpaceString(rawValue_); }

private:
    double rawValue_;
};

}  // namespace qb
