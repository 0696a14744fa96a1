// The platform control's edits: the base's delete and paste, then the document sized to the new
// layout. A split sizes it itself.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGLMac;
using Base = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {

// Runs one edit and then the sizing. An invalid control answers 1 and the edit is never started; a
// non-zero status of the edit is handed back as it is, without sizing. Otherwise the sizing's own
// status is the result, so a non-zero answer can also follow an edit that went through.
template <class Call>
unsigned ThenSize(bool valid, Self* control, Call call)
{
    if (!valid) return 1;
    const unsigned status = call();
    return status ? status : control->ParsePlayListBoundingBox();
}

}  // namespace

unsigned Self::DeleteSelected()
{
    // The Base:: qualifier is needed inside the lambda: a plain DeleteSelected() would call this
    // override again without end. Capturing by reference is fine because ThenSize runs the lambda
    // before it returns.
    return ThenSize(macValid_, this, [&] { return Base::DeleteSelected(); });
}

unsigned Self::SetClipboardRepresentationPlayListEntry(QBMediaPlayerClipboardRepresentationPlayListEntry* rep, float x,
                                                       float y, QBMediaPlayerPlayListEntry** out)
{
    return ThenSize(macValid_, this, [&] { return Base::SetClipboardRepresentationPlayListEntry(rep, x, y, out); });
}

unsigned Self::SetClipboardRepresentationQuorbeamMetadata(QBMediaPlayerClipboardRepresentationQuorbeamMetadata* rep,
                                                          float x, float y, QBMediaPlayerPlayListEntry** out)
{
    // The base answers 21 to metadata dropped at a point, so the sizing is not reached on this
    // path.
    return ThenSize(macValid_, this, [&] { return Base::SetClipboardRepresentationQuorbeamMetadata(rep, x, y, out); });
}

unsigned Self::SetClipboardRepresentationPlayListEntryTransition(
    QBMediaPlayerClipboardRepresentationPlayListEntryTransition* rep, float x, float y, QBMediaPlayerPlayListEntry** out)
{
    return ThenSize(macValid_, this, [&] { return Base::SetClipboardRepresentationPlayListEntryTransition(rep, x, y, out); });
}

unsigned Self::SetClipboardRepresentationPlayListEntry(QBMediaPlayerClipboardRepresentationPlayListEntry* rep,
                                                       QBMediaPlayerPlayListEntry** out)
{
    // Without coordinates the base pastes at the play head. If only the sizing fails, *out still
    // holds what the base put there.
    return ThenSize(macValid_, this, [&] { return Base::SetClipboardRepresentationPlayListEntry(rep, out); });
}

unsigned Self::SetClipboardRepresentationQuorbeamMetadata(QBMediaPlayerClipboardRepresentationQuorbeamMetadata* rep,
                                                          QBMediaPlayerPlayListEntry** out)
{
    return ThenSize(macValid_, this, [&] { return Base::SetClipboardRepresentationQuorbeamMetadata(rep, out); });
}

unsigned Self::SetClipboardRepresentationPlayListEntryTransition(
    QBMediaPlayerClipboardRepresentationPlayListEntryTransition* rep, QBMediaPlayerPlayListEntry** out)
{
    return ThenSize(macValid_, this, [&] { return Base::SetClipboardRepresentationPlayListEntryTransition(rep, out); });
}

unsigned Self::SetClipboardRepresentationCollection(QBMediaPlayerClipboardRepresentationCollection* collection,
                                                    float x, float y, QBMediaPlayerPlayListEntry** out)
{
    // The sizing runs once after the whole collection, not once for each item, so it sees only the
    // finished layout.
    return ThenSize(macValid_, this, [&] { return Base::SetClipboardRepresentationCollection(collection, x, y, out); });
}

unsigned Self::SetClipboardRepresentationCollection(QBMediaPlayerClipboardRepresentationCollection* collection,
                                                    QBMediaPlayerPlayListEntry** out)
{
    return ThenSize(macValid_, this, [&] { return Base::SetClipboardRepresentationCollection(collection, out); });
}
