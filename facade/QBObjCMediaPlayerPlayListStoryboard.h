#pragma once
// The wrapper of the project's storyboard: copies for undo states and export, extraction and
// release of the editing playlist of one item, the properties-changed flag that drives undo,
// and the template lock, exportability and template serialization.

#include "facade/QBObjCMediaPlayerPlayList.h"

#include <memory>
#include <string>

class QBMediaPlayerPlayListStoryboard;
class QBMediaPlayerPlayListEntry;
class QBMediaPlayerUndoState;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListEntryVisual;

class QBObjCMediaPlayerPlayListStoryboard : public QBObjCMediaPlayerPlayList {
public:
    using Wrapper = std::unique_ptr<QBObjCMediaPlayerPlayListStoryboard>;

    // ---- Factories: null on any failure, with nothing left allocated ----
    // An empty storyboard; null for a negative pixel aspect ratio or a zero size or grid.
    static Wrapper CreateWithWidth(unsigned width, unsigned height, unsigned rate, unsigned scale,
                                   unsigned audioSampleRate, double pixelAspectRatio);
    // A copy re-timed to another size and grid; it keeps the source's properties-changed flag.
    static Wrapper CreateWithStoryboard(QBObjCMediaPlayerPlayListStoryboard* source, unsigned width, unsigned height,
                                        unsigned rate, unsigned scale, unsigned audioSampleRate,
                                        double pixelAspectRatio);
    // A deep copy on the source's own grid, with its play head (an undo state).
    static Wrapper CreateWithStoryboard(QBObjCMediaPlayerPlayListStoryboard* source);
    // A storyboard made from an editing playlist (the export of one edit-bin clip).
    static Wrapper CreateWithAEPL(QBObjCMediaPlayerPlayList* assetEditing, unsigned width, unsigned height,
                                  unsigned rate, unsigned scale, unsigned audioSampleRate, double pixelAspectRatio);
    // Takes an engine storyboard over; null for null.
    static Wrapper CreateWithCPPObject(QBMediaPlayerPlayListStoryboard* storyboard);
    // What undo puts in place of the current storyboard: a fresh copy of the storyboard an undo
    // state holds, never the state's own, which must stay as it was for later undos and redos.
    // Null when the state holds no storyboard wrapper.
    static Wrapper CreateWithUndoState(const QBMediaPlayerUndoState* state);

    // ---- Editing one item ----
    // Extracts the editing playlist of the entry at `entry` as `type` into the empty `target`.
    // 1 empty; 2 a null target or entry, or a target that already holds a playlist (nothing is
    // extracted); the storyboard's status when it extracts nothing (5 while another item is
    // out); the target's status when it refuses the playlist, which is then released from the
    // storyboard and deleted.
    int extractAssetEditingPlayList(QBObjCMediaPlayerPlayListAssetEditingStoryboard* target, unsigned type,
                                    QBMediaPlayerPlayListEntry* entry);
    // Unlinks the wrapper's playlist from the storyboard; the wrapper keeps it. 1 empty; 0 for
    // a null or empty wrapper; 2 when it is not the one extracted.
    int releaseAssetEditingPlayList(QBObjCMediaPlayerPlayListAssetEditingStoryboard* wrapper);
    // Puts a copy of `visual` at `index` of the main picture track, with a silence of its length
    // attached at the same index of the main sound track: a cut without sound of its own. 1
    // empty; 2 a null or empty entry; else the storyboard's status, with nothing inserted.
    int setPlayListEntryVisualWithSilence(QBObjCMediaPlayerPlayListEntryVisual* visual, unsigned index);
    int addDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(unsigned track, unsigned index);
    int addDefaultStoryboardStyleTransitionToEntryAudibleAndAttachedEntry(unsigned track, unsigned index);

    // ---- Formatted values: 1 empty, 2 null out ----
    int getPointIn(std::string* text, unsigned format);
    int getPointOut(std::string* text, unsigned format);
    int getTotalNumPlayableFrames(std::string* text, unsigned format);
    int getTotalNumLiveAreaFrames(std::string* text, unsigned format);
    int getPlayHeadLocation(std::string* text, unsigned format);
    using QBObjCMediaPlayerPlayList::getTotalNumPlayableFrames;

    // ---- Templates and the undo flag ----
    int getNumberOfEntriesMarkedAsReplacementRequired(unsigned* count);
    // True when empty.
    bool allRequirementsSatisfiedForExportability();
    bool propertiesHaveChanged();
    void setPropertiesHaveChanged(bool changed);
    void clearPropertiesHaveChanged();
    int setTemplateLockState(unsigned state);
    // True when empty.
    bool isTemplateLocked();
    // The storyboard as a locked template; null when empty or when it cannot be written.
    std::unique_ptr<QBObjCMediaPlayerSerializationObject> serializeAsTemplate();
    void set_templateLockState(unsigned state) { setTemplateLockState(state); }
    int _templateLockState() { return isTemplateLocked() ? 1 : 0; }
    unsigned get_numberOfEntriesMarkedAsReplacementRequired();

private:
    QBMediaPlayerPlayListStoryboard* storyboard() const;
    static Wrapper Wrap(QBMediaPlayerPlayListStoryboard* storyboard);
};
