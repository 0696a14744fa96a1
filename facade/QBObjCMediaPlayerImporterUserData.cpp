/*
 * Owns one engine user-data object and copies codec metadata into and out of it. The constructor
 * and CreateWithQuorbeamActiveMetadata fill the wrapper, getCPPObject lends the object and data()
 * copies its bytes out. The destructor deletes the object, so a lent pointer is good only while
 * the wrapper lives.
 */
#include "facade/QBObjCMediaPlayerImporterUserData.h"

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <new>

using namespace QBMediaPlayerStatus;

QBObjCMediaPlayerImporterUserData::QBObjCMediaPlayerImporterUserData(QBMediaPlayerImporterUserData** userData)
{
    if (!userData) return;
    importerUserData_ = *userData;
    *userData = nullptr;
}

QBObjCMediaPlayerImporterUserData::~QBObjCMediaPlayerImporterUserData() { delete importerUserData_; }

std::unique_ptr<QBObjCMediaPlayerImporterUserData> QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(
    const std::vector<std::uint8_t>* metadata)
{
    if (!metadata) return nullptr;
    QBMediaPlayerImporterUserData* made = QBMediaPlayerImporterUserDataQBHD::Create(metadata->data(), metadata->size());
    if (!made) return nullptr;
    // The constructor sets `made` to null, so the delete below then does nothing. If the nothrow
    // new gives null, the constructor does not run and `made` is still set.
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> w(new (std::nothrow) QBObjCMediaPlayerImporterUserData(&made));
    delete made;  // still ours when the wrapper could not be made
    return w;
}

int QBObjCMediaPlayerImporterUserData::getCPPObject(QBMediaPlayerImporterUserData** userData) const
{
    // Emptiness is tested first, so an empty wrapper given a null out-pointer answers NotValid.
    if (!importerUserData_) return int(NotValid);
    if (!userData) return int(BadArgument);
    *userData = importerUserData_;
    return int(Success);
}

std::optional<std::vector<std::uint8_t>> QBObjCMediaPlayerImporterUserData::data() const
{
    if (!importerUserData_ || importerUserData_->Size() == 0 || !importerUserData_->Buffer()) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(importerUserData_->Buffer());
    return std::vector<std::uint8_t>(bytes, bytes + importerUserData_->Size());
}
