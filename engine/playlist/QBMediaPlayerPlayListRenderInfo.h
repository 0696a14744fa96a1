#pragma once
// What the playlist answers for one output frame. A visual record holds one node per visible
// layer (a video frame to decode, a title to render, a solid colour to generate) in painting
// order; an audible record holds one node per piece of sound with the stretches of source audio
// to mix. Records are keyed-queue entries keyed by their playlist frame index; the request
// objects built from visual nodes are keyed by GUID text. Each record guards its nodes with its
// own mutex; operations with a `lock` argument take it only when asked.

#include "engine/foundation/QBMediaPlayerCrossPlatformGUID.h"
#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/foundation/QBMediaPlayerKeyedQueueEntry.h"
#include "engine/foundation/QBMediaPlayerOSUtilities.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QBMediaPlayerImage;
class QBMediaPlayerPlayListEntryEffect;
class QBMediaPlayerPlayListEntryVisual;

class QBMediaPlayerPlayListRenderInfo : public QBMediaPlayerKeyedQueueEntry<unsigned int> {
public:
    ~QBMediaPlayerPlayListRenderInfo() override = default;
    unsigned int GetKey() const override { return playListFrameIndex_; }
    unsigned SetPlayListFrameIndex(unsigned index)
    {
        playListFrameIndex_ = index;
        return 0;
    }
    unsigned GetPlayListFrameIndex(unsigned* index) const;

protected:
    unsigned playListFrameIndex_ = 0;
};

// ---- Visual nodes ----

class QBMediaPlayerPlayListRenderInfoVisualNode {
public:
    enum Type : unsigned { TypeVideo = 1, TypeSolidColor = 2, TypeTitle = 4 };
    QBMediaPlayerPlayListRenderInfoVisualNode() = default;
    QBMediaPlayerPlayListRenderInfoVisualNode(const QBMediaPlayerPlayListRenderInfoVisualNode&) = delete;
    QBMediaPlayerPlayListRenderInfoVisualNode& operator=(const QBMediaPlayerPlayListRenderInfoVisualNode&) = delete;
    virtual ~QBMediaPlayerPlayListRenderInfoVisualNode();
    virtual Type GetType() const = 0;
    // Deletes the attached images and resets the placement; GUIDs, effects and frame index stay.
    virtual void Clear();
    virtual void DebugOutput() const;

    double opacity = 1.0;
    double parallax = 0.0;
    bool parallaxApplied = false;
    std::vector<QBMediaPlayerPlayListEntryEffect*> effects;  // not owned
    double originX = 0.0, originY = 0.0;
    bool originApplied = false;
    QBMediaPlayerEnums::Resolution originResolution = QBMediaPlayerEnums::ResolutionNotSet;
    double scaleX = 1.0, scaleY = 1.0;
    QBMediaPlayerImage* leftEyeAttachedImage = nullptr;   // owned
    QBMediaPlayerImage* rightEyeAttachedImage = nullptr;  // owned
    bool implicitAlpha = false;
    QBMediaPlayerCrossPlatformGUID entryGUID;
    unsigned playListFrameIndex = 0;
    QBMediaPlayerCrossPlatformGUID leftEyeImageGUID;
    QBMediaPlayerCrossPlatformGUID rightEyeImageGUID;
    bool leftEyeComposited = false, rightEyeComposited = false;
    QBMediaPlayerEnums::Resolution decodeResolution = QBMediaPlayerEnums::ResolutionNotSet;
    unsigned sourceFrameWidth = 0, sourceFrameHeight = 0;

    // Every base field, the attached image pointers included (the caller settles who owns them).
    void CopyBaseFields(const QBMediaPlayerPlayListRenderInfoVisualNode& other);
};

class QBMediaPlayerPlayListRenderInfoVisualNodeVideo : public QBMediaPlayerPlayListRenderInfoVisualNode {
public:
    // A request to decode one video frame. Copying moves the importer user data: exactly one
    // copy owns it at any time.
    class ImportProperties : public QBMediaPlayerKeyedQueueEntry<std::string> {
    public:
        ImportProperties() = default;
        ImportProperties(const ImportProperties& other);
        ImportProperties& operator=(const ImportProperties& other);
        ~ImportProperties() override;
        std::string GetKey() const override { return importGUID.Get(); }

