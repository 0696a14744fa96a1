#pragma once
// A request of the timeline control to extract an entry's editing playlist, carried from the
// engine thread that raised it to the main thread. Immutable once made.

#include <memory>

class QBMediaPlayerExtractAssetEditingPlayListNotificationHelper {
public:
    QBMediaPlayerExtractAssetEditingPlayListNotificationHelper() = default;
    QBMediaPlayerExtractAssetEditingPlayListNotificationHelper(void* primaryEntryAddress, int playListType)
        : primaryEntryAddress_(primaryEntryAddress), playListType_(playListType)
    {
    }
    static std::shared_ptr<const QBMediaPlayerExtractAssetEditingPlayListNotificationHelper>
    CreateWithPrimaryEntryAddress(void* primaryEntryAddress, int playListType)
    {
        return std::make_shared<const QBMediaPlayerExtractAssetEditingPlayListNotificationHelper>(primaryEntryAddress,
                                                                                                  playListType);
    }
    // The engine address of the storyboard entry to extract.
    void* primaryEntryAddress() const { return primaryEntryAddress_; }
    int playListType() const { return playListType_; }

private:
    void* primaryEntryAddress_ = nullptr;
    int playListType_ = 0;
};
