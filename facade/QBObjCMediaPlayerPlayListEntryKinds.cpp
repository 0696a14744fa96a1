// The factories and kind-specific messages of the video, title, solid-colour and sound entry
// wrappers.

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualVideo.h"

#include <new>

using namespace QBMediaPlayerStatus;
using Video = QBMediaPlayerPlayListEntryVisualVideo;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using SolidColor = QBMediaPlayerPlayListEntryVisualSolidColor;
using ClipAudio = QBMediaPlayerPlayListEntryAudibleClipAudio;
using Standalone = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;
using Visual = QBMediaPlayerPlayListEntryVisual;
using Audible = QBMediaPlayerPlayListEntryAudible;

namespace {

// Wraps a new entry; null (and the entry deleted) when it is missing or not valid.
template <class W, class Base, class E>
std::unique_ptr<W> wrap(E* made)
{
    // Factories pass the engine's result straight in, so a failed Create or readKind arrives here
    // as null and needs no test of its own at the call.
    if (!made) return nullptr;
    if (!made->IsValid()) {
        delete made;
        return nullptr;
    }
    // The wrapper's constructor takes a Base**, and a pointer to a derived pointer does not
    // convert to that, so the entry is first stored in a variable of exactly the base type.
    Base* handed = made;
    // The constructor clears handed when it takes the entry. If the allocation fails the
    // constructor never runs, handed keeps the entry, and the delete below frees it; otherwise
    // that delete acts on null.
    std::unique_ptr<W> w(new (std::nothrow) W(&handed));
    delete handed;  // still ours when the wrapper could not be made
    return w;
}

// Borrows the engine node from a tree wrapper. The node is not deleted by the callers here, and a
// null result covers a null tree, a refusal and a tree without a node alike.
QBMediaPlayerSerializationObject* nodeOf(const QBObjCMediaPlayerSerializationObject* tree)
{
    QBMediaPlayerSerializationObject* node = nullptr;
    if (!tree || tree->getCPPObject(&node) != 0) return nullptr;
    return node;
}

// The entry a tree holds when it is of kind K; otherwise what was read is deleted.
template <class K, class Base>
Base* readKind(const QBObjCMediaPlayerSerializationObject* tree)
{
    QBMediaPlayerSerializationObject* node = nodeOf(tree);
    if (!node) return nullptr;
    // The engine builds whatever kind the node describes, so the kind can only be checked on the
    // finished entry. A title tree given to the video factory is read in full, fails the cast to K
    // and is deleted.
    Base* e = Base::Create(node);
    if (e && !dynamic_cast<K*>(e)) {
        delete e;
        return nullptr;
    }
    return e;
}

// Both ends are included, so 0.0 and 1.0 pass and 1.01 does not. NaN fails both comparisons and is
// refused as well.
bool unit(double v) { return v >= 0.0 && v <= 1.0; }

}  // namespace

// ---- Video ----

Video* QBObjCMediaPlayerPlayListEntryVisualVideo::video() const { return dynamic_cast<Video*>(playListEntryVisual_); }

QBObjCMediaPlayerPlayListEntryVisualVideo::Wrapper QBObjCMediaPlayerPlayListEntryVisualVideo::CreateWithFileName(
    const std::string& path)
{
    // An empty path is turned away before the engine is asked to open anything.
    if (path.empty()) return nullptr;
    return wrap<QBObjCMediaPlayerPlayListEntryVisualVideo, Visual>(Video::Create(path));
}

QBObjCMediaPlayerPlayListEntryVisualVideo::Wrapper QBObjCMediaPlayerPlayListEntryVisualVideo::CreateWithFileName(
    const std::string& path, QBObjCMediaPlayerPlayListEntryVisualVideo* archetype)
{
    if (path.empty() || !archetype) return nullptr;
    // video() gives null for an empty archetype and for one holding another kind, so the
    // dereference below is reached only with a real video entry. The archetype keeps its entry.
    Video* a = archetype->video();
    if (!a) return nullptr;
    return wrap<QBObjCMediaPlayerPlayListEntryVisualVideo, Visual>(Video::Create(path, *a));
}

