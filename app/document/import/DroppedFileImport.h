#pragma once
// What the bins ask of the import flow: the files dropped on the source bin imported, and where
// the clips they make from files finish loading.

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb::platform {
class Executor;
}

namespace qb::document {

class DroppedFileImport {
public:
    // What finds the paths of the media files in a drop, run on the import's worker, asking its
    // watch at every entry met, which stops it with false.
    using DropWalk = std::function<std::optional<std::vector<std::string>>(const std::function<bool()>& watch)>;
    // Files dropped on the import page: `dropped` as they came, `walk` their media files, which
    // the import takes to their camera files (none: nothing to import, which the user is told),
    // `folderURL` the one folder dropped (empty otherwise).
    virtual void importDroppedFiles(const QString& folderURL, DropWalk walk, const QList<QUrl>& dropped) = 0;
    // Where clips made from files finish loading.
    virtual qb::platform::Executor& mainThread() = 0;

protected:
    ~DroppedFileImport() = default;
};

}  // namespace qb::document
