/*
 * Holds what one playlist frame needs for rendering, as ordered lists of visual or audible nodes
 * that a record owns once they are pushed. Pushing a visual node files it under its image GUIDs
 * and chooses the resolution it is decoded at. Later steps bring origins to the record's
 * resolution, sort the nodes into lists of import and drawing work, and move a copy into another
 * record for compositing. Attached images and importer user data have one owner at a time and
 * change hands in these steps, so the order of calls matters. The node list and the GUID map are
 * used under lock_, unless the caller passes false for `lock`.
 */
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <type_traits>

using namespace QBMediaPlayerStatus;
using Res = QBMediaPlayerEnums::Resolution;

namespace {

// Locks only when asked: false means the caller holds the lock or owns the record alone.
std::unique_lock<std::mutex> maybeLock(std::mutex& m, bool lock)
{
    // A deferred guard is tied to the mutex but does not own it, so its destructor leaves a lock
    // held by the caller alone.
    return lock ? std::unique_lock<std::mutex>(m) : std::unique_lock<std::mutex>(m, std::defer_lock);
}

// Declared apart from the definition because the attribute, which lets the compiler check
// arguments against the format, is not accepted in this position on a definition.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    // Output is cut at 255 characters plus the terminator, so a long file name can lose the end of
    // its line, newline included.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Printed through "%s" because the finished line may hold percent signs, from a file name for
    // instance, which must not be read as a format again.
    std::printf("%s", line);
}

// How many times smaller than full size a resolution's frames are; false for no resolution.
bool shrinkOf(Res r, double* k)
{
    switch (r) {
    case QBMediaPlayerEnums::ResolutionFull: *k = 1.0; return true;
    case QBMediaPlayerEnums::ResolutionHalf: *k = 2.0; return true;
    case QBMediaPlayerEnums::ResolutionQuarter: *k = 4.0; return true;
    case QBMediaPlayerEnums::ResolutionEighth: *k = 8.0; return true;
    // `k` is left as it was, so callers give it a starting value and test the result.
    default: return false;
    }
}

// Each node lets go of what it holds before it is deleted.
template <class Nodes>
void destroyNodes(Nodes* nodes)
{
    for (auto* n : *nodes) {
        // Null slots are tolerated in the list and simply dropped.
        if (!n) continue;
        n->Clear();
        delete n;
    }
    nodes->clear();
}

// A getter's answer: 2 without somewhere to put it.
template <class T>
unsigned readOut(T* out, const T& value)
{
    if (!out) return BadArgument;
    *out = value;
    return Success;
}

}  // namespace

unsigned QBMediaPlayerPlayListRenderInfo::GetPlayListFrameIndex(unsigned* index) const
{
    return readOut(index, playListFrameIndex_);
}

// ---- Visual nodes ----

QBMediaPlayerPlayListRenderInfoVisualNode::~QBMediaPlayerPlayListRenderInfoVisualNode()
{
    // The node owns its attached images. Whoever hands them to another node must null the pointers
    // here, or they are deleted twice.
    delete leftEyeAttachedImage;
    delete rightEyeAttachedImage;
}

void QBMediaPlayerPlayListRenderInfoVisualNode::Clear()
{
    delete leftEyeAttachedImage;
    delete rightEyeAttachedImage;
    // Nulled so that the destructor, which runs after Clear when a record destroys its nodes, does
    // not delete them again.
    leftEyeAttachedImage = rightEyeAttachedImage = nullptr;
    opacity = 1.0;
    parallax = 0.0;
    // 1.0 is the neutral scale, which DeriveOne takes as no scaling. The GUIDs, the effects and
    // the frame index are not reset here.
    scaleX = scaleY = 1.0;
    originX = originY = 0.0;
    parallaxApplied = originApplied = false;
    implicitAlpha = false;
    originResolution = QBMediaPlayerEnums::ResolutionNotSet;
    leftEyeComposited = rightEyeComposited = false;
    decodeResolution = QBMediaPlayerEnums::ResolutionNotSet;
    sourceFrameWidth = sourceFrameHeight = 0;
}

void QBMediaPlayerPlayListRenderInfoVisualNode::DebugOutput() const
{
    print("  Left Eye GUID:%s\n", leftEyeImageGUID.Get().c_str());
    print("  Right Eye GUID:%s\n", rightEyeImageGUID.Get().c_str());
}

