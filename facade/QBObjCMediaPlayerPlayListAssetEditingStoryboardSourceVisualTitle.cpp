// The title editor wrappers: over the picture on a secondary track (and in the edit bin), and
// on the storyboard track.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack.h"
#include "facade/QBObjCMediaPlayerFacadeForward.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

using namespace QBMediaPlayerStatus;
using Title = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground;
using TitleBin = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin;
using OnTrack = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack;
using Wrapper = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle;

// The cast yields null for an empty wrapper as well as for another editor class, so callers that
// test only this result answer 1 in both cases. It is virtual: the shared methods below reach the
// storyboard-track editor through the override that follows.
Title* Wrapper::title() const { return dynamic_cast<Title*>(playList_); }
Title* QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack::title() const
{
    return dynamic_cast<OnTrack*>(playList_);
}

// Forms the whole body of a method: it declares a local and returns, and the caller supplies the
// last semicolon. The call text is pasted in as it stands, so it may name the method's parameters.
// Out-pointers go to the engine without a null check here.
#define QB_T(call)                   \
    Title* e = title();              \
    return e ? int(e->call) : int(NotValid)

std::unique_ptr<Wrapper> Wrapper::CreateFromSourceBinAssetTitle(QBObjCMediaPlayerPlayListEntryVisual* entry,
                                                                 unsigned width, unsigned height)
{
    // A zero width or height is refused here, before the entry is unwrapped or an editor is
    // created.
    if (!entry || width == 0 || height == 0) return nullptr;
    QBMediaPlayerPlayListEntryVisual* lent = nullptr;
    if (entry->getCPPObject(&lent) != 0 || !lent) return nullptr;
    // Only a title entry can seed this editor; another visual entry gives null. The entry's
    // pointer is used for the creation call and is not released here.
    auto* t = dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(lent);
    if (!t) return nullptr;
    return qbfacade::wrapNewItem<Wrapper>(TitleBin::Create(t, width, height));
}

int Wrapper::setTotalNumFrames(unsigned f) { QB_T(SetTotalNumFrames(f)); }
int Wrapper::setDurationSeconds(double s) { QB_T(SetDurationSeconds(s)); }
int Wrapper::setTitleString(const std::string& text) { QB_T(SetTitleString(text)); }
int Wrapper::setTitleName(const std::string& name) { QB_T(SetTitleName(name)); }
int Wrapper::setOrigin(double x, double y) { QB_T(SetOrigin(x, y)); }
int Wrapper::getOrigin(double* x, double* y) { QB_T(GetOrigin(x, y)); }
int Wrapper::setParallax(double p) { QB_T(SetParallax(p)); }
int Wrapper::getParallax(double* p) { QB_T(GetParallax(p)); }
int Wrapper::setExplicitColorBackplateColor(double r, double g, double b, double a) { QB_T(SetExplicitColorBackplateColor(r, g, b, a)); }
int Wrapper::getExplicitColorBackplateColor(double* r, double* g, double* b, double* a) { QB_T(GetExplicitColorBackplateColor(r, g, b, a)); }
int Wrapper::renderExplicitColorBackplate(bool on) { QB_T(RenderExplicitColorBackplate(on)); }

#undef QB_T

bool Wrapper::renderExplicitColorBackplateEnabled()
{
    Title* e = title();
    // False covers three cases: an empty wrapper, another editor class and a plate that is
    // switched off. A caller who must tell them apart needs one of the status methods.
    return e && e->RenderExplicitColorBackplateEnabled();
}

namespace {

// The text getters: 1 empty, 2 null out, the text cleared, 1 not a title, the engine's text.
template <class Op>
int textOut(QBMediaPlayerPlayList* object, Title* e, std::string* out, Op op)
{
    // An empty wrapper is reported before a null out-pointer, and neither case touches the text.
    // The class is tested only after clearing, so a wrapper of the wrong kind still leaves the
    // caller with an empty string and not a stale one.
    if (!object) return int(NotValid);
    if (!out) return int(BadArgument);
    out->clear();
    if (!e) return int(NotValid);
    // The engine fills a local string, so anything it wrote before failing never reaches the
    // caller, whose text stays empty.
    std::string value;
    const unsigned s = op(e, &value);
    if (s == Success) *out = std::move(value);
    return int(s);
}

}  // namespace

