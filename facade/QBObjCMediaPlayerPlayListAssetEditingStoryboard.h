#pragma once
// Base wrapper of the asset-editing playlists of storyboard and edit-bin items; it owns its
// engine editor like every playlist wrapper. It answers which storyboard item is edited (kept
// in undo states) and the defaults of the template binding keys the item editors override.

#include "facade/QBObjCMediaPlayerPlayListAssetEditing.h"

class QBMediaPlayerPlayListAssetEditingStoryboard;

class QBObjCMediaPlayerPlayListAssetEditingStoryboard : public QBObjCMediaPlayerPlayListAssetEditing {
public:
    // True for an edit-bin item; false when empty.
    bool representsSourceBinAsset();
    // The editor's type (written only on success), the edited entry's track and index. 1
    // empty; 4 when the edited entry is gone. `sync` makes the engine take its own lock.
    int getSelectionIdentifyingType(int* type, unsigned* track, unsigned* entry, bool sync);

    // The source editors' own: 1 here.
    virtual int setTemplateRestriction(int restriction);
    virtual int getTemplateRestriction(int* restriction);
    void set_templateRestriction(int restriction) { setTemplateRestriction(restriction); }
    int _templateRestriction();

    // The speed and codec metadata switches of a template source: only the video editor has them.
    virtual void set_templateSourceIgnoresSpeed(bool) {}
    virtual void set_templateEntryOptionalReplaceIgnoresSpeedRamp(bool) {}
    virtual void set_templateSourceIgnoresImporterUserData(bool) {}
    virtual bool _templateSourceIgnoresSpeed() { return false; }
    virtual bool _templateEntryOptionalReplaceIgnoresSpeedRamp() { return false; }
    virtual bool _templateSourceIgnoresImporterUserData() { return false; }
    void set_templateSourcePropertiesBakedIn(bool on);
    bool _templateSourcePropertiesBakedIn();
    virtual bool _templateSourceHidePropertiesBakedIn() { return true; }
    virtual bool _rampedSpeedIsTrivial() { return true; }
    virtual bool _rampedSpeedIsTrivialUnequivocal() { return true; }
    bool _templateSourceEnablePropertiesBakedIn() const { return templateSourceEnablePropertiesBakedIn_; }
    void set_templateSourceEnablePropertiesBakedIn(bool on) { templateSourceEnablePropertiesBakedIn_ = on; }

protected:
    QBMediaPlayerPlayListAssetEditingStoryboard* editingStoryboard() const;

private:
    bool templateSourceEnablePropertiesBakedIn_ = false;
};
