#pragma once
// The playlist's callback holders: three sets of notification requests (normalized play head,
// frame-index play head, properties changed) and the two queries it asks while loading (missing
// file, missing font). Each set and each query has its own plain mutex, held while its records
// are called on the triggering thread: a handler must not register or remove records of the set
// that is calling it. The two play-head walks never hold their locks together.

#include "engine/render/GlobalCallerCallType.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

class QBMediaPlayerPlayListNotifications {
public:
    QBMediaPlayerPlayListNotifications() = default;
    QBMediaPlayerPlayListNotifications(const QBMediaPlayerPlayListNotifications&) = delete;
    QBMediaPlayerPlayListNotifications& operator=(const QBMediaPlayerPlayListNotifications&) = delete;
    ~QBMediaPlayerPlayListNotifications();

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
    // 2 for a null out pointer; 5 without a stored query; 0 once the query was called.
    unsigned GetMissingFileNameViaCallback(const std::string& missingFileName, std::string* newFileName);
    unsigned SetFontPropertiesQueryCallback(const GlobalCallerCallType_FontPropertiesQuery_Procedure& record);
    unsigned ClearFontPropertiesQueryCallback();
    unsigned GetMissingFontPropertiesViaCallback(const std::string& fontPath, const std::string& fontToken,
                                                 std::string* newFontPath, std::string* newFontToken);

    // Calls the normalized requests with `normalized`, then the frame-index requests with `frame`.
    unsigned PlayHeadLocationNotify(double normalized, unsigned frame);
    unsigned PlayListPropertiesChangedNofity();

private:
    template <class R>
    struct Set {
        std::mutex lock;
        std::multiset<R*> records;  // owned; ordered by address
    };
    template <class R>
    static unsigned Add(Set<R>& set, const R& record);
    template <class R>
    static unsigned Remove(Set<R>& set, const R& record);
    template <class R>
    static unsigned RemoveAll(Set<R>& set);

    Set<GlobalCallerCallType_double_Procedure> normalized_;
    Set<GlobalCallerCallType_uint32_t_Procedure> frameIndex_;
    Set<GlobalCallerCallTypeProcedure> propertiesChanged_;
    std::mutex fileNameQueryLock_;
    std::unique_ptr<GlobalCallerCallType_FileNameQuery_Procedure> fileNameQuery_;
    std::mutex fontQueryLock_;
    std::unique_ptr<GlobalCallerCallType_FontPropertiesQuery_Procedure> fontQuery_;
};