void QBMediaPlayerPlayListRenderInfoVisualNode::CopyBaseFields(const QBMediaPlayerPlayListRenderInfoVisualNode& o)
{
    opacity = o.opacity;
    parallax = o.parallax;
    parallaxApplied = o.parallaxApplied;
    effects = o.effects;
    originX = o.originX;
    originY = o.originY;
    originApplied = o.originApplied;
    originResolution = o.originResolution;
    scaleX = o.scaleX;
    scaleY = o.scaleY;
    // Copies the pointers, not the images, so two nodes now claim the same ones. The caller has to
    // null one side before either node is destroyed; SoftCopyTransferForCompositing does so on
    // success and on failure. The target should be a new node, as images it already had are not
    // deleted here.
    leftEyeAttachedImage = o.leftEyeAttachedImage;
    rightEyeAttachedImage = o.rightEyeAttachedImage;
    implicitAlpha = o.implicitAlpha;
    entryGUID = o.entryGUID;
    playListFrameIndex = o.playListFrameIndex;
    leftEyeImageGUID = o.leftEyeImageGUID;
    rightEyeImageGUID = o.rightEyeImageGUID;
    leftEyeComposited = o.leftEyeComposited;
    rightEyeComposited = o.rightEyeComposited;
    decodeResolution = o.decodeResolution;
    sourceFrameWidth = o.sourceFrameWidth;
    sourceFrameHeight = o.sourceFrameHeight;
}

// Goes through the assignment, so copy construction also takes the user data away from `o`. The
// assignment deletes the old pointer first and so relies on it starting out null.
QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties::ImportProperties(const ImportProperties& o)
    : QBMediaPlayerKeyedQueueEntry<std::string>(o)
{
    *this = o;
}

QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties&
QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties::operator=(const ImportProperties& o)
{
    // Without this test a self-assignment would delete the user data and then null the pointer to
    // it.
    if (this == &o) return *this;
    SetBigCounter(o.GetBigCounter());
    fileName = o.fileName;
    sourceFrameIndex = o.sourceFrameIndex;
    codecFourCC = o.codecFourCC;
    swapChannels = o.swapChannels;
    importGUID = o.importGUID;
    leftEyeImageGUID = o.leftEyeImageGUID;
    rightEyeImageGUID = o.rightEyeImageGUID;
    playListFrameIndex = o.playListFrameIndex;
    colorSpace = o.colorSpace;
    bitDepth = o.bitDepth;
    resolution = o.resolution;
    stereo = o.stereo;
    entryGUID = o.entryGUID;
    delete importerUserData;
    // Ownership moves although `o` is const: the source is left without user data, and two copies
    // can't both delete it. After a chain of copies the last one holds the data.
    importerUserData = o.importerUserData;
    o.importerUserData = nullptr;
    return *this;
}

QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties::~ImportProperties() { delete importerUserData; }

QBMediaPlayerPlayListRenderInfoVisualNodeVideo::~QBMediaPlayerPlayListRenderInfoVisualNodeVideo()
{
    delete importerUserData;
}

void QBMediaPlayerPlayListRenderInfoVisualNodeVideo::Clear()
{
    fileName.clear();
    sourceFrameIndex = 0;
    codecFourCC = 0;
    swapChannels = false;
    delete importerUserData;
    importerUserData = nullptr;
    // The base part comes last and releases the attached images; the user data above belongs to
    // this class alone.
    QBMediaPlayerPlayListRenderInfoVisualNode::Clear();
}

// Moves as well as copies: the node gives up its user data. Colour space, bit depth, stereo and
// entry GUID are not set here; GetFrameCreationVectors adds them.
void QBMediaPlayerPlayListRenderInfoVisualNodeVideo::GetImportProperties(ImportProperties* p)
{
    if (!p) return;
    p->fileName = fileName;
    p->sourceFrameIndex = sourceFrameIndex;
    p->codecFourCC = codecFourCC;
    p->swapChannels = swapChannels;
    p->importGUID = importGUID;
    p->leftEyeImageGUID = leftEyeImageGUID;
    p->rightEyeImageGUID = rightEyeImageGUID;
    p->playListFrameIndex = playListFrameIndex;
    // The importer is asked for the resolution DeriveOne chose for this node, which can differ
    // from the record's.
    p->resolution = decodeResolution;
    // Whatever the target held is released first. The node's pointer is then nulled, so a second
    // call on the same node hands out no user data.
    delete p->importerUserData;
    p->importerUserData = importerUserData;
    importerUserData = nullptr;
}