int Wrapper::getTitleString(std::string* t)
{
    return textOut(playList_, title(), t, [](Title* e, std::string* v) { return e->GetTitleString(v); });
}
int Wrapper::getTitleName(std::string* t)
{
    return textOut(playList_, title(), t, [](Title* e, std::string* v) { return e->GetTitleName(v); });
}
int Wrapper::getOriginalPlayListEntryGUID(std::string* t)
{
    return textOut(playList_, title(), t, [](Title* e, std::string* v) { return e->GetOriginalPlayListEntryGUID(v); });
}
int Wrapper::getAssetEditingPlayListEntryGUID(std::string* t)
{
    return textOut(playList_, title(), t, [](Title* e, std::string* v) { return e->GetAssetEditingPlayListEntryGUID(v); });
}

int Wrapper::setStringAttribute(const QBObjCMediaPlayerStringAttribute* attribute)
{
    if (!playList_) return int(NotValid);
    if (!attribute) return int(BadArgument);
    QBMediaPlayerStringAttribute* lent = nullptr;
    // A nonzero status from the attribute wrapper is returned unchanged; a success that yields no
    // object becomes 5. The title's class is checked last, so a bad attribute is reported ahead of
    // a wrong editor class.
    if (const int s = attribute->getCPPObject(&lent)) return s;
    if (!lent) return int(Failed);
    Title* e = title();
    return e ? int(e->SetStringAttribute(*lent)) : int(NotValid);
}

int Wrapper::getStringAttribute(std::unique_ptr<QBObjCMediaPlayerStringAttribute>* attribute)
{
    if (!playList_) return int(NotValid);
    if (!attribute) return int(BadArgument);
    // The caller's old wrapper is dropped before the class test and the engine read, so on those
    // failures the pointer is null and never shows an earlier title's style.
    attribute->reset();
    Title* e = title();
    if (!e) return int(NotValid);
    // The unique_ptr owns the copy until the read has succeeded, so the early return frees it.
    auto copy = std::make_unique<QBMediaPlayerStringAttribute>();
    if (const unsigned s = e->GetStringAttribute(copy.get())) return int(s);
    // The new wrapper receives the address of this raw pointer so that it can take the object and
    // clear the pointer. The delete below then acts on null, which does nothing, and the same line
    // serves both outcomes.
    QBMediaPlayerStringAttribute* handed = copy.release();
    *attribute = std::make_unique<QBObjCMediaPlayerStringAttribute>(&handed);
    delete handed;  // still ours only when the wrapper did not take it
    return 0;
}

std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> Wrapper::clipboardRepresentation()
{
    // The template argument limits this to edit-bin titles: an editor on a secondary track has the
    // same wrapper class but gives null.
    return qbfacade::binClipboardRepresentation<TitleBin>(playList_);
}

// ---- Binding accessors ----

std::string Wrapper::_titleString()
{
    // The status is dropped, and a failed read gives the empty string, which looks the same as an
    // empty title. Callers that need the difference use getTitleString.
    std::string t;
    getTitleString(&t);
    return t;
}
std::string Wrapper::_titleName()
{
    std::string t;
    getTitleName(&t);
    return t;
}
std::string Wrapper::_originalPlayListEntryGUID()
{
    std::string t;
    getOriginalPlayListEntryGUID(&t);
    return t;
}
std::string Wrapper::_assetEditingPlayListEntryGUID()
{
    std::string t;
    getAssetEditingPlayListEntryGUID(&t);
    return t;
}
std::pair<float, float> Wrapper::_origin()
{
    double x = 0, y = 0;
    // Both coordinates fall back together, so a half-written pair is never shown. The engine's
    // doubles are narrowed to float, so a large or finely fractional origin can come back slightly
    // rounded.
    if (getOrigin(&x, &y) != 0) return {0.0f, 0.0f};
    return {float(x), float(y)};
}
double Wrapper::_parallax() { return qbfacade::value(this, &Wrapper::getParallax); }
QBObjCMediaPlayerColor Wrapper::_explicitColorBackplateColor()
{
    QBObjCMediaPlayerColor c;
    // Returns a fresh default colour on failure instead of c, which the engine may have partly
    // filled.
    if (getExplicitColorBackplateColor(&c.red, &c.green, &c.blue, &c.alpha) != 0) return {};
    return c;
}
double Wrapper::backplate(int index)
{
    double c[4] = {0, 0, 0, 0};
    if (getExplicitColorBackplateColor(&c[0], &c[1], &c[2], &c[3]) != 0) return 0.0;
    return c[index];
}
// A failed read writes nothing: the other components must not be zeroed by a guess.
void Wrapper::setBackplate(int index, double value)
{
    // The engine takes the plate colour only as a whole, so the other three components are read
    // first and sent back unchanged. With (0.2, 0.4, 0.6, 1), setBackplate(3, 0.5) sends (0.2,
    // 0.4, 0.6, 0.5).
    double c[4] = {0, 0, 0, 0};
    if (getExplicitColorBackplateColor(&c[0], &c[1], &c[2], &c[3]) != 0) return;
    c[index] = value;
    setExplicitColorBackplateColor(c[0], c[1], c[2], c[3]);
}