        std::string fileName;
        unsigned long long sourceFrameIndex = 0;
        unsigned codecFourCC = 0;
        bool swapChannels = false;
        QBMediaPlayerCrossPlatformGUID importGUID, leftEyeImageGUID, rightEyeImageGUID;
        unsigned playListFrameIndex = 0;
        QBMediaPlayerEnums::ColorSpace colorSpace = QBMediaPlayerEnums::ColorSpaceBGRA;
        QBMediaPlayerEnums::BitDepth bitDepth = QBMediaPlayerEnums::BitDepth8;
        QBMediaPlayerEnums::Resolution resolution = QBMediaPlayerEnums::ResolutionNotSet;
        bool stereo = false;
        QBMediaPlayerCrossPlatformGUID entryGUID;
        mutable QBMediaPlayerImporterUserData* importerUserData = nullptr;  // owned; moves on copy
    };

    ~QBMediaPlayerPlayListRenderInfoVisualNodeVideo() override;
    Type GetType() const override { return TypeVideo; }
    void Clear() override;
    // Fills the request and moves the node's importer user data into it.
    void GetImportProperties(ImportProperties* properties);
    void CopyFrom(const QBMediaPlayerPlayListRenderInfoVisualNodeVideo& other);

    std::string fileName;
    unsigned sourceFrameIndex = 0;
    unsigned codecFourCC = 0;
    QBMediaPlayerCrossPlatformGUID importGUID;
    QBMediaPlayerImporterUserData* importerUserData = nullptr;  // owned
    bool swapChannels = false;
};

class QBMediaPlayerPlayListRenderInfoVisualNodeTitle : public QBMediaPlayerPlayListRenderInfoVisualNode {
public:
    class RenderProperties : public QBMediaPlayerKeyedQueueEntry<std::string> {
    public:
        std::string GetKey() const override { return leftEyeImageGUID.Get(); }
        std::string titleText;
        QBMediaPlayerStringAttribute stringAttribute;
        double parallax = 0.0;
        double originX = 0.0, originY = 0.0;
        double scaleX = 1.0, scaleY = 1.0;
        QBMediaPlayerCrossPlatformGUID leftEyeImageGUID, rightEyeImageGUID;
        unsigned playListFrameIndex = 0;
        unsigned frameWidth = 0, frameHeight = 0;
        QBMediaPlayerEnums::ColorSpace colorSpace = QBMediaPlayerEnums::ColorSpaceBGRA;
        QBMediaPlayerEnums::BitDepth bitDepth = QBMediaPlayerEnums::BitDepth8;
        QBMediaPlayerEnums::Resolution resolution = QBMediaPlayerEnums::ResolutionNotSet;
        QBMediaPlayerCrossPlatformGUID entryGUID;
        bool stereo = false;
        bool implicitAlpha = false;
    };

    Type GetType() const override { return TypeTitle; }
    void DebugOutput() const override {}
    void GetRenderProperties(RenderProperties* properties) const;

    std::string titleText;
    QBMediaPlayerStringAttribute stringAttribute;
};

class QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor : public QBMediaPlayerPlayListRenderInfoVisualNode {
public:
    class RenderProperties : public QBMediaPlayerKeyedQueueEntry<std::string> {
    public:
        std::string GetKey() const override { return leftEyeImageGUID.Get(); }
        double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
        QBMediaPlayerCrossPlatformGUID leftEyeImageGUID, rightEyeImageGUID;
        unsigned playListFrameIndex = 0;
        unsigned frameWidth = 0, frameHeight = 0;
        QBMediaPlayerEnums::ColorSpace colorSpace = QBMediaPlayerEnums::ColorSpaceBGRA;
        QBMediaPlayerEnums::BitDepth bitDepth = QBMediaPlayerEnums::BitDepth8;
        QBMediaPlayerEnums::Resolution resolution = QBMediaPlayerEnums::ResolutionNotSet;
        bool stereo = false;
    };

    Type GetType() const override { return TypeSolidColor; }
    void Clear() override;
    void DebugOutput() const override;

    double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
};

// The images a synchronous render produced for the node (the image pool takes them back).
struct QBMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {
    QBMediaPlayerImage* leftEyeImage = nullptr;
    QBMediaPlayerImage* rightEyeImage = nullptr;
};
// The entry a hit-test node was made from.
struct QBMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension {
    QBMediaPlayerPlayListEntryVisual* entry = nullptr;
};

class QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync : public QBMediaPlayerPlayListRenderInfoVisualNodeVideo,
                                                           public QBMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {};
class QBMediaPlayerPlayListRenderInfoVisualNodeVideoCollisionDetection
    : public QBMediaPlayerPlayListRenderInfoVisualNodeVideo,
      public QBMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension {};
class QBMediaPlayerPlayListRenderInfoVisualNodeTitleSync : public QBMediaPlayerPlayListRenderInfoVisualNodeTitle,
                                                           public QBMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {};
class QBMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection
    : public QBMediaPlayerPlayListRenderInfoVisualNodeTitle,
      public QBMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension {};
class QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync
    : public QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor,
      public QBMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {};
class QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorCollisionDetection
    : public QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor,
      public QBMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension {};

// ---- Visual records ----

class QBMediaPlayerPlayListRenderInfoVisual : public QBMediaPlayerPlayListRenderInfo {
public:
    using Node = QBMediaPlayerPlayListRenderInfoVisualNode;
    QBMediaPlayerPlayListRenderInfoVisual();
    QBMediaPlayerPlayListRenderInfoVisual(const QBMediaPlayerPlayListRenderInfoVisual&) = delete;
    QBMediaPlayerPlayListRenderInfoVisual& operator=(const QBMediaPlayerPlayListRenderInfoVisual&) = delete;
    ~QBMediaPlayerPlayListRenderInfoVisual() override;

    // 1 plain, 2 synchronous, 3 hit-testing: which node family the playlist creates.
    virtual unsigned GetType() const { return 1; }
    virtual unsigned Clear(bool lock);
    // Copies the record for compositing; the attached images move from the source to the copy.
    virtual unsigned SoftCopyTransferForCompositing(QBMediaPlayerPlayListRenderInfoVisual* source, bool lock);
    // Hands the node over (the caller's pointer becomes null).
    virtual unsigned PushBackRenderInfoVisualNode(Node** node, bool lock);
    unsigned PopFrontRenderInfoVisualNode(bool lock);
    // Deletes the node at `index` (layer order) with its keys; 5 when there is none.
    unsigned RemoveRenderInfoVisualNode(std::size_t index, bool lock);
    unsigned DeriveRenderNodeResolutions(int index, bool lock);
    unsigned TransformNodeOriginsToResolution(bool lock);
    unsigned GetGUIDMapKeys(std::set<std::string>* keys, bool lock);
    unsigned GetFrameCreationVectors(
        std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties>* imports,
        std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties>* solids,
        std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties>* titles, bool lock);

    unsigned SetBackgroundColor(double r, double g, double b, double a);
    unsigned GetBackgroundColor(double* r, double* g, double* b, double* a) const;
    unsigned SetFrameDimensions(unsigned width, unsigned height);
    unsigned GetFrameDimensions(unsigned* width, unsigned* height) const;
    unsigned GetFrameDimensionsAtResolution(unsigned* width, unsigned* height) const;
    unsigned SetColorSpace(QBMediaPlayerEnums::ColorSpace cs);
    unsigned GetColorSpace(QBMediaPlayerEnums::ColorSpace* cs) const;
    unsigned SetBitDepth(QBMediaPlayerEnums::BitDepth bd);
    unsigned GetBitDepth(QBMediaPlayerEnums::BitDepth* bd) const;
    unsigned SetResolution(QBMediaPlayerEnums::Resolution resolution);
    unsigned GetResolution(QBMediaPlayerEnums::Resolution* resolution) const;
    unsigned SetStereo(bool stereo);
    unsigned GetStereo(bool* stereo) const;
    void SetCancelled(bool cancelled) { cancelled_ = cancelled; }
    bool IsCancelled() const { return cancelled_; }
    // When the record was made (wall clock, milliseconds): the start of the frame's render time.
    QBMediaPlayerOSUtilities::Time GetTime() const { return creationTime_; }
    bool IsValid() const { return valid_; }

    // Read access for the compositing and hit-testing stages; hold the record lock meanwhile.
    const std::vector<Node*>& NodesUnsynced() const { return nodes_; }
    std::mutex& Lock() { return lock_; }

protected:
    unsigned PushUnsynced(Node** node);
    unsigned RemoveUnsynced(std::size_t index);
    unsigned GuidKeys(const Node* node, std::vector<std::string>* keys) const;
    void DeriveOne(Node* node);

