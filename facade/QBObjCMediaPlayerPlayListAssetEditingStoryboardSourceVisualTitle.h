#pragma once
// The wrapper of the editor of one title against the background, on a secondary track or in
// the edit bin: its text, name, text style, origin (in pixels of the item's frame), parallax,
// colour back plate and length, and for an edit-bin title the clipboard payload and factory.
// Statuses: 1 when empty or the object is not a title editor of this wrapper's class.

#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"
#include "facade/QBObjCMediaPlayerColor.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "facade/QBObjCMediaPlayerStringAttribute.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground;
class QBMediaPlayerStringAttribute;
class QBObjCMediaPlayerPlayListEntryVisual;

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength {
public:
    // Told before (false) and after (true) a colour component setter writes "_innerColor" or
    // "_outlineColor", so that views bound to the whole colour follow.
    using ValueObserver = std::function<void(const std::string& key, bool didChange)>;

    // An edit-bin title editor of a copy of the title entry, at that frame size; null for a
    // zero size, another entry kind or an editor that is not valid.
    static std::unique_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle> CreateFromSourceBinAssetTitle(
        QBObjCMediaPlayerPlayListEntryVisual* title, unsigned width, unsigned height);

    int setTotalNumFrames(unsigned frames);
    int setDurationSeconds(double seconds);
    // 2 for an empty name (the engine's).
    int setTitleString(const std::string& text);
    // 2 null out; the text cleared first.
    int getTitleString(std::string* text);
    int setTitleName(const std::string& name);
    int getTitleName(std::string* name);
    // 2 for null; the attribute wrapper's lending status; 5 when it lends nothing. The engine
    // copies the attribute.
    int setStringAttribute(const QBObjCMediaPlayerStringAttribute* attribute);
    // A copy of the title's attribute as a new wrapper; 2 null out.
    int getStringAttribute(std::unique_ptr<QBObjCMediaPlayerStringAttribute>* attribute);
    // Pixels of the item's frame.
    int setOrigin(double x, double y);
    int getOrigin(double* x, double* y);
    int setParallax(double parallax);
    int getParallax(double* parallax);
    int getOriginalPlayListEntryGUID(std::string* text);
    int getAssetEditingPlayListEntryGUID(std::string* text);
    // 2 for a component outside 0..1.
    int setExplicitColorBackplateColor(double r, double g, double b, double a);
    int getExplicitColorBackplateColor(double* r, double* g, double* b, double* a);
    int renderExplicitColorBackplate(bool on);
    bool renderExplicitColorBackplateEnabled();
    // Edit-bin titles only; null otherwise.
    virtual std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> clipboardRepresentation();

    void setValueObserver(ValueObserver observer) { observer_ = std::move(observer); }

    // ---- Binding accessors: getters answer 0, empty or nothing on failure; setters drop the
    // status, and the component setters write nothing back when the colour cannot be read ----
    void set_totalNumFrames(unsigned frames) { setTotalNumFrames(frames); }
    void set_durationSeconds(double seconds) { setDurationSeconds(seconds); }
    std::string _titleString();
    void set_titleString(const std::string& text) { setTitleString(text); }
    std::string _titleName();
    void set_titleName(const std::string& name) { setTitleName(name); }
    // Single precision, as the views hold a point.
    std::pair<float, float> _origin();
    void set_origin(std::pair<float, float> origin) { setOrigin(origin.first, origin.second); }
    double _parallax();
    void set_parallax(double parallax) { setParallax(parallax); }
    std::string _originalPlayListEntryGUID();
    std::string _assetEditingPlayListEntryGUID();
    // Transparent black when unreadable.
    QBObjCMediaPlayerColor _explicitColorBackplateColor();
    void set_explicitColorBackplateColor(const QBObjCMediaPlayerColor& c)
    {
        setExplicitColorBackplateColor(c.red, c.green, c.blue, c.alpha);
    }
    double _explicitColorBackplateR() { return backplate(0); }
    double _explicitColorBackplateG() { return backplate(1); }
    double _explicitColorBackplateB() { return backplate(2); }
    double _explicitColorBackplateA() { return backplate(3); }
    void set_explicitColorBackplateR(double v) { setBackplate(0, v); }
    void set_explicitColorBackplateG(double v) { setBackplate(1, v); }
    void set_explicitColorBackplateB(double v) { setBackplate(2, v); }
    void set_explicitColorBackplateA(double v) { setBackplate(3, v); }
    bool _renderExplicitColorBackplate() { return renderExplicitColorBackplateEnabled(); }
    void set_renderExplicitColorBackplate(bool on) { renderExplicitColorBackplate(on); }
    std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> _clipboardRepresentation()
    {
        return clipboardRepresentation();
    }

    // ---- The text style, whole-string values only: nothing when a value is held per character ----
    std::optional<std::string> _fontName();
    void set_fontName(const std::string& name);
    std::optional<std::string> _OSSpecificFontToken();
    void set_OSSpecificFontToken(const std::string& token);
    std::optional<QBObjCMediaPlayerColor> _innerColor();
    void set_innerColor(const QBObjCMediaPlayerColor& c);
    float _innerColorR() { return colorComponent(false, 0); }
    float _innerColorG() { return colorComponent(false, 1); }
    float _innerColorB() { return colorComponent(false, 2); }
    float _innerColorA() { return colorComponent(false, 3); }
    void set_innerColorR(float v) { setColorComponent(false, 0, v); }
    void set_innerColorG(float v) { setColorComponent(false, 1, v); }
    void set_innerColorB(float v) { setColorComponent(false, 2, v); }
    void set_innerColorA(float v) { setColorComponent(false, 3, v); }
    std::optional<QBObjCMediaPlayerColor> _outlineColor();
    void set_outlineColor(const QBObjCMediaPlayerColor& c);
    float _outlineColorR() { return colorComponent(true, 0); }
    float _outlineColorG() { return colorComponent(true, 1); }
    float _outlineColorB() { return colorComponent(true, 2); }
    float _outlineColorA() { return colorComponent(true, 3); }
    void set_outlineColorR(float v) { setColorComponent(true, 0, v); }
    void set_outlineColorG(float v) { setColorComponent(true, 1, v); }
    void set_outlineColorB(float v) { setColorComponent(true, 2, v); }
    void set_outlineColorA(float v) { setColorComponent(true, 3, v); }
    float _pixelHeight();
    void set_pixelHeight(float v);
    float _pixelWidthOutline();
    void set_pixelWidthOutline(float v);
    float _kerningInPixels();
    void set_kerningInPixels(float v);
    float _baselineOffset();
    void set_baselineOffset(float v);
    // Resets the offset whatever the value; reads as false.
    bool _baselineOffsetToDefault() { return false; }
    void set_baselineOffsetToDefault(bool);
    bool _individuallyOutlined();
    void set_individuallyOutlined(bool on);

protected:
    // The engine editor when it is of this wrapper's class.
    virtual QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground* title() const;

private:
    // Reads the title's style, applies `change` and stores it back; nothing on any failure.
    void editStyle(const std::function<unsigned(QBMediaPlayerStringAttribute&)>& change, const char* notifyKey = nullptr);
    // Reads one value of the title's style; false on any failure.
    bool readStyle(const std::function<unsigned(const QBMediaPlayerStringAttribute&)>& read);
    float colorComponent(bool outline, int index);
    void setColorComponent(bool outline, int index, float value);
    double backplate(int index);
    void setBackplate(int index, double value);

    ValueObserver observer_;
};