void QBMediaPlayerPlayListRenderInfoVisualNodeVideo::CopyFrom(const QBMediaPlayerPlayListRenderInfoVisualNodeVideo& o)
{
    // Brings over the image pointers too, so the sharing rule of CopyBaseFields applies to this
    // copy.
    CopyBaseFields(o);
    fileName = o.fileName;
    sourceFrameIndex = o.sourceFrameIndex;
    codecFourCC = o.codecFourCC;
    importGUID = o.importGUID;
    swapChannels = o.swapChannels;
    // The user data is never shared: the copy takes its own.
    importerUserData = QBMediaPlayerImporterUserData::Copy(o.importerUserData);
}

// Fills in what the node knows about itself. Frame size, colour format, resolution and stereo
// belong to the record and are added by GetFrameCreationVectors.
void QBMediaPlayerPlayListRenderInfoVisualNodeTitle::GetRenderProperties(RenderProperties* p) const
{
    if (!p) return;
    p->titleText = titleText;
    p->stringAttribute = stringAttribute;
    p->parallax = parallax;
    p->originX = originX;
    p->originY = originY;
    p->scaleX = scaleX;
    p->scaleY = scaleY;
    p->leftEyeImageGUID = leftEyeImageGUID;
    p->rightEyeImageGUID = rightEyeImageGUID;
    p->playListFrameIndex = playListFrameIndex;
    p->implicitAlpha = implicitAlpha;
}

void QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor::Clear()
{
    red = green = blue = alpha = 0.0;
    // The base part is reset as well, so attached images are released along with the colour.
    QBMediaPlayerPlayListRenderInfoVisualNode::Clear();
}

void QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor::DebugOutput() const
{
    print("Solid Color - R:%0.2f  G:%0.2f  B:%0.2f  A:%0.2f", red, green, blue, alpha);
    QBMediaPlayerPlayListRenderInfoVisualNode::DebugOutput();
}

// ---- Visual record ----

QBMediaPlayerPlayListRenderInfoVisual::QBMediaPlayerPlayListRenderInfoVisual()
{
    // Stamped at construction; a record filled by SoftCopyTransferForCompositing takes over the
    // source's time instead.
    QBMediaPlayerOSUtilities::GetTime(&creationTime_);
}

QBMediaPlayerPlayListRenderInfoVisual::~QBMediaPlayerPlayListRenderInfoVisual() { Clear(true); }

// Returns the record to its starting state for reuse, except that the frame dimensions and the
// creation time stay. `lock` covers the node list and the map, not the plain fields reset before
// it.
unsigned QBMediaPlayerPlayListRenderInfoVisual::Clear(bool lock)
{
    if (!valid_) return NotValid;
    playListFrameIndex_ = 0;
    cancelled_ = false;
    for (double& c : background_) c = 0.0;
    colorSpace_ = QBMediaPlayerEnums::ColorSpaceBGRA;
    bitDepth_ = QBMediaPlayerEnums::BitDepth8;
    resolution_ = QBMediaPlayerEnums::ResolutionNotSet;
    stereo_ = false;
    auto g = maybeLock(lock_, lock);
    destroyNodes(&nodes_);
    // The map holds bare pointers to the nodes just deleted, so it has to be emptied in the same
    // locked step.
    guidMap_.clear();
    return Success;
}

