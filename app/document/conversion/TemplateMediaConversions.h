#pragma once
// What the edit templates ask of the conversion queue: a template's camera movies converted
// beside the conversion list, and whether conversions run now.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qb {
class ZQSConvertItem;
}

namespace qb::document {

class TemplateMediaConversions {
public:
    // Whether the conversion list has jobs converting now.
    virtual bool conversionsRunning() const = 0;
    // Runs a template's media jobs beside the conversion list: each encoded frame, then the end,
    // once (whether every job wrote its movie, else why not). False when none started.
    virtual bool startTemplateMedia(std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs,
                                    std::function<void()> frameEncoded,
                                    std::function<void(bool converted, const QString& why)> ended) = 0;

protected:
    ~TemplateMediaConversions() = default;
};

}  // namespace qb::document
