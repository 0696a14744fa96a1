#pragma once
// The editor of a title shown over the picture on a secondary track (type 11): its text,
// style, name, place, parallax, opacity and colour back plate, with durations in NLE mode;
// and the same editor for a title of the edit bin, which owns a copy of the title and is
// kept as a node of its own.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"

class QBMediaPlayerClipboardRepresentationPlayListEntry;
class QBMediaPlayerPlayListEntryVisualTitle;
class QBMediaPlayerStringAttribute;

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength {
public:
    using Title = QBMediaPlayerPlayListEntryVisualTitle;

    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground();
    // Null without the title or the playlist it lies in.
    static QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground* Create(
        QBMediaPlayerPlayListExtractable* original, Visual* visualPrevious, Title* title, unsigned width,
        unsigned height);

    unsigned GetType() const override { return 11; }
    bool IsValid() const override { return titleValid_; }

    // ---- Writes: to the storyboard's title, then the preview's (the first failure stops) ----
    virtual unsigned SetTitleString(const std::string& text);
    virtual unsigned GetTitleString(std::string* text);
    virtual unsigned SetStringAttribute(const QBMediaPlayerStringAttribute& attribute);
    virtual unsigned GetStringAttribute(QBMediaPlayerStringAttribute* attribute);
    virtual unsigned SetTitleName(const std::string& name);
    virtual unsigned GetTitleName(std::string* name);
    virtual unsigned SetOrigin(double x, double y);
    virtual unsigned GetOrigin(double* x, double* y);
    virtual unsigned SetParallax(double parallax);
    virtual unsigned GetParallax(double* parallax);
    unsigned SetOpacity(double opacity) override;
    unsigned GetOpacity(double* opacity) override;
    virtual unsigned SetExplicitColorBackplateColor(double r, double g, double b, double a);
    // Read from the preview.
    virtual unsigned GetExplicitColorBackplateColor(double* r, double* g, double* b, double* a);
    virtual unsigned RenderExplicitColorBackplate(bool on);
    virtual bool RenderExplicitColorBackplateEnabled();
    virtual unsigned GetOriginalPlayListEntryGUID(std::string* text);
    virtual unsigned GetAssetEditingPlayListEntryGUID(std::string* text);
    unsigned GetThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                          QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                          QBMediaPlayerImage* image) override;

    // Durations in NLE mode.
    unsigned SetTotalNumFrames(unsigned frames) override { return SetTotalNumFramesNLE(frames, false); }
    unsigned SetDurationSeconds(double seconds) override { return SetDurationSecondsNLE(seconds, false); }
    unsigned GetMaximumNumFrames(unsigned* frames) override { return GetMaximumNumFramesNLE(frames); }
    unsigned GetMaximumDurationSeconds(double* seconds) override { return GetMaximumDurationSecondsNLE(seconds); }

protected:
    Title* EditedTitle() const;
    Title* LocalTitle();
    // Sets a value on the storyboard's title, then the preview's: 4 when not receptive, the
    // first failure, the storyboard flagged changed on success.
    template <class Op>
    unsigned SetOnBoth(Op op);
    template <class Op>
    unsigned ReadEdited(bool outGiven, Op op);

private:
    bool titleValid_ = false;
};

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground {
public:
    static constexpr const char* kClassName =
        "QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin";

    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin();
    ~QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin() override;
    // An item editing a copy of `title`; the caller keeps its entry.
    static QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin* Create(
        Title* title, unsigned width, unsigned height);

    bool RepresentsSourceBinAsset() override { return true; }
    bool IsUsable() const { return usable_; }
    // With the held title under 1025, for its opacity ramp and fades.
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    // The title's length comes back from the playlist's point out over its timeline, its ramp
    // and fades from a readable entry under 1025 (nodes without one read as before).
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    static unsigned DeserializeAs(
        QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin* item,
        QBMediaPlayerSerializationObject* node);
    // The title with the editor's frame size as its baselines, owned by the caller.
    virtual QBMediaPlayerClipboardRepresentationPlayListEntry* ClipboardRepresentation();

private:
    void DeleteHeldEntry();

    bool usable_ = true;
};
