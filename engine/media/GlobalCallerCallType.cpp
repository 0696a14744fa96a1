/*
 * Turns a raised record into at most one message to its target, with one follow-up question in the
 * file name query. Call hands the record to its procedure as a base pointer; the standard Send
 * casts it back to its own class, checks the kind, then casts the target to the delegate interface
 * of that kind. If any of these steps fails, nothing is sent and the raiser gets no sign of it.
 * Payload fields are read during the call, so they must be filled before it. Answers to queries
 * travel back through pointers held in the record.
 */
#include "engine/media/GlobalCallerCallType.h"

// The kind is not checked against the payload class here. A record built with, say,
// GlobalCallerCursorChanged is accepted, but Send then ignores it.
GlobalCallerCallType_double_Procedure::GlobalCallerCallType_double_Procedure(
    std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallType_double_Procedure::Send(GlobalCallerCallType* record)
{
    // The procedure type only knows the base class, so the payload is reachable only after this
    // cast. It yields null for a null record or one of another class.
    auto* r = dynamic_cast<GlobalCallerCallType_double_Procedure*>(record);
    if (!r) return;
    if (r->Kind() == GlobalCallerNormalizedPlayListLocation) {
        // The delegate interfaces are not derived from GlobalCallerCallTarget, so this is a cast
        // across the object: it succeeds only when the target's class inherits both. A null target
        // also gives null and is skipped.
        if (auto* d = dynamic_cast<GlobalCallerNormalizedLocationDelegate*>(r->Target()))
            d->normalizedPlayListLocationUpdated(r->payload);
    } else if (r->Kind() == GlobalCallerNormalizedExportProgress) {
        // Progress uses the same double payload as the location; the kind alone decides which
        // method receives it.
        if (auto* d = dynamic_cast<GlobalCallerNormalizedExportProgressDelegate*>(r->Target()))
            d->normalizedExportProgressUpdated(r->payload);
    }
}

GlobalCallerCallType_uint32_t_Procedure::GlobalCallerCallType_uint32_t_Procedure(
    std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

// Five kinds share this one unsigned payload, which means a frame, a status, a state or a cursor
// depending on the kind. A new kind with an unsigned payload needs its own case here, or its
// records send nothing.
void GlobalCallerCallType_uint32_t_Procedure::Send(GlobalCallerCallType* record)
{
    auto* r = dynamic_cast<GlobalCallerCallType_uint32_t_Procedure*>(record);
    if (!r) return;
    GlobalCallerCallTarget* t = r->Target();
    switch (r->Kind()) {
    case GlobalCallerFrameIndexPlayListLocation:
        if (auto* d = dynamic_cast<GlobalCallerFrameIndexLocationDelegate*>(t)) d->frameIndexPlayListLocationUpdated(r->payload);
        break;
    case GlobalCallerFrameIndexExportProgress:
        if (auto* d = dynamic_cast<GlobalCallerFrameIndexExportProgressDelegate*>(t)) d->frameIndexExportProgressUpdated(r->payload);
        break;
    case GlobalCallerExportFinished:
        if (auto* d = dynamic_cast<GlobalCallerExportFinishedDelegate*>(t)) d->exportFinishedNotification(r->payload);
        break;
    case GlobalCallerAssetEditingPlayHeadStateChanged:
        if (auto* d = dynamic_cast<GlobalCallerAssetEditingPlayHeadStateChangedDelegate*>(t))
            d->assetEditingPlayListPlayHeadStateChanged(r->payload);
        break;
    case GlobalCallerCursorChanged:
        // The delegate takes a signed cursor, so the payload is converted: 5 stays 5, while
        // 4294967295 arrives as -1 where int has 32 bits.
        if (auto* d = dynamic_cast<GlobalCallerCursorChangedDelegate*>(t)) d->cursorChanged(int(r->payload));
        break;
    // Kinds that belong to other payload classes end here, for example
    // GlobalCallerPlayListChanged.
    default:
        break;
    }
}

GlobalCallerCallTypeProcedure::GlobalCallerCallTypeProcedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                                             GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

// These kinds carry no data, so the choice of method is the whole message.
void GlobalCallerCallTypeProcedure::Send(GlobalCallerCallType* record)
{
    auto* r = dynamic_cast<GlobalCallerCallTypeProcedure*>(record);
    if (!r) return;
    GlobalCallerCallTarget* t = r->Target();
    switch (r->Kind()) {
    case GlobalCallerPlayBackStoppedInternally:
        if (auto* d = dynamic_cast<GlobalCallerPlayBackStoppedInternallyDelegate*>(t)) d->mediaPlayerPlaybackStoppedInternally();
        break;
    // Uses the same delegate interface as the extract message, which has a record class of its own
    // because it carries data. A target that wants both must be registered with two records.
    case GlobalCallerReleaseAssetEditingPlayList:
        if (auto* d = dynamic_cast<GlobalCallerAssetEditingPlayListDelegate*>(t)) d->releaseAssetEditingPlayList();
        break;
    case GlobalCallerSetQuorbeamMetadataToDefault:
        if (auto* d = dynamic_cast<GlobalCallerSetQuorbeamMetadataToDefaultDelegate*>(t)) d->setQuorbeamMetadataToDefault();
        break;
    case GlobalCallerPlayListPropertiesChanged:
        if (auto* d = dynamic_cast<GlobalCallerPropertiesChangedDelegate*>(t)) d->playListPropertiesChangedNotification();
        break;
    default:
        break;
    }
}

GlobalCallerCallType_FileNameQuery_Procedure::GlobalCallerCallType_FileNameQuery_Procedure(
    std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallType_FileNameQuery_Procedure::Send(GlobalCallerCallType* record)
{
    auto* r = dynamic_cast<GlobalCallerCallType_FileNameQuery_Procedure*>(record);
    // A foreign kind is refused before the target is looked at, even if the target implements the
    // interface.
    if (!r || r->Kind() != GlobalCallerFileNameQuery) return;
    auto* d = dynamic_cast<GlobalCallerFileNameQueryDelegate*>(r->Target());
    if (!d) return;
    // The delegate writes to a local string, so text it leaves behind while returning false never
    // reaches the raiser.
    std::string answer;
    // An override is called directly; otherwise the base version forwards to fileMissing without
    // the test. The check may be empty, and calling an empty std::function throws, so an override
    // has to test it first.
    if (d->fileMissingWithCheck(r->missingFileName, r->check, r->clip, &answer)) {
        // Given an answer, keepMissing is left as the raiser set it. Without one, newFileName is
        // left alone and keepsMissingFile is asked, but only if the raiser supplied a place for
        // the result.
        if (r->newFileName) *r->newFileName = answer;
    } else if (r->keepMissing) {
        *r->keepMissing = d->keepsMissingFile(r->missingFileName);
    }
}

GlobalCallerCallType_FontPropertiesQuery_Procedure::GlobalCallerCallType_FontPropertiesQuery_Procedure(
    std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallType_FontPropertiesQuery_Procedure::Send(GlobalCallerCallType* record)
{
    auto* r = dynamic_cast<GlobalCallerCallType_FontPropertiesQuery_Procedure*>(record);
    if (!r || r->Kind() != GlobalCallerFontPropertiesQuery) return;
    auto* d = dynamic_cast<GlobalCallerFontPropertiesQueryDelegate*>(r->Target());
    if (!d) return;
    // Both flags start false, so a delegate that sets nothing changes nothing for the raiser.
    bool hasPath = false, hasToken = false;
    std::string path, token;
    d->fontMissing(r->fontPath, r->fontToken, &hasPath, &path, &hasToken, &token);
    // Path and token are answered independently: with hasPath true and hasToken false, only
    // newFontPath is written. A null pointer means the raiser does not want that part.
    if (hasPath && r->newFontPath) *r->newFontPath = path;
    if (hasToken && r->newFontToken) *r->newFontToken = token;
}

GlobalCallerCallType_voidptr_Procedure::GlobalCallerCallType_voidptr_Procedure(
    std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallType_voidptr_Procedure::Send(GlobalCallerCallType* record)
{
    auto* r = dynamic_cast<GlobalCallerCallType_voidptr_Procedure*>(record);
    if (!r || r->Kind() != GlobalCallerPlayListChanged) return;
    // The pointer is passed on as it stands, null included; the record neither owns nor checks
    // what it points to.
    if (auto* d = dynamic_cast<GlobalCallerPlayListChangedDelegate*>(r->Target())) d->playListChangedNofitication(r->payload);
}

GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure::
    GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure(
        std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure::Send(GlobalCallerCallType* record)
{
    auto* r = dynamic_cast<GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure*>(record);
    if (!r || r->Kind() != GlobalCallerExtractAssetEditingPlayList) return;
    // The entry pointer and the type number go through unchecked, so their meaning is settled
    // between raiser and delegate.
    if (auto* d = dynamic_cast<GlobalCallerAssetEditingPlayListDelegate*>(r->Target()))
        d->extractAssetEditingPlayList(r->primaryEntry, r->playListType);
}

GlobalCallerCallType_ImagePropertiesQuery_Procedure::GlobalCallerCallType_ImagePropertiesQuery_Procedure(
    std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallType_ImagePropertiesQuery_Procedure::Send(GlobalCallerCallType* record)
{
    auto* r = dynamic_cast<GlobalCallerCallType_ImagePropertiesQuery_Procedure*>(record);
    if (!r || r->Kind() != GlobalCallerImagePropertiesQuery) return;
    // The out pointers are forwarded without a null test, and they are null until the raiser sets
    // them. The delegate writes straight into the raiser's variables.
    if (auto* d = dynamic_cast<GlobalCallerUILayerEnabledImageAccessDelegate*>(r->Target()))
        d->getPropertiesForImage(r->imageName, r->width, r->height, r->colorSpace, r->bitDepth, r->numAC,
                                 r->pixelBufferSize, r->error);
}

GlobalCallerCallType_ImageLoadPixelData_Procedure::GlobalCallerCallType_ImageLoadPixelData_Procedure(
    std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallType_ImageLoadPixelData_Procedure::Send(GlobalCallerCallType* record)
{
    auto* r = dynamic_cast<GlobalCallerCallType_ImageLoadPixelData_Procedure*>(record);
    if (!r || r->Kind() != GlobalCallerImageLoadPixelData) return;
    // Sizes and format go in by value here, whereas the properties query takes pointers to have
    // them filled in. Results come back only through pixelBuffer and error, and pixelBufferSize is
    // what tells the delegate the size of the buffer.
    if (auto* d = dynamic_cast<GlobalCallerUILayerEnabledImageAccessDelegate*>(r->Target()))
        d->loadPixelDataForImage(r->imageName, r->pixelBuffer, r->width, r->height, r->colorSpace, r->bitDepth,
                                 r->numAC, r->pixelBufferSize, r->error);
}