    std::vector<Node*> nodes_;
    std::map<std::string, Node*> guidMap_;
    mutable std::mutex lock_;
    double background_[4] = {0, 0, 0, 0};
    unsigned frameWidth_ = 0, frameHeight_ = 0;
    QBMediaPlayerEnums::ColorSpace colorSpace_ = QBMediaPlayerEnums::ColorSpaceBGRA;
    QBMediaPlayerEnums::BitDepth bitDepth_ = QBMediaPlayerEnums::BitDepth8;
    QBMediaPlayerEnums::Resolution resolution_ = QBMediaPlayerEnums::ResolutionNotSet;
    bool cancelled_ = false;
    bool stereo_ = false;
    QBMediaPlayerOSUtilities::Time creationTime_ = 0;
    bool valid_ = true;
};

class QBMediaPlayerPlayListRenderInfoVisualSync : public QBMediaPlayerPlayListRenderInfoVisual {
public:
    unsigned GetType() const override { return 2; }
    using QBMediaPlayerPlayListRenderInfoVisual::PushBackRenderInfoVisualNode;
    // Takes only nodes that carry the synchronous extension.
    virtual unsigned PushBackRenderInfoVisualNode(Node** node);
};

class QBMediaPlayerPlayListRenderInfoVisualCollisionDetection : public QBMediaPlayerPlayListRenderInfoVisual {
public:
    unsigned GetType() const override { return 3; }
    using QBMediaPlayerPlayListRenderInfoVisual::PushBackRenderInfoVisualNode;
    // Takes only nodes that carry the hit-testing extension.
    virtual unsigned PushBackRenderInfoVisualNode(Node** node);
};

// ---- Audible ----

class QBMediaPlayerPlayListRenderInfoAudibleNode {
public:
    struct Subsection {
        std::string fileName;  // empty: silence
        QBMediaPlayerCrossPlatformGUID entryGUID = QBMediaPlayerCrossPlatformGUID::NULLGUID;
        unsigned sourceStartFrame = 0;
        unsigned frameCount = 0;
        unsigned sampleRate = 0;
        unsigned dataFormat = 0;
        unsigned trackIndex = 0;
        double gain = 1.0;
        double transitionGainStart = 1.0, transitionGainEnd = 1.0;
        QBMediaPlayerEnums::BitDepth outputBitDepth = QBMediaPlayerEnums::BitDepthNone;
        QBMediaPlayerEnums::Endian outputByteOrder = QBMediaPlayerEnums::EndianNone;
        unsigned outputChannelCount = 0;
    };
    virtual ~QBMediaPlayerPlayListRenderInfoAudibleNode() = default;
    virtual void Clear() { subsections.clear(); }
    virtual void DebugOutput() const;

    std::vector<Subsection> subsections;
    double gainStart = 1.0, gainEnd = 1.0;
};

class QBMediaPlayerPlayListRenderInfoAudible : public QBMediaPlayerPlayListRenderInfo {
public:
    using Node = QBMediaPlayerPlayListRenderInfoAudibleNode;
    QBMediaPlayerPlayListRenderInfoAudible() = default;
    QBMediaPlayerPlayListRenderInfoAudible(const QBMediaPlayerPlayListRenderInfoAudible&) = delete;
    QBMediaPlayerPlayListRenderInfoAudible& operator=(const QBMediaPlayerPlayListRenderInfoAudible&) = delete;
    ~QBMediaPlayerPlayListRenderInfoAudible() override;

    virtual unsigned Clear(bool lock);
    unsigned PushBackRenderInfoAudibleNode(Node** node, bool lock);
    unsigned PopFrontRenderInfoAudibleNode(bool lock);
    unsigned SetAudioFrameCount(unsigned count)
    {
        audioFrameCount_ = count;
        return 0;
    }
    unsigned GetAudioFrameCount() const { return audioFrameCount_; }
    const std::vector<Node*>& NodesUnsynced() const { return nodes_; }
    std::mutex& Lock() { return lock_; }

private:
    std::vector<Node*> nodes_;
    unsigned audioFrameCount_ = 0;
    mutable std::mutex lock_;
};