// Lists the keys a node is filed under; pushing and removing both use it, so they agree as long as
// the node's GUIDs and stereo_ stay the same in between. A stereo video node gives three keys:
// left eye, import, right eye. A mono title gives one.
unsigned QBMediaPlayerPlayListRenderInfoVisual::GuidKeys(const Node* node, std::vector<std::string>* keys) const
{
    switch (node->GetType()) {
    case Node::TypeVideo: {
        auto* v = dynamic_cast<const QBMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node);
        // The node calls itself a video but is of another class, so it has no import GUID to read.
        if (!v) return Failed;
        keys->push_back(node->leftEyeImageGUID.Get());
        keys->push_back(v->importGUID.Get());
        break;
    }
    case Node::TypeSolidColor:
    case Node::TypeTitle: keys->push_back(node->leftEyeImageGUID.Get()); break;
    default: return BadArgument;
    }
    if (stereo_) keys->push_back(node->rightEyeImageGUID.Get());
    return Success;
}

unsigned QBMediaPlayerPlayListRenderInfoVisual::PushUnsynced(Node** node)
{
    std::vector<std::string> keys;
    // Done before anything is changed: on an unknown node type the record stays as it was and the
    // node still belongs to the caller.
    if (unsigned s = GuidKeys(*node, &keys)) return s;
    for (const auto& k : keys) guidMap_.emplace(k, *node);  // the first node keeps a key
    nodes_.push_back(*node);
    *node = nullptr;
    // The node is measured against the resolution set so far. If none is set yet, SetResolution
    // does this later for the nodes already present.
    DeriveOne(nodes_.back());
    return Success;
}

unsigned QBMediaPlayerPlayListRenderInfoVisual::PushBackRenderInfoVisualNode(Node** node, bool lock)
{
    // Ownership passes on success only: the caller's pointer is nulled then, and after a failure
    // the caller still has to delete the node.
    if (!node || !*node) return BadArgument;
    auto g = maybeLock(lock_, lock);
    return PushUnsynced(node);
}

unsigned QBMediaPlayerPlayListRenderInfoVisual::PopFrontRenderInfoVisualNode(bool lock)
{
    // Emptiness is tested under the lock, where no push can interleave.
    auto g = maybeLock(lock_, lock);
    // An empty list makes index 0 out of range, which comes back as Failed.
    return RemoveUnsynced(0);
}

unsigned QBMediaPlayerPlayListRenderInfoVisual::RemoveRenderInfoVisualNode(std::size_t index, bool lock)
{
    auto g = maybeLock(lock_, lock);
    return RemoveUnsynced(index);
}

unsigned QBMediaPlayerPlayListRenderInfoVisual::RemoveUnsynced(std::size_t index)
{
    if (index >= nodes_.size()) return Failed;
    Node* node = nodes_[index];
    if (node) {
        std::vector<std::string> keys;
        // The keys must be read while the node still exists. If they can't be, the node stays in
        // the list.
        if (unsigned s = GuidKeys(node, &keys)) return s;
        for (const auto& k : keys) {
            auto it = guidMap_.find(k);
            // When two nodes share a GUID the map names the first one pushed. The identity test
            // keeps the removal of the second from taking away the first one's key.
            if (it != guidMap_.end() && it->second == node) guidMap_.erase(it);
        }
        delete node;
    }
    nodes_.erase(nodes_.begin() + std::ptrdiff_t(index));
    return Success;
}