QBObjCMediaPlayerPlayListEntryVisualVideo::Wrapper
QBObjCMediaPlayerPlayListEntryVisualVideo::CreateWithSerializationObject(const QBObjCMediaPlayerSerializationObject* tree)
{
    return wrap<QBObjCMediaPlayerPlayListEntryVisualVideo, Visual>(readKind<Video, Visual>(tree));
}

int QBObjCMediaPlayerPlayListEntryVisualVideo::setImporterUserData(QBObjCMediaPlayerImporterUserData* userData)
{
    if (!playListEntryVisual_) return int(NotValid);
    // Passing no user data counts as done and leaves the entry as it is; it does not clear
    // anything. Because this test precedes the kind test, null answers 0 even for an entry that is
    // not a video.
    if (!userData) return int(Success);
    Video* v = video();
    if (!v) return int(Failed);
    QBMediaPlayerImporterUserData* lent = nullptr;
    if (int s = userData->getCPPObject(&lent)) return s;
    // A lender may report success and still have nothing to lend; that counts as a failure rather
    // than being passed to the engine as null.
    if (!lent) return int(Failed);
    return int(v->SetImporterUserData(lent));
}

int QBObjCMediaPlayerPlayListEntryVisualVideo::getImporterUserData(
    std::unique_ptr<QBObjCMediaPlayerImporterUserData>* userData)
{
    if (!playListEntryVisual_) return int(NotValid);
    // Nowhere to put the result is the caller's mistake, not a success.
    if (!userData) return int(BadArgument);
    // An object the caller already holds is kept and nothing is read, so the pointer must be reset
    // first to get the entry's current data.
    if (*userData) return int(Success);
    Video* v = video();
    if (!v) return int(Failed);
    // The data is fetched in two calls. This one passes no destination and asks only for the
    // subtype, because an object of the matching class has to be created before it can be filled.
    int subtype = 0;
    if (unsigned s = v->GetImporterUserData(nullptr, &subtype)) return int(s);
    if (subtype != QBMediaPlayerImporterUserDataQBHD::kSubtype) return int(Failed);
    QBMediaPlayerImporterUserData* copy = QBMediaPlayerImporterUserDataQBHD::Create();
    if (!copy) return int(Failed);
    // The second call fills the new object. Nothing owns copy yet, so a failure has to delete it
    // before returning.
    if (unsigned s = v->GetImporterUserData(copy, nullptr)) {
        delete copy;
        return int(s);
    }
    // The wrapper is given the address of copy so that it can take the object over and clear the
    // pointer, which turns the delete below into a no-op on success.
    userData->reset(new (std::nothrow) QBObjCMediaPlayerImporterUserData(&copy));
    delete copy;  // still ours when the wrapper could not be made
    return *userData ? int(Success) : int(OutOfMemory);
}

int QBObjCMediaPlayerPlayListEntryVisualVideo::setImporterUserDataIsTrivial()
{
    if (!playListEntryVisual_) return int(NotValid);
    Video* v = video();
    return v ? int(v->SetImporterUserDataIsTrivial()) : int(Failed);
}

bool QBObjCMediaPlayerPlayListEntryVisualVideo::fileExistsOnDisk()
{
    // An empty wrapper has no file that could be missing, so it answers true; an entry that is not
    // a video answers false.
    if (!playListEntryVisual_) return true;
    Video* v = video();
    return v && v->FileExistsOnDisk();
}

// ---- Title ----

Title* QBObjCMediaPlayerPlayListEntryVisualTitle::title() const { return dynamic_cast<Title*>(playListEntryVisual_); }

