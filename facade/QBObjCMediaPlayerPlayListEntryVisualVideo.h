#pragma once
// The wrapper of a video entry, with its clip's codec metadata.

#include "facade/QBObjCMediaPlayerImporterUserData.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

class QBObjCMediaPlayerPlayListEntryVisualVideo : public QBObjCMediaPlayerPlayListEntryVisual {
public:
    using Wrapper = std::unique_ptr<QBObjCMediaPlayerPlayListEntryVisualVideo>;
    using QBObjCMediaPlayerPlayListEntryVisual::QBObjCMediaPlayerPlayListEntryVisual;

    // Null for an empty path or a file whose video cannot be read or decoded.
    static Wrapper CreateWithFileName(const std::string& path);
    // A new file in the place and with the settings of `archetype` (a video entry).
    static Wrapper CreateWithFileName(const std::string& path, QBObjCMediaPlayerPlayListEntryVisualVideo* archetype);
    // Null unless the tree holds a video entry.
    static Wrapper CreateWithSerializationObject(const QBObjCMediaPlayerSerializationObject* tree);

    // 1 empty; 0 and nothing changes for null; 5 not a video or user data that lends nothing.
    int setImporterUserData(QBObjCMediaPlayerImporterUserData* userData);
    // A copy of the clip's codec metadata into `*userData`. 1 empty; 2 a null out-pointer; 0 and
    // nothing changes when it already holds user data; 5 not a video or metadata of another
    // codec; 4 when the entry holds none.
    int getImporterUserData(std::unique_ptr<QBObjCMediaPlayerImporterUserData>* userData);
    int setImporterUserDataIsTrivial();
    // True when empty.
    bool fileExistsOnDisk();

private:
    QBMediaPlayerPlayListEntryVisualVideo* video() const;
};