// Chooses a decode resolution that suits the node's scale and adjusts the scale to match, so the
// picture keeps its size on screen. It writes both back into the node, so a further call starts
// from the adjusted values.
void QBMediaPlayerPlayListRenderInfoVisual::DeriveOne(Node* n)
{
    if (!n || resolution_ == QBMediaPlayerEnums::ResolutionNotSet) return;
    // Allows for rounding errors of up to about 1e-9 around 1.0. Both axes must pass for the node
    // to take the record's resolution unchanged.
    auto trivial = [](double s) { return s > 0.999999999 && s < 1.000000001; };
    if (trivial(n->scaleX) && trivial(n->scaleY)) {
        n->decodeResolution = resolution_;
        return;
    }
    // The larger axis decides, so the less reduced one keeps enough detail: 0.4 by 0.8 counts as
    // 0.8 and falls in the middle range.
    const double m = std::max(n->scaleX, n->scaleY);
    // A resolution set earlier is kept as the starting point; otherwise the record's is used.
    if (n->decodeResolution == QBMediaPlayerEnums::ResolutionNotSet) n->decodeResolution = resolution_;
    struct Row {
        double lo, hi;  // m in [lo, hi)
        Res from, to;
        double factor;
    };
    // `factor` is the size of a `from` frame relative to a `to` frame. At full resolution with
    // scale 0.4, the last row decodes at a quarter and multiplies by 4, giving 1.6: a quarter-size
    // picture at 1.6 is as large as a full one at 0.4. At half resolution with scale 1.5, the
    // second row decodes at full and gives 0.75. Combinations without a row, such as an eighth at
    // any scale, are left alone.
    static const Row rows[] = {
        {1.0, 1e308, QBMediaPlayerEnums::ResolutionQuarter, QBMediaPlayerEnums::ResolutionFull, 0.25},
        {1.0, 1e308, QBMediaPlayerEnums::ResolutionHalf, QBMediaPlayerEnums::ResolutionFull, 0.5},
        {0.5, 1.0, QBMediaPlayerEnums::ResolutionQuarter, QBMediaPlayerEnums::ResolutionHalf, 0.5},
        {0.5, 1.0, QBMediaPlayerEnums::ResolutionFull, QBMediaPlayerEnums::ResolutionHalf, 2.0},
        {-1e308, 0.5, QBMediaPlayerEnums::ResolutionHalf, QBMediaPlayerEnums::ResolutionQuarter, 2.0},
        {-1e308, 0.5, QBMediaPlayerEnums::ResolutionFull, QBMediaPlayerEnums::ResolutionQuarter, 4.0},
    };
    for (const Row& r : rows) {
        if (m >= r.lo && m < r.hi && n->decodeResolution == r.from) {
            n->decodeResolution = r.to;
            n->scaleX *= r.factor;
            n->scaleY *= r.factor;
            return;
        }
    }
}

unsigned QBMediaPlayerPlayListRenderInfoVisual::DeriveRenderNodeResolutions(int index, bool lock)
{
    auto g = maybeLock(lock_, lock);
    // A negative index means the whole list. An index past the end does nothing and still returns
    // Success.
    if (index < 0) {
        for (Node* n : nodes_) DeriveOne(n);
    } else if (std::size_t(index) < nodes_.size()) {
        DeriveOne(nodes_[std::size_t(index)]);
    }
    return Success;
}

unsigned QBMediaPlayerPlayListRenderInfoVisual::TransformNodeOriginsToResolution(bool lock)
{
    if (!valid_) return NotValid;
    auto g = maybeLock(lock_, lock);
    for (Node* n : nodes_) {
        // Nodes already at the record's resolution are skipped, which makes a repeated call
        // harmless: the origins are not divided twice.
        if (!n || n->originResolution == resolution_) continue;
        // An origin without a resolution is at full resolution; a record without one leaves
        // the origins there.
        double toFull = 1.0, shrink = 1.0;
        // An unknown resolution value gives no factor to work with, so that node is passed over
        // untouched.
        if (n->originResolution != QBMediaPlayerEnums::ResolutionNotSet && !shrinkOf(n->originResolution, &toFull))
            continue;
        // Goes by way of full resolution: an origin of 100 at half becomes 200 at full, then 50
        // for a record at a quarter.
        n->originX *= toFull;
        n->originY *= toFull;
        // Marks the origin as full size before the second step, so that the node is consistent if
        // the record has no resolution and the loop moves on.
        n->originResolution = QBMediaPlayerEnums::ResolutionNotSet;
        if (!shrinkOf(resolution_, &shrink)) continue;
        n->originX /= shrink;
        n->originY /= shrink;
        n->originResolution = resolution_;
    }
    return Success;
}

unsigned QBMediaPlayerPlayListRenderInfoVisual::GetGUIDMapKeys(std::set<std::string>* keys, bool lock)
{
    if (!keys) return BadArgument;
    auto g = maybeLock(lock_, lock);
    // Keys are added without emptying the set first, so a caller can gather those of several
    // records in one set.
    for (const auto& [k, n] : guidMap_) keys->insert(k);
    return Success;
}