QBObjCMediaPlayerPlayListEntryVisualTitle::Wrapper QBObjCMediaPlayerPlayListEntryVisualTitle::CreateWithTitleString(
    const std::string& text, const QBObjCMediaPlayerStringAttribute* attribute)
{
    if (!attribute) return nullptr;
    QBMediaPlayerStringAttribute* style = nullptr;
    // The style is only borrowed from the attribute wrapper for the call to Create, so it is not
    // deleted here. Unlike an empty path, an empty text is not refused at this level.
    if (attribute->getCPPObject(&style) != 0 || !style) return nullptr;
    return wrap<QBObjCMediaPlayerPlayListEntryVisualTitle, Visual>(Title::Create(text, style));
}

QBObjCMediaPlayerPlayListEntryVisualTitle::Wrapper
QBObjCMediaPlayerPlayListEntryVisualTitle::CreateWithSerializationObject(const QBObjCMediaPlayerSerializationObject* tree)
{
    return wrap<QBObjCMediaPlayerPlayListEntryVisualTitle, Visual>(readKind<Title, Visual>(tree));
}

#define QB_TITLE(call)                               \
    if (!playListEntryVisual_) return int(NotValid); \
    Title* t = title();                              \
    if (!t) return int(Failed);                      \
    return int(t->call);

// QB_TITLE answers 1 for an empty wrapper, then 5 for an entry that is not a title, and only then
// makes the call. It declares a local t, so it can be used once per body.
int QBObjCMediaPlayerPlayListEntryVisualTitle::setOriginalNumFrames(unsigned frames) { QB_TITLE(SetOriginalNumFrames(frames)) }
int QBObjCMediaPlayerPlayListEntryVisualTitle::setExplicitColorBackplateColor(double r, double g, double b, double a)
{
    QB_TITLE(SetExplicitColorBackplateColor(r, g, b, a))
}
int QBObjCMediaPlayerPlayListEntryVisualTitle::getExplicitColorBackplateColor(double* r, double* g, double* b,
                                                                              double* a)
{
    QB_TITLE(GetExplicitColorBackplateColor(r, g, b, a))
}

int QBObjCMediaPlayerPlayListEntryVisualTitle::renderExplicitColorBackplate(bool on)
{
    if (!playListEntryVisual_) return int(NotValid);
    Title* t = title();
    if (!t) return int(Failed);
    // This is a plain field of the title, not an engine call, so there is no status to pass on.
    t->renderExplicitColorBackplate = on;
    return int(Success);
}

bool QBObjCMediaPlayerPlayListEntryVisualTitle::renderExplicitColorBackplateEnabled()
{
    Title* t = title();
    // True is also the answer when there is no title to ask, so true alone does not prove that a
    // title is present.
    return !t || t->renderExplicitColorBackplate;
}

int QBObjCMediaPlayerPlayListEntryVisualTitle::getTitleString(
    std::string* text, std::unique_ptr<QBObjCMediaPlayerStringAttribute>* attribute)
{
    if (!playListEntryVisual_) return int(NotValid);
    Title* t = title();
    if (!t) return int(Failed);
    // Both results are optional and are handled in turn, text first. If reading the style fails,
    // the caller's text has already been replaced although the status is an error.
    if (text) {
        text->clear();
        if (unsigned s = t->GetTitleString(text)) return int(s);
    }
    if (!attribute) return int(Success);
    // Dropped before anything can fail, so an error from here on leaves the caller with null and
    // not with an earlier style.
    attribute->reset();
    auto* style = new (std::nothrow) QBMediaPlayerStringAttribute;
    if (!style) return int(OutOfMemory);
    if (unsigned s = t->GetStringAttribute(style)) {
        delete style;
        return int(s);
    }
    // The same handover as for the user data: the wrapper takes style and clears it, or the
    // allocation fails and the next line frees it.
    attribute->reset(new (std::nothrow) QBObjCMediaPlayerStringAttribute(&style));
    delete style;  // still ours when the wrapper could not be made
    return *attribute ? int(Success) : int(OutOfMemory);
}

// ---- Solid colour ----