// ---- The text style ----

void Wrapper::editStyle(const std::function<unsigned(QBMediaPlayerStringAttribute&)>& change, const char* notifyKey)
{
    // All style setters run through here. The engine exchanges the style as one object, so a local
    // copy is read, changed and stored whole, which keeps the font when only a colour changes.
    Title* e = title();
    if (!e) return;
    QBMediaPlayerStringAttribute style;
    if (e->GetStringAttribute(&style) != Success) return;
    // The change runs before the observer is told, so a refused value leaves the title untouched
    // and sends no notification.
    if (change(style) != Success) return;
    // The style was copied before this call, so an observer must not edit the title's style from
    // here: the store below would overwrite that edit.
    if (notifyKey && observer_) observer_(notifyKey, false);
    e->SetStringAttribute(style);
    // The store's status is not examined, so each "before" call is matched by an "after" call even
    // when the engine refuses the style. Observers that count the pairs depend on this.
    if (notifyKey && observer_) observer_(notifyKey, true);
}

bool Wrapper::readStyle(const std::function<unsigned(const QBMediaPlayerStringAttribute&)>& read)
{
    Title* e = title();
    if (!e) return false;
    // The callback sees a temporary copy that dies on return, so it must copy out what it needs
    // and keep no reference to the style.
    QBMediaPlayerStringAttribute style;
    if (e->GetStringAttribute(&style) != Success) return false;
    return read(style) == Success;
}

std::optional<std::string> Wrapper::_fontName()
{
    std::string v;
    // A failed read becomes nullopt, which keeps "no single value" apart from a font name that is
    // really empty.
    if (!readStyle([&](const QBMediaPlayerStringAttribute& s) { return s.GetFontName(&v); })) return std::nullopt;
    return v;
}
void Wrapper::set_fontName(const std::string& name)
{
    editStyle([&](QBMediaPlayerStringAttribute& s) { return s.SetFontName(name); });
}
std::optional<std::string> Wrapper::_OSSpecificFontToken()
{
    std::string v;
    if (!readStyle([&](const QBMediaPlayerStringAttribute& s) { return s.GetOSSpecificFontToken(&v); }))
        return std::nullopt;
    return v;
}
void Wrapper::set_OSSpecificFontToken(const std::string& token)
{
    editStyle([&](QBMediaPlayerStringAttribute& s) { return s.SetOSSpecificFontToken(token); });
}

