/*
 * Passes callback registrations to small holder objects and turns what they answer into status
 * codes. Notification requests go into sets and are called when the play head moves or the
 * playlist's properties change. The file and font queries sit in slots and are called when a
 * replacement has to be asked for. In both cases a Raise call takes a lambda that writes the
 * event's data into the record before the handler sees it. Registration therefore has to come
 * first: a query without a stored record fails, while a notification without requests still
 * succeeds.
 */
#include "engine/playlist/QBMediaPlayerPlayListNotifications.h"

#include "engine/foundation/QBMediaPlayerStatus.h"

using namespace QBMediaPlayerStatus;

unsigned QBMediaPlayerPlayListNotifications::AddNormalizedPlayHeadLocationNotificationRequest(
    const GlobalCallerCallType_double_Procedure& record)
{
    // A refusal by the holder comes back as Failed, whereas the two query setters report theirs as
    // OutOfMemory.
    return normalized_.Add(record) ? Success : Failed;
}
unsigned QBMediaPlayerPlayListNotifications::RemoveNormalizedPlayHeadLocationNotificationRequest(
    const GlobalCallerCallType_double_Procedure& record)
{
    // What was removed is not looked at, so a record that was not registered gives Success as
    // well.
    normalized_.Remove(record);
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::RemoveAllNormalizedPlayHeadLocationNotificationRequests()
{
    normalized_.RemoveAll();
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::AddFrameIndexPlayHeadLocationNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& record)
{
    return frameIndex_.Add(record) ? Success : Failed;
}
unsigned QBMediaPlayerPlayListNotifications::RemoveFrameIndexPlayHeadLocationNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& record)
{
    frameIndex_.Remove(record);
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::RemoveAllFrameIndexPlayHeadLocationNotificationRequests()
{
    frameIndex_.RemoveAll();
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::AddPlayListPropertiesChangedNotificationRequest(
    const GlobalCallerCallTypeProcedure& record)
{
    return propertiesChanged_.Add(record) ? Success : Failed;
}
unsigned QBMediaPlayerPlayListNotifications::RemovePlayListPropertiesChangedNotificationRequest(
    const GlobalCallerCallTypeProcedure& record)
{
    propertiesChanged_.Remove(record);
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::RemoveAllPlayListPropertiesChangedNotificationRequest()
{
    propertiesChanged_.RemoveAll();
    return Success;
}

unsigned QBMediaPlayerPlayListNotifications::SetFileNameQueryCallback(
    const GlobalCallerCallType_FileNameQuery_Procedure& record)
{
    // There is one slot for this query, filled by Set, where the notification requests are added
    // to a set.
    return fileNameQuery_.Set(record) ? Success : OutOfMemory;
}
unsigned QBMediaPlayerPlayListNotifications::ClearFileNameQueryCallback()
{
    fileNameQuery_.Clear();
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::GetMissingFileNameViaCallback(const std::string& missing,
                                                                          std::string* newFileName,
                                                                          const GlobalCallerReplacementCheck& check,
                                                                          const GlobalCallerMissingClip& clip,
                                                                          bool* keepMissing)
{
    // Tested before anything is written, so a BadArgument return leaves `keepMissing` as the
    // caller had it.
    if (!newFileName) return BadArgument;
    // Cleared before the call, so it reads false when no query is stored or when the handler does
    // not touch it.
    if (keepMissing) *keepMissing = false;
    const bool called = fileNameQuery_.Raise([&](GlobalCallerCallType_FileNameQuery_Procedure& r) {
        r.missingFileName = missing;
        r.check = check;
        r.clip = clip;
        // The handler gets the caller's own pointers and writes its answer straight into the
        // caller's variables, so nothing is copied back afterwards. They are on loan for the
        // length of the call.
        r.newFileName = newFileName;
        r.keepMissing = keepMissing;
    });
    // Success means that the query was called, not that a name was found: the caller still has to
    // look at `newFileName` and, when that holds no answer, at `keepMissing`.
    return called ? Success : Failed;
}

unsigned QBMediaPlayerPlayListNotifications::SetFontPropertiesQueryCallback(
    const GlobalCallerCallType_FontPropertiesQuery_Procedure& record)
{
    return fontQuery_.Set(record) ? Success : OutOfMemory;
}
unsigned QBMediaPlayerPlayListNotifications::ClearFontPropertiesQueryCallback()
{
    fontQuery_.Clear();
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::GetMissingFontPropertiesViaCallback(const std::string& path,
                                                                                const std::string& token,
                                                                                std::string* newPath,
                                                                                std::string* newToken)
{
    // Both out pointers are required here, and the test comes before the handler is called.
    if (!newPath || !newToken) return BadArgument;
    const bool called = fontQuery_.Raise([&](GlobalCallerCallType_FontPropertiesQuery_Procedure& r) {
        r.fontPath = path;
        r.fontToken = token;
        r.newFontPath = newPath;
        r.newFontToken = newToken;
    });
    // As with the file query, Success says nothing about whether the handler supplied a new path
    // or token.
    return called ? Success : Failed;
}

unsigned QBMediaPlayerPlayListNotifications::PlayHeadLocationNotify(double normalized, unsigned frame)
{
    // Both values describe the same play head position and come from the caller as a pair. Whether
    // requests exist does not show in the result.
    normalized_.Raise([&](GlobalCallerCallType_double_Procedure& r) { r.payload = normalized; });
    frameIndex_.Raise([&](GlobalCallerCallType_uint32_t_Procedure& r) { r.payload = frame; });
    return Success;
}

unsigned QBMediaPlayerPlayListNotifications::PlayListPropertiesChangedNofity()
{
    // This event has no data to pass on, so the filling lambda is empty and handlers must ask the
    // playlist for what changed.
    propertiesChanged_.Raise([](GlobalCallerCallTypeProcedure&) {});
    return Success;
}