QBObjCMediaPlayerPlayListEntryVisualSolidColor::Wrapper QBObjCMediaPlayerPlayListEntryVisualSolidColor::CreateWithNumFrames(
    unsigned frames, unsigned rate, unsigned scale, double red, double green, double blue, double alpha)
{
    // Zero frames, rate or scale is refused, as is a colour part outside 0 to 1: alpha 1.0 passes,
    // alpha 1.5 gives null.
    if (!frames || !rate || !scale || !unit(red) || !unit(green) || !unit(blue) || !unit(alpha)) return nullptr;
    // The engine takes the colour first and the frame numbers last, the reverse of this method.
    // Numbers convert silently between double and unsigned, so a mix-up in the order would still
    // compile.
    return wrap<QBObjCMediaPlayerPlayListEntryVisualSolidColor, Visual>(
        SolidColor::Create(red, green, blue, alpha, frames, rate, scale));
}

QBObjCMediaPlayerPlayListEntryVisualSolidColor::Wrapper
QBObjCMediaPlayerPlayListEntryVisualSolidColor::CreateWithSerializationObject(
    const QBObjCMediaPlayerSerializationObject* tree)
{
    return wrap<QBObjCMediaPlayerPlayListEntryVisualSolidColor, Visual>(readKind<SolidColor, Visual>(tree));
}

// ---- Sound of a file ----

QBObjCMediaPlayerPlayListEntryAudibleAudio::Wrapper QBObjCMediaPlayerPlayListEntryAudibleAudio::CreateWithFileName(
    const std::string& path, unsigned trackIndex)
{
    if (path.empty()) return nullptr;
    // A movie's sound track is tried first and a sound file second. Only a null from the first
    // attempt leads to the second; an entry that is made but not valid is deleted in wrap and
    // gives null.
    Audible* made = ClipAudio::Create(path, trackIndex);
    if (!made) made = Standalone::Create(path, trackIndex);
    return wrap<QBObjCMediaPlayerPlayListEntryAudibleAudio, Audible>(made);
}

QBObjCMediaPlayerPlayListEntryAudibleAudio::Wrapper QBObjCMediaPlayerPlayListEntryAudibleAudio::CreateWithFileName(
    const std::string& path, unsigned trackIndex, QBObjCMediaPlayerPlayListEntryAudibleAudio* archetype)
{
    if (path.empty() || !archetype || !archetype->playListEntryAudible_) return nullptr;
    // The archetype's class decides which kind is made, with no fallback to the other: if the new
    // file does not read as that kind, the result is null.
    if (auto* music = dynamic_cast<Standalone*>(archetype->playListEntryAudible_))
        return wrap<QBObjCMediaPlayerPlayListEntryAudibleAudio, Audible>(Standalone::Create(path, trackIndex, *music));
    if (auto* clip = dynamic_cast<ClipAudio*>(archetype->playListEntryAudible_))
        return wrap<QBObjCMediaPlayerPlayListEntryAudibleAudio, Audible>(ClipAudio::Create(path, trackIndex, *clip));
    return nullptr;
}

QBObjCMediaPlayerPlayListEntryAudibleAudio::Wrapper
QBObjCMediaPlayerPlayListEntryAudibleAudio::CreateWithSerializationObject(const QBObjCMediaPlayerSerializationObject* tree)
{
    // Asks for the common base of the file-based kinds, so clip sound and music both pass the cast
    // in readKind.
    return wrap<QBObjCMediaPlayerPlayListEntryAudibleAudio, Audible>(
        readKind<QBMediaPlayerPlayListEntryAudibleFileBasedAudio, Audible>(tree));
}

bool QBObjCMediaPlayerPlayListEntryAudibleAudio::fileExistsOnDisk()
{
    // Follows the video wrapper: true when empty, false for a sound without a file, otherwise what
    // the entry finds on disk.
    if (!playListEntryAudible_) return true;
    auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(playListEntryAudible_);
    return file && file->FileExistsOnDisk();
}