namespace {

QBObjCMediaPlayerColor toColor(const QBMediaPlayerStringColor& c) { return {c.red, c.green, c.blue, c.alpha}; }
QBMediaPlayerStringColor fromColor(const QBObjCMediaPlayerColor& c)
{
    // The facade colour holds doubles and the style holds floats. A component such as 0.1 is
    // rounded here, so a colour read back may not compare equal to the one that was set.
    return QBMediaPlayerStringColor(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}
unsigned readColor(const QBMediaPlayerStringAttribute& s, bool outline, QBMediaPlayerStringColor* c)
{
    return outline ? s.GetOutlineColor(c) : s.GetInnerColor(c);
}
unsigned writeColor(QBMediaPlayerStringAttribute& s, bool outline, const QBMediaPlayerStringColor& c)
{
    return outline ? s.SetOutlineColor(c) : s.SetInnerColor(c);
}
float& componentOf(QBMediaPlayerStringColor& c, int index)
{
    // Any index other than 0, 1 or 2 selects alpha. The result refers into the colour passed in,
    // so assigning to it changes that colour.
    return index == 0 ? c.red : index == 1 ? c.green : index == 2 ? c.blue : c.alpha;
}

}  // namespace

std::optional<QBObjCMediaPlayerColor> Wrapper::_innerColor()
{
    QBMediaPlayerStringColor c;
    if (!readStyle([&](const QBMediaPlayerStringAttribute& s) { return s.GetInnerColor(&c); })) return std::nullopt;
    return toColor(c);
}
void Wrapper::set_innerColor(const QBObjCMediaPlayerColor& c)
{
    // No key is passed, so setting the whole colour does not call the observer; only the component
    // setters do.
    editStyle([&](QBMediaPlayerStringAttribute& s) { return s.SetInnerColor(fromColor(c)); });
}
std::optional<QBObjCMediaPlayerColor> Wrapper::_outlineColor()
{
    QBMediaPlayerStringColor c;
    if (!readStyle([&](const QBMediaPlayerStringAttribute& s) { return s.GetOutlineColor(&c); })) return std::nullopt;
    return toColor(c);
}
void Wrapper::set_outlineColor(const QBObjCMediaPlayerColor& c)
{
    editStyle([&](QBMediaPlayerStringAttribute& s) { return s.SetOutlineColor(fromColor(c)); });
}
float Wrapper::colorComponent(bool outline, int index)
{
    QBMediaPlayerStringColor c;
    if (!readStyle([&](const QBMediaPlayerStringAttribute& s) { return readColor(s, outline, &c); })) return 0.0f;
    return componentOf(c, index);
}
void Wrapper::setColorComponent(bool outline, int index, float value)
{
    editStyle(
        [&](QBMediaPlayerStringAttribute& s) {
            QBMediaPlayerStringColor c;
            // A nonzero status ends the edit inside editStyle before the observer or the store is
            // reached, so the other components are never replaced by defaults.
            if (const unsigned st = readColor(s, outline, &c)) return st;
            // For example, set_outlineColorG(0.5) arrives as outline true, index 1, and turns (1,
            // 0, 0, 1) into (1, 0.5, 0, 1). The key "_outlineColor" is then announced, because the
            // whole colour has changed too.
            componentOf(c, index) = value;
            return writeColor(s, outline, QBMediaPlayerStringColor(c.red, c.green, c.blue, c.alpha));
        },
        outline ? "_outlineColor" : "_innerColor");
}

// Generates a getter and setter pair for one float of the style. The getter answers 0 on failure
// even if the engine wrote to v, so 0 can mean either a real zero or no single value. The setter
// passes no key and so tells no observer.
#define QB_STYLE_FLOAT(getter, Get, setter, Set)                                                             \
    float Wrapper::getter()                                                                                  \
    {                                                                                                        \
        float v = 0;                                                                                         \
        return readStyle([&](const QBMediaPlayerStringAttribute& s) { return s.Get(&v); }) ? v : 0.0f;       \
    }                                                                                                        \
    void Wrapper::setter(float v)                                                                            \
    {                                                                                                        \
        editStyle([&](QBMediaPlayerStringAttribute& s) { return s.Set(v); });                                \
    }

QB_STYLE_FLOAT(_pixelHeight, GetPixelHeight, set_pixelHeight, SetPixelHeight)
QB_STYLE_FLOAT(_pixelWidthOutline, GetPixelWidthOutline, set_pixelWidthOutline, SetPixelWidthOutline)
QB_STYLE_FLOAT(_kerningInPixels, GetKerning, set_kerningInPixels, SetKerning)
QB_STYLE_FLOAT(_baselineOffset, GetBaselineOffset, set_baselineOffset, SetBaselineOffset)

#undef QB_STYLE_FLOAT

void Wrapper::set_baselineOffsetToDefault(bool)
{
    // The argument is ignored, so passing false resets the offset as well. The rest of the style
    // is kept, as in any other style edit.
    editStyle([](QBMediaPlayerStringAttribute& s) { return s.SetBaselineOffsetToDefault(); });
}
bool Wrapper::_individuallyOutlined()
{
    bool v = false;
    // The read must succeed and the flag must be set, so an unreadable style and a false flag look
    // the same.
    return readStyle([&](const QBMediaPlayerStringAttribute& s) { return s.GetIsIndividuallyOutlined(&v); }) && v;
}
void Wrapper::set_individuallyOutlined(bool on)
{
    editStyle([&](QBMediaPlayerStringAttribute& s) { return s.SetIsIndividuallyOutlined(on); });
}
