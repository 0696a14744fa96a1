#pragma once
// A visual entry that draws a text over the frame for a chosen number of frames. The render
// pipeline draws titles from the render information; this class draws only its own thumbnail.
// The thumbnail lock serialises the setters of text, style, name and back-plate colour with
// thumbnail making.

#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"

#include <string>

class QBMediaPlayerPlayListEntryVisualTitle : public QBMediaPlayerPlayListEntryVisualVariableLengthSource {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryVisualTitle";

    QBMediaPlayerPlayListEntryVisualTitle();
    // A copy starts without a name.
    QBMediaPlayerPlayListEntryVisualTitle(const QBMediaPlayerPlayListEntryVisualTitle& other);
    // The target keeps its own name.
    QBMediaPlayerPlayListEntryVisualTitle& operator=(const QBMediaPlayerPlayListEntryVisualTitle& other);
    // The style and the name are not compared.
    bool operator==(const QBMediaPlayerPlayListEntryVisualTitle& other) const;
    ~QBMediaPlayerPlayListEntryVisualTitle() override = default;

    static QBMediaPlayerPlayListEntryVisualTitle* Create(const std::string& text,
                                                         const QBMediaPlayerStringAttribute* attribute);
    Type GetType() const override { return TypeTitle; }

    unsigned SetTitleString(const std::string& text);
    unsigned GetTitleString(std::string* text);
    // Keeps the text box's centre where it was when the new style resizes the text.
    unsigned SetStringAttribute(const QBMediaPlayerStringAttribute& attribute);
    unsigned GetStringAttribute(QBMediaPlayerStringAttribute* attribute);
    unsigned SetTitleName(const std::string& name);
    unsigned GetTitleName(std::string* name);
    unsigned SetExplicitColorBackplateColor(double red, double green, double blue, double alpha);
    unsigned GetExplicitColorBackplateColor(double* red, double* green, double* blue, double* alpha);
    unsigned SetFrameSizeBaselines(unsigned width, unsigned height);
    unsigned GetFrameSizeBaselines(unsigned* width, unsigned* height);
    // The caption the timeline shows: the name, or the first non-blank line of the text.
    std::string Caption() const;

    unsigned GetThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                          QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, QBMediaPlayerImage* image,
                          bool lock) override;
    unsigned GetEntryVisualizationAsset(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                        QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, bool withThumbnail,
                                        QBMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

    // Written directly by the title editors; read by the render information and the thumbnail.
    bool renderExplicitColorBackplate = false;

private:
    void CopyTitleFields(const QBMediaPlayerPlayListEntryVisualTitle& other);

    std::string titleString_;
    QBMediaPlayerStringAttribute stringAttribute_;
    std::string titleName_;
    double backplate_[4] = {0, 0, 0, 1};
    unsigned frameSizeBaselineWidth_ = 0, frameSizeBaselineHeight_ = 0;
};
