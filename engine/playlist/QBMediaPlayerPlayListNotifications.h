#pragma once
// The playlist's callback holders: three sets of notification requests (normalized play head,
// frame-index play head, properties changed) and the two queries it asks while loading (missing
// file, missing font). Records are called on the triggering thread with no lock of the holder
// held, so a handler may register or remove records, also of the set that is calling it.

#include "engine/media/GlobalCallerCallHolder.h"

#include <string>

class QBMediaPlayerPlayListNotifications {
public:
    QBMediaPlayerPlayListNotifications() = default;
    QBMediaPlayerPlayListNotifications(const QBMediaPlayerPlayListNotifications&) = delete;
    QBMediaPlayerPlayListNotifications& operator=(const QBMediaPlayerPlayListNotifications&) = delete;
    ~QBMediaPlayerPlayListNotifications() = default;

    // Adding stores a copy (equal records are kept twice); removing deletes every matching one.
    unsigned AddNormalizedPlayHeadLocationNotificationRequest(const GlobalCallerCallType_double_Procedure& record);
    unsigned RemoveNormalizedPlayHeadLocationNotificationRequest(const GlobalCallerCallType_double_Procedure& record);
    unsigned RemoveAllNormalizedPlayHeadLocationNotificationRequests();
    unsigned AddFrameIndexPlayHeadLocationNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record);
    unsigned RemoveFrameIndexPlayHeadLocationNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record);
    unsigned RemoveAllFrameIndexPlayHeadLocationNotificationRequests();
    unsigned AddPlayListPropertiesChangedNotificationRequest(const GlobalCallerCallTypeProcedure& record);
    unsigned RemovePlayListPropertiesChangedNotificationRequest(const GlobalCallerCallTypeProcedure& record);
    unsigned RemoveAllPlayListPropertiesChangedNotificationRequest();

    unsigned SetFileNameQueryCallback(const GlobalCallerCallType_FileNameQuery_Procedure& record);
    unsigned ClearFileNameQueryCallback();
    // 2 for a null out pointer; 5 without a stored query; 0 once the query was called. `check`
    // is the test the answer will meet, handed to the application with what the project stored of
    // the clip (`clip`). Without an answer `keepMissing` (when given) tells whether the application
    // keeps the entry as read.
    unsigned GetMissingFileNameViaCallback(const std::string& missingFileName, std::string* newFileName,
                                           const GlobalCallerReplacementCheck& check = {},
                                           const GlobalCallerMissingClip& clip = {}, bool* keepMissing = nullptr);
    unsigned SetFontPropertiesQueryCallback(const GlobalCallerCallType_FontPropertiesQuery_Procedure& record);
    unsigned ClearFontPropertiesQueryCallback();
    unsigned GetMissingFontPropertiesViaCallback(const std::string& fontPath, const std::string& fontToken,
                                                 std::string* newFontPath, std::string* newFontToken);

    // Calls the normalized requests with `normalized`, then the frame-index requests with `frame`.
    unsigned PlayHeadLocationNotify(double normalized, unsigned frame);
    unsigned PlayListPropertiesChangedNofity();

private:
    GlobalCallerCallSet<GlobalCallerCallType_double_Procedure> normalized_;
    GlobalCallerCallSet<GlobalCallerCallType_uint32_t_Procedure> frameIndex_;
    GlobalCallerCallSet<GlobalCallerCallTypeProcedure> propertiesChanged_;
    GlobalCallerCallSlot<GlobalCallerCallType_FileNameQuery_Procedure> fileNameQuery_;
    GlobalCallerCallSlot<GlobalCallerCallType_FontPropertiesQuery_Procedure> fontQuery_;
};