// Splits the nodes by kind into the work lists for importing and drawing, keeping their order
// within each kind. It is meant to run once per filled record, because the user data of video
// nodes leaves with the import properties.
unsigned QBMediaPlayerPlayListRenderInfoVisual::GetFrameCreationVectors(
    std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties>* imports,
    std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties>* solids,
    std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties>* titles, bool lock)
{
    if (!imports || !solids || !titles) return BadArgument;
    // Emptied before the nodes are read, so results of an earlier frame do not mix with this
    // one's.
    imports->clear();
    solids->clear();
    titles->clear();
    auto g = maybeLock(lock_, lock);
    // Titles and solid colours are drawn at the record's own frame format.
    auto atRecordFormat = [this](auto& p) {
        p.frameWidth = frameWidth_;
        p.frameHeight = frameHeight_;
        p.colorSpace = colorSpace_;
        p.bitDepth = bitDepth_;
        p.resolution = resolution_;
        p.stereo = stereo_;
    };
    for (Node* n : nodes_) {
        if (!n) continue;
        switch (n->GetType()) {
        case Node::TypeTitle: {
            auto* t = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeTitle*>(n);
            // A node whose class does not match its type is skipped, and the call still succeeds.
            if (!t) break;
            QBMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties p;
            t->GetRenderProperties(&p);
            atRecordFormat(p);
            p.entryGUID = n->entryGUID;
            titles->push_back(std::move(p));
            break;
        }
        case Node::TypeSolidColor: {
            auto* s = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor*>(n);
            if (!s) break;
            QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties p;
            p.red = s->red;
            p.green = s->green;
            p.blue = s->blue;
            p.alpha = s->alpha;
            p.leftEyeImageGUID = n->leftEyeImageGUID;
            p.rightEyeImageGUID = n->rightEyeImageGUID;
            p.playListFrameIndex = n->playListFrameIndex;
            // The same format step as for titles; position and scale are not part of what a solid
            // colour is given here.
            atRecordFormat(p);
            solids->push_back(p);
            break;
        }
        case Node::TypeVideo: {
            auto* v = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeVideo*>(n);
            if (!v) break;
            QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties p;
            v->GetImportProperties(&p);
            // The resolution is not overwritten with the record's, because GetImportProperties has
            // already set the one chosen for this node.
            p.colorSpace = colorSpace_;
            p.bitDepth = bitDepth_;
            p.stereo = stereo_;
            p.entryGUID = n->entryGUID;
            // If the vector copies its elements while growing, the user data moves along by the
            // same rule, and the emptied originals have nothing left to delete.
            imports->push_back(p);  // the copy takes the user data
            break;
        }
        default: break;
        }
    }
    return Success;
}

