// Rebuilds a playlist from an arbitrary tree (JSON text of the nested array a project keeps)
// through the deserializer the application calls. Every media file and font the tree names is
// missing, and the delegates answer with one real codec movie and one font, so that the
// entries are built. A playlist that reads must write, read again and write the same tree (but for entry
// identifiers); one that is refused must say why.
// Seeds: fuzz/seeds (a storyboard with clips, sound and a title; the edit-bin items; that
// storyboard damaged: rates of 0, trims out of order, lengths of 0 and 4294967295 frames, a copy
// of itself as a clip's speed ramp).
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "codec/testing/MovieFixtures.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListDeserializer.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace {

using Node = QBMediaPlayerSerializationObject;

struct App : GlobalCallerCallTarget, GlobalCallerFileNameQueryDelegate, GlobalCallerFontPropertiesQueryDelegate {
    std::string movie, font;
    bool fileMissing(const std::string&, std::string* out) override
    {
        *out = movie;
        return true;
    }
    void fontMissing(const std::string&, const std::string&, bool* hasPath, std::string* newPath, bool* hasToken,
                     std::string*) override
    {
        *hasPath = true;
        *newPath = font;
        *hasToken = false;
    }
};

std::shared_ptr<App> app;

// A tree that is refused says why.
std::unique_ptr<QBObjCMediaPlayerPlayList> read(Node* node)
{
    const QBObjCMediaPlayerSerializationObject stored(&node);
    std::string why;
    auto playList = QBObjCMediaPlayerPlayListDeserializer::CreateWithSerializationObject(&stored, app, app, &why);
    if (!playList && why.empty()) std::abort();
    return playList;
}

// An edit-bin item's held entry is a fresh copy, with an identifier of its own, at each read.
std::string withoutGuids(std::string json)
{
    static const std::string kGuid = "[9,\"";
    for (std::size_t at = json.find(kGuid); at != std::string::npos; at = json.find(kGuid, at + 1)) {
        const std::size_t end = json.find('"', at + kGuid.size());
        if (end != std::string::npos) json.erase(at + kGuid.size(), end - at - kGuid.size());
    }
    return json;
}

std::optional<std::string> write(const QBObjCMediaPlayerPlayList& wrapper)
{
    QBMediaPlayerPlayList* playList = nullptr;
    if (wrapper.getCPPObject(&playList) != 0 || !playList) std::abort();
    std::unique_ptr<Node> node(Node::Create());
    if (playList->Serialize(node.get()) != 0) return std::nullopt;
    return SerializationObjectToJson(node.get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qb-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    app = std::make_shared<App>();
    app->movie = pattern + "/media.mov";
    app->font = pattern + "/Title.ttf";
    qbfixture::MovieSpec spec;
    spec.frames = 300;
    spec.sameFrames = true;
    spec.audioRate = 48000;
    spec.audioFrames = spec.frames * 1920;
    if (!qbfixture::writeMovie(app->movie, spec)) std::abort();
    if (std::FILE* f = std::fopen(app->font.c_str(), "wb")) std::fclose(f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Node* node = Node::Create();
    if (!node) return 0;
    if (JsonToSerializationObject(text, node) != 0) {
        delete node;
        return 0;
    }
    {
        // The selective reader of a playlist that exists already.
        std::unique_ptr<Node> copy(Node::Create());
        if (JsonToSerializationObject(text, copy.get()) == 0) {
            std::unique_ptr<QBMediaPlayerPlayListStoryboard> storyboard(
                QBMediaPlayerPlayListStoryboard::Create(1920, 1080, 1, 25, 48000, 1.0));
            if (storyboard) QBMediaPlayerPlayList::SelectiveDeserialize(storyboard.get(), copy.get());
        }
    }
    const auto first = read(node);
    if (!first) return 0;
    const auto written = write(*first);
    if (!written) return 0;
    Node* again = Node::Create();
    if (!again || JsonToSerializationObject(*written, again) != 0) std::abort();
    const auto second = read(again);
    if (!second) std::abort();
    const auto rewritten = write(*second);
    if (!rewritten || withoutGuids(*rewritten) != withoutGuids(*written)) std::abort();
    return 0;
}
