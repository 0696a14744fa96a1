#pragma once
// A model object for bindings to one asset-editing playlist; it does not own the playlist.

class QBObjCMediaPlayerPlayListAssetEditingStoryboard;

class AssetEditingPlayListController {
public:
    QBObjCMediaPlayerPlayListAssetEditingStoryboard* aepl() const { return aepl_; }
    void setAepl(QBObjCMediaPlayerPlayListAssetEditingStoryboard* aepl) { aepl_ = aepl; }

private:
    QBObjCMediaPlayerPlayListAssetEditingStoryboard* aepl_ = nullptr;
};
