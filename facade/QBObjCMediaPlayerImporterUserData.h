#pragma once
// One clip's codec metadata (the codec's active metadata, a run of tagged tuples) between the
// clip corrections, the document and the engine. The wrapper owns its engine object.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QBMediaPlayerImporterUserData;

class QBObjCMediaPlayerImporterUserData {
public:
    // Empty.
    QBObjCMediaPlayerImporterUserData() = default;
    // Takes the user data over and clears the caller's pointer; null leaves the wrapper empty.
    explicit QBObjCMediaPlayerImporterUserData(QBMediaPlayerImporterUserData** userData);
    ~QBObjCMediaPlayerImporterUserData();
    QBObjCMediaPlayerImporterUserData(const QBObjCMediaPlayerImporterUserData&) = delete;
    QBObjCMediaPlayerImporterUserData& operator=(const QBObjCMediaPlayerImporterUserData&) = delete;

    // Codec user data holding a copy of the bytes (none for an empty run); null for null or
    // when the copy cannot be made.
    static std::unique_ptr<QBObjCMediaPlayerImporterUserData> CreateWithQuorbeamActiveMetadata(
        const std::vector<std::uint8_t>* metadata);

    // Lends the user data: 1 when empty, 2 for a null out-pointer.
    int getCPPObject(QBMediaPlayerImporterUserData** userData) const;
    // A copy of the bytes; nothing when empty or when no bytes are held.
    std::optional<std::vector<std::uint8_t>> data() const;

private:
    QBMediaPlayerImporterUserData* importerUserData_ = nullptr;
};
