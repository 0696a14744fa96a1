#pragma once
// What the other pages ask of the edit bin: its table, where the edit room's Tab order starts, its
// selection (the one clip the export and the preset tiles take), the clips the edit room adds to
// it and the item taken out for editing, whose changes the bins hear of.

#include <cstddef>
#include <memory>
#include <vector>

class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QWidget;

namespace qb::document {

class EditBin {
public:
    // The edit bin's table.
    virtual QWidget* editBinView() const = 0;
    // The edit bin's selected rows that its list backs, ascending.
    virtual std::vector<std::size_t> selectedEditBinRows() const = 0;
    // The edit bin's clip when exactly one of its rows is selected; null otherwise.
    virtual std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> singleSelectedEditBinClip() const = 0;
    // No edit-bin row selected (a click on the storyboard).
    virtual void clearEditBinSelection() = 0;
    // Appends an edit-bin entry (codec clip, plain video, audio or title) and its row cell.
    virtual void addClip(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip) = 0;
    // The item tells the bins of changes made through it (a title's text).
    virtual void becomeDelegateOf(const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& item) = 0;

protected:
    ~EditBin() = default;
};

}  // namespace qb::document
