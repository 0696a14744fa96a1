/*
 * Carries an engine event or question to an application object. A caller builds the record for a
 * kind, fills in its payload or input fields and output pointers, then runs Call(), which passes
 * the record to its stored procedure. The default Send of each class casts the record back to that
 * class where it needs the fields, then looks for the matching delegate interface on the target.
 * Answers to queries come back through the record's output pointers before Call() returns.
 */
#include "engine/render/GlobalCallerCallType.h"

GlobalCallerCallType_double_Procedure::GlobalCallerCallType_double_Procedure(
    std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallType_double_Procedure::Send(GlobalCallerCallType* record)
{
    // The cast is unchecked, so this procedure must be paired with a record of this very class;
    // the base constructor accepts any procedure.
    auto* r = static_cast<GlobalCallerCallType_double_Procedure*>(record);
    if (auto* d = dynamic_cast<GlobalCallerNormalizedLocationDelegate*>(r->Target()))
        d->normalizedPlayListLocationUpdated(r->payload);
}

GlobalCallerCallType_uint32_t_Procedure::GlobalCallerCallType_uint32_t_Procedure(
    std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallType_uint32_t_Procedure::Send(GlobalCallerCallType* record)
{
    auto* r = static_cast<GlobalCallerCallType_uint32_t_Procedure*>(record);
    if (auto* d = dynamic_cast<GlobalCallerFrameIndexLocationDelegate*>(r->Target()))
        d->frameIndexPlayListLocationUpdated(r->payload);
}

GlobalCallerCallTypeProcedure::GlobalCallerCallTypeProcedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                                             GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallTypeProcedure::Send(GlobalCallerCallType* record)
{
    // There is no payload to read, so the base record is enough and no downcast is needed.
    if (auto* d = dynamic_cast<GlobalCallerPropertiesChangedDelegate*>(record->Target()))
        d->playListPropertiesChangedNotification();
}

GlobalCallerCallType_FileNameQuery_Procedure::GlobalCallerCallType_FileNameQuery_Procedure(
    std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallType_FileNameQuery_Procedure::Send(GlobalCallerCallType* record)
{
    auto* r = static_cast<GlobalCallerCallType_FileNameQuery_Procedure*>(record);
    auto* d = dynamic_cast<GlobalCallerFileNameQueryDelegate*>(r->Target());
    if (!d) return;
    // The delegate writes into a local, so text it leaves behind while answering false does not
    // reach the caller's string.
    std::string answer;
    if (d->fileMissing(r->missingFileName, &answer) && r->newFileName) *r->newFileName = answer;
}

GlobalCallerCallType_FontPropertiesQuery_Procedure::GlobalCallerCallType_FontPropertiesQuery_Procedure(
    std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind, Procedure procedure)
    : GlobalCallerCallType(std::move(target), kind, procedure)
{
}

void GlobalCallerCallType_FontPropertiesQuery_Procedure::Send(GlobalCallerCallType* record)
{
    auto* r = static_cast<GlobalCallerCallType_FontPropertiesQuery_Procedure*>(record);
    auto* d = dynamic_cast<GlobalCallerFontPropertiesQueryDelegate*>(r->Target());
    if (!d) return;
    // Both flags start false, so a delegate that sets neither leaves the caller's strings as they
    // were; path and token are accepted independently.
    bool hasPath = false, hasToken = false;
    std::string path, token;
    d->fontMissing(r->fontPath, r->fontToken, &hasPath, &path, &hasToken, &token);
    if (hasPath && r->newFontPath) *r->newFontPath = path;
    if (hasToken && r->newFontToken) *r->newFontToken = token;
}