// Fills this record with copies of the source's nodes and moves the attached images over to them.
// The source keeps its nodes but loses its images once everything has worked; on failure it keeps
// the images too.
unsigned QBMediaPlayerPlayListRenderInfoVisual::SoftCopyTransferForCompositing(QBMediaPlayerPlayListRenderInfoVisual* source,
                                                                               bool lock)
{
    if (!valid_) return NotValid;
    // Takes lock_ itself whatever `lock` says, so the caller must not hold it. The record is
    // emptied even when the source then turns out to be unusable.
    Clear(true);
    if (!source || !source->valid_) return BadArgument;
    playListFrameIndex_ = source->playListFrameIndex_;
    std::copy(source->background_, source->background_ + 4, background_);
    cancelled_ = source->cancelled_;
    frameWidth_ = source->frameWidth_;
    frameHeight_ = source->frameHeight_;
    colorSpace_ = source->colorSpace_;
    bitDepth_ = source->bitDepth_;
    // resolution_ and stereo_ must be in place before the nodes are copied: PushUnsynced derives
    // the decode resolution from the first and decides from the second whether to file the
    // right-eye GUID.
    resolution_ = source->resolution_;
    stereo_ = source->stereo_;
    creationTime_ = source->creationTime_;
    unsigned status = Success;
    {
        auto g = maybeLock(lock_, lock);
        for (Node* n : source->nodes_) {
            if (!n) continue;
            Node* copy = nullptr;
            // A plain node of the source's kind (5 when the node is not of the class its type
            // names), filled by `fill`.
            auto copyAs = [&](auto* typed, auto fill) {
                using Kind = std::remove_pointer_t<decltype(typed)>;
                if (!typed) {
                    status = Failed;
                    return;
                }
                // An allocation failure leaves `copy` null, which the test after the switch turns
                // into Failed.
                auto* c = new (std::nothrow) Kind();
                if (c) fill(c, *typed);
                copy = c;
            };
            switch (n->GetType()) {
            case Node::TypeVideo:
                // CopyFrom duplicates the importer user data, so the source's nodes keep theirs.
                copyAs(dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeVideo*>(n),
                       [](auto* c, const auto& v) { c->CopyFrom(v); });
                break;
            case Node::TypeTitle:
                copyAs(dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeTitle*>(n), [](auto* c, const auto& t) {
                    c->CopyBaseFields(t);
                    c->titleText = t.titleText;
                    c->stringAttribute = t.stringAttribute;
                });
                break;
            case Node::TypeSolidColor:
                copyAs(dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor*>(n),
                       [](auto* c, const auto& s) {
                           c->CopyBaseFields(s);
                           c->red = s.red;
                           c->green = s.green;
                           c->blue = s.blue;
                           c->alpha = s.alpha;
                       });
                break;
            default: status = BadArgument; break;
            }
            if (status == Success && !copy) status = Failed;
            // Stands outside the switch, so it ends the loop over the nodes. There is no unpushed
            // copy to delete at this point.
            if (status != Success) break;
            copy->effects.clear();  // effects are not applied again after compositing
            if (unsigned s = PushUnsynced(&copy); s != Success) {
                // The refused copy still names the source's images, so its pointers are nulled
                // before the delete to keep those images alive.
                copy->leftEyeAttachedImage = copy->rightEyeAttachedImage = nullptr;
                delete copy;
                status = s;
                break;
            }
        }
        // Copies made before the failure stay in this record, stripped of their images, until the
        // next Clear.
        if (status != Success) {
            // The images stay with the source: the copy must not own them too.
            for (Node* n : nodes_)
                if (n) n->leftEyeAttachedImage = n->rightEyeAttachedImage = nullptr;
            return status;
        }
    }
    // Taken after this record's own guard has gone out of scope, so the function does not hold
    // both locks together. Until the pointers below are nulled, both records name the same images.
    std::lock_guard<std::mutex> g(source->lock_);
    for (Node* n : source->nodes_)
        if (n) n->leftEyeAttachedImage = n->rightEyeAttachedImage = nullptr;
    return Success;
}

