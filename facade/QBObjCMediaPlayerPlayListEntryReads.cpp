// The playlist wrapper's reads of one entry where it stands: its kind, whether it is a
// placeholder or leads into a transition, its file and its codec metadata. The entry stays the
// playlist's; nothing is copied but the answer.
#include "facade/QBObjCMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListEntryMessages.h"

using namespace QBMediaPlayerStatus;
using PlayList = QBMediaPlayerPlayList;

namespace {

// `read(entry, out)` on the entry at (track, index): 1 empty, 2 a null out or no entry there.
template <class Entry, class Out, class Read>
int readEntry(PlayList* playList, Entry* (PlayList::*at)(unsigned, unsigned), unsigned track, unsigned index,
              Out* out, Read read)
{
    // Checked first, so an empty wrapper answers 1 whatever the other arguments are.
    if (!playList) return int(NotValid);
    if (!out) return int(BadArgument);
    // The getter arrives as a pointer to member, which lets one body serve both the visual and the
    // audible tracks; Entry is deduced from its return type. A null result means nothing stands at
    // that track and index, and the caller's output is left untouched.
    Entry* entry = (playList->*at)(track, index);
    if (!entry) return int(BadArgument);
    return int(read(entry, out));
}

}  // namespace

// Asks the playlist as a whole, with no entry to look up, so it does not go through readEntry.
int QBObjCMediaPlayerPlayList::getHighestVisualTrackIndex(unsigned* index)
{
    return playList_ ? int(playList_->GetHighestVisualTrackIndex(index)) : int(NotValid);
}
int QBObjCMediaPlayerPlayList::getHighestAudibleTrackIndex(unsigned* index)
{
    return playList_ ? int(playList_->GetHighestAudibleTrackIndex(index)) : int(NotValid);
}

int QBObjCMediaPlayerPlayList::getVisualEntryIsSystemOwnedPlaceholder(unsigned track, unsigned index, bool* placeholder)
{
    if (!playList_) return int(NotValid);
    // The engine answers success without an out-pointer.
    if (!placeholder) return int(BadArgument);
    // The playlist is asked by position, so a missing entry is answered by the engine's own status
    // and not by readEntry's 2.
    return int(playList_->GetVisualEntryIsSystemOwnedPlaceholder(track, index, placeholder));
}

// The type is written only when an entry is found; after a 1 or a 2 the caller's variable keeps
// its old value.
int QBObjCMediaPlayerPlayList::getPlayListEntryVisualType(unsigned track, unsigned index,
                                                          QBMediaPlayerPlayListEntry::Type* type)
{
    return readEntry(playList_, &PlayList::GetPlayListEntryVisual, track, index, type, [](auto* e, auto* out) {
        *out = QBMediaPlayerPlayListEntry::Type(e->GetType());
        return Success;
    });
}
int QBObjCMediaPlayerPlayList::getPlayListEntryAudibleType(unsigned track, unsigned index,
                                                           QBMediaPlayerPlayListEntry::Type* type)
{
    return readEntry(playList_, &PlayList::GetPlayListEntryAudible, track, index, type, [](auto* e, auto* out) {
        *out = QBMediaPlayerPlayListEntry::Type(e->GetType());
        return Success;
    });
}

int QBObjCMediaPlayerPlayList::getPlayListEntryVisualHasTransition(unsigned track, unsigned index, bool* transition)
{
    // The transition pointer is only compared with null and never leaves the lambda, so the caller
    // gets a plain yes or no.
    return readEntry(playList_, &PlayList::GetPlayListEntryVisual, track, index, transition, [](auto* e, bool* out) {
        *out = e->GetTransition() != nullptr;
        return Success;
    });
}

// Shares the file name helper with the entry wrappers; the visual pointer converts to the common
// base on the call. An entry without a file gives 0 and an empty string, whereas a position
// without an entry gives 2 and leaves the string as it was, because the clearing happens inside
// the helper.
int QBObjCMediaPlayerPlayList::getPlayListEntryVisualFileName(unsigned track, unsigned index, std::string* name)
{
    return readEntry(playList_, &PlayList::GetPlayListEntryVisual, track, index, name,
                     QBObjCMediaPlayerPlayListEntryMessages::getFileName);
}
int QBObjCMediaPlayerPlayList::getPlayListEntryAudibleFileName(unsigned track, unsigned index, std::string* name)
{
    return readEntry(playList_, &PlayList::GetPlayListEntryAudible, track, index, name,
                     QBObjCMediaPlayerPlayListEntryMessages::getFileName);
}

int QBObjCMediaPlayerPlayList::getPlayListEntryVisualImporterUserData(unsigned track, unsigned index,
                                                                      std::vector<std::uint8_t>* bytes)
{
    return readEntry(playList_, &PlayList::GetPlayListEntryVisual, track, index, bytes, [](auto* e, auto* out) {
        // Emptied up front, so an entry that is not a video, or a video with no data, ends as 0
        // with an empty vector and no leftover bytes.
        out->clear();
        // The object from CopyImporterUserData is owned here and destroyed when the inner if ends,
        // so its bytes have to be copied out within that block.
        if (auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e))
            if (const std::unique_ptr<QBMediaPlayerImporterUserData> data(video->CopyImporterUserData());
                data && data->Buffer()) {
                // Viewed as bytes so that adding Size() steps byte by byte: a size of 16 yields 16
                // elements.
                const auto* begin = static_cast<const std::uint8_t*>(data->Buffer());
                out->assign(begin, begin + data->Size());
            }
        return Success;
    });
}
