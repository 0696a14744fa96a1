#pragma once
// The wrapper of a title entry.

#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "facade/QBObjCMediaPlayerStringAttribute.h"

class QBMediaPlayerPlayListEntryVisualTitle;

class QBObjCMediaPlayerPlayListEntryVisualTitle : public QBObjCMediaPlayerPlayListEntryVisual {
public:
    using Wrapper = std::unique_ptr<QBObjCMediaPlayerPlayListEntryVisualTitle>;
    using QBObjCMediaPlayerPlayListEntryVisual::QBObjCMediaPlayerPlayListEntryVisual;

    // A title of the text in the lent style; null for a null or empty style.
    static Wrapper CreateWithTitleString(const std::string& text, const QBObjCMediaPlayerStringAttribute* attribute);
    // Null unless the tree holds a title entry.
    static Wrapper CreateWithSerializationObject(const QBObjCMediaPlayerSerializationObject* tree);

    // 1 empty, 5 not a title.
    int setOriginalNumFrames(unsigned frames);
    // The text and a new wrapper of a copy of the style; either out may be null. 6 when the
    // style cannot be made.
    int getTitleString(std::string* text, std::unique_ptr<QBObjCMediaPlayerStringAttribute>* attribute);
    int setExplicitColorBackplateColor(double r, double g, double b, double a);
    int getExplicitColorBackplateColor(double* r, double* g, double* b, double* a);
    int renderExplicitColorBackplate(bool on);
    // True when empty or not a title.
    bool renderExplicitColorBackplateEnabled();

private:
    QBMediaPlayerPlayListEntryVisualTitle* title() const;
};