unsigned QBMediaPlayerPlayListRenderInfoVisual::SetBackgroundColor(double r, double g, double b, double a)
{
    // All four components are tested before one is stored, so a refused colour leaves the old one
    // complete. The negated test refuses NaN as well.
    for (double c : {r, g, b, a})
        if (!(c >= 0.0 && c <= 1.0)) return BadArgument;
    background_[0] = r;
    background_[1] = g;
    background_[2] = b;
    background_[3] = a;
    return Success;
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::GetBackgroundColor(double* r, double* g, double* b, double* a) const
{
    if (!r || !g || !b || !a) return BadArgument;
    *r = background_[0];
    *g = background_[1];
    *b = background_[2];
    *a = background_[3];
    return Success;
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::SetFrameDimensions(unsigned width, unsigned height)
{
    frameWidth_ = width;
    frameHeight_ = height;
    // Takes lock_, so this must not be called by a thread that already holds it.
    DeriveRenderNodeResolutions(-1, true);
    return Success;
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::GetFrameDimensions(unsigned* width, unsigned* height) const
{
    if (!width || !height) return BadArgument;
    *width = frameWidth_;
    *height = frameHeight_;
    return Success;
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::GetFrameDimensionsAtResolution(unsigned* width, unsigned* height) const
{
    if (!width || !height) return BadArgument;
    // Without a resolution there is nothing to scale by, so the outputs stay unwritten.
    if (resolution_ < QBMediaPlayerEnums::ResolutionFull || resolution_ > QBMediaPlayerEnums::ResolutionEighth)
        return NotValid;
    // Relies on Full to Eighth being numbered 1 to 4, so that each step halves the size: a quarter
    // shifts by 2 and turns 1920 by 1080 into 480 by 270. Odd sizes are rounded down.
    const unsigned shift = unsigned(resolution_) - 1;
    *width = frameWidth_ >> shift;
    *height = frameHeight_ >> shift;
    return Success;
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::SetColorSpace(QBMediaPlayerEnums::ColorSpace cs)
{
    colorSpace_ = cs;
    return Success;
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::GetColorSpace(QBMediaPlayerEnums::ColorSpace* cs) const
{
    return readOut(cs, colorSpace_);
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::SetBitDepth(QBMediaPlayerEnums::BitDepth bd)
{
    bitDepth_ = bd;
    return Success;
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::GetBitDepth(QBMediaPlayerEnums::BitDepth* bd) const
{
    return readOut(bd, bitDepth_);
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::SetResolution(QBMediaPlayerEnums::Resolution resolution)
{
    resolution_ = resolution;
    // Nodes pushed before the resolution was known get their decode resolution here; later ones
    // get it as they are pushed.
    DeriveRenderNodeResolutions(-1, true);
    return Success;
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::GetResolution(QBMediaPlayerEnums::Resolution* resolution) const
{
    return readOut(resolution, resolution_);
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::SetStereo(bool stereo)
{
    // Best set before nodes are pushed: nodes already present are not filed again, and GuidKeys
    // goes by the current value.
    stereo_ = stereo;
    return Success;
}
unsigned QBMediaPlayerPlayListRenderInfoVisual::GetStereo(bool* stereo) const
{
    return readOut(stereo, stereo_);
}

unsigned QBMediaPlayerPlayListRenderInfoVisualSync::PushBackRenderInfoVisualNode(Node** node)
{
    // Later users of this record can count on the extension being there. A refused node stays with
    // the caller.
    if (!node || !*node || !dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(*node))
        return BadArgument;
    return QBMediaPlayerPlayListRenderInfoVisual::PushBackRenderInfoVisualNode(node, true);
}

unsigned QBMediaPlayerPlayListRenderInfoVisualCollisionDetection::PushBackRenderInfoVisualNode(Node** node)
{
    // The same gate for the other extension; locking is not optional here, so the caller must not
    // hold lock_.
    if (!node || !*node || !dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension*>(*node))
        return BadArgument;
    return QBMediaPlayerPlayListRenderInfoVisual::PushBackRenderInfoVisualNode(node, true);
}

// ---- Audible ----

void QBMediaPlayerPlayListRenderInfoAudibleNode::DebugOutput() const
{
    print("GainStart:%0.2f  GainEnd:%0.2f\n", gainStart, gainEnd);
    for (const auto& s : subsections) {
        // An empty file name marks a stretch of silence, which has no source frame or clip gain to
        // show.
        if (s.fileName.empty())
            print("\tSilence - NumFrames:%d  SampleRate:%d\n", int(s.frameCount), int(s.sampleRate));
        else
            print("\tClip Audio - FileName:%s  FrameIndex:%d  NumFrames:%d  SampleRate:%d ClipGain:%0.2f\n",
                  s.fileName.c_str(), int(s.sourceStartFrame), int(s.frameCount), int(s.sampleRate), s.gain);
    }
}

QBMediaPlayerPlayListRenderInfoAudible::~QBMediaPlayerPlayListRenderInfoAudible() { Clear(true); }

unsigned QBMediaPlayerPlayListRenderInfoAudible::Clear(bool lock)
{
    // Set before the lock is taken; `lock` covers the node list.
    playListFrameIndex_ = 0;
    audioFrameCount_ = 0;
    auto g = maybeLock(lock_, lock);
    destroyNodes(&nodes_);
    return Success;
}

unsigned QBMediaPlayerPlayListRenderInfoAudible::PushBackRenderInfoAudibleNode(Node** node, bool lock)
{
    // The audible list has no GUID map and derives nothing, so a push can be refused for a null
    // pointer alone.
    if (!node || !*node) return BadArgument;
    auto g = maybeLock(lock_, lock);
    nodes_.push_back(*node);
    *node = nullptr;
    return Success;
}

unsigned QBMediaPlayerPlayListRenderInfoAudible::PopFrontRenderInfoAudibleNode(bool lock)
{
    auto g = maybeLock(lock_, lock);
    // Tested under the lock, so the front node can't be taken by another locked call between the
    // test and the delete.
    if (nodes_.empty()) return Failed;
    delete nodes_.front();
    nodes_.erase(nodes_.begin());
    return Success;
}
