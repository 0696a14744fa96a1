#pragma once
// Turns title nodes into title images: the text drawn with a text renderer made from the
// title's string attribute, frame-sized at the frame's decode resolution, one per eye (the eye
// offset moves the text left for the first image and right for the second). Titles of the
// current playlist can be prerendered once at full, half and quarter resolution; each frame's
// image is then cut out of the prerendered one.

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerRenderStages.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class QBMediaPlayerImage;
class QBMediaPlayerImageSet;
class QBMediaPlayerPlayListRenderInfoVisualSync;
class QBMediaPlayerRendererVisual;
class QBMediaPlayerTextRenderer;

class QBMediaPlayerTitleGeneratorManager
    : public QBMediaPlayerRequestStage<QBMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties> {
public:
    using Request = QBMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties;
    explicit QBMediaPlayerTitleGeneratorManager(QBMediaPlayerRendererVisual* renderer);
    ~QBMediaPlayerTitleGeneratorManager() override;
    bool IsValid() override { return renderer_ != nullptr && QBMediaPlayerAsyncManager::IsValid(); }

    // Fills the title nodes of the record; a node that fails keeps no images. 1 invalid, 2
    // null; otherwise the status of the last title processed.
    unsigned GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info);
    // Prerenders the playlist's titles (up to the maximum; cached titles are never redrawn).
    unsigned PrepareTitles();
    unsigned ClearTitle(const std::string& titleGUID);
    unsigned ClearTitles();
    unsigned SetMaxPrerenderedTitles(unsigned count);
    unsigned GetMaxPrerenderedTitles(unsigned* count);
    unsigned NumPrerenderedTitles();

    // One title image at resolution code r (1 to 4) for text placed at (x, y) full-resolution
    // pixels, shifted by `eye` pixels: from the cache when `titleGUID` is cached at that code,
    // else drawn fresh with `text` (the renderer is made on first need). Positions are taken on
    // whole pixels, so a fractional position draws like its truncation.
    unsigned MakeTitleImage(const std::string& text, const QBMediaPlayerStringAttribute& attribute,
                            const std::string& titleGUID, double x, double y, double eye, unsigned frameWidth,
                            unsigned frameHeight, QBMediaPlayerEnums::Resolution r, QBMediaPlayerEnums::ColorSpace cs,
                            QBMediaPlayerEnums::BitDepth bd, std::unique_ptr<QBMediaPlayerTextRenderer>* textRenderer,
                            QBMediaPlayerImage* out);

protected:
    unsigned Generate(Request& request, std::vector<QBMediaPlayerImage*>* images) override;

private:
    unsigned CutFromCache(const std::string& titleGUID, int x, int y, int e, unsigned w, unsigned h,
                          QBMediaPlayerEnums::Resolution r, QBMediaPlayerImage* out);
    void GiveBack(QBMediaPlayerImageSet* set);
    // The text renderer kept for `attribute` (empty until MakeTitleImage makes it); under textMutex_.
    std::unique_ptr<QBMediaPlayerTextRenderer>* TextRendererFor(const QBMediaPlayerStringAttribute& attribute);

    std::mutex generationMutex_;
    std::mutex cacheMutex_;
    std::map<std::string, std::unique_ptr<QBMediaPlayerImageSet>> cache_;
    std::mutex scratchMutex_;
    QBMediaPlayerImage* scratch_ = nullptr;  // full-size drawing for lower resolutions
    unsigned maxPrerendered_ = 20;
    // A title stands on many frames in a row: its font stays open from one to the next instead
    // of being opened again for each.
    std::mutex textMutex_;
    std::unique_ptr<QBMediaPlayerTextRenderer> text_;
    QBMediaPlayerStringAttribute textAttribute_;
};
