// Stored playlists handed back to the application: a saved storyboard or edit-bin clip comes
// back in the wrapper of its type, and media gone since saving are offered to the delegates.

#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "engine/storyboard/testing/DamagedStoryboards.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListDeserializer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <cstdio>
#include <filesystem>
#include <typeinfo>

using namespace storyboard_test;
using Deserializer = QBObjCMediaPlayerPlayListDeserializer;
using Node = QBMediaPlayerSerializationObject;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using Standalone = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;
using ClipItem = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin;
using MusicItem = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin;
using TitleItem = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin;

namespace {

// The application's side: it records what it is asked and answers with what it was told.
struct App : GlobalCallerCallTarget, GlobalCallerFileNameQueryDelegate, GlobalCallerFontPropertiesQueryDelegate {
    std::vector<std::string> filesAsked, fontsAsked;
    std::string newFile, newFont;  // empty: no answer
    // The name is recorded before the answer is chosen, so a query that gets no answer is counted
    // too. The output is written only when true is returned.
    bool fileMissing(const std::string& name, std::string* out) override
    {
        filesAsked.push_back(name);
        if (newFile.empty()) return false;
        *out = newFile;
        return true;
    }
    // An empty newFont is passed on as "no path". A token is never offered, so the last output is
    // left alone.
    void fontMissing(const std::string& path, const std::string&, bool* hasPath, std::string* newPath, bool* hasToken,
                     std::string*) override
    {
        fontsAsked.push_back(path);
        *hasPath = !newFont.empty();
        *newPath = newFont;
        *hasToken = false;
    }
};

// Makes a file with no content and returns its path, even if it could not be made; the failure is
// recorded by the expectation. The tests here compare font paths, so content is not needed.
std::string emptyFile(const qb::test::TempDir& dir, const std::string& name)
{
    const std::string path = (dir.path / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    if (f) std::fclose(f);
    return path;
}

// Two clips with their sound on the storyboard track and a title over them, saved the way a
// project keeps it: as the nested array.
struct SavedStoryboard {
    // Held as a member so that the font's directory lasts as long as the saved storyboard. A test
    // that wants the font missing removes the file itself.
    qb::test::TempDir fonts;
    std::string firstClip, secondClip, font;
    qb::Array array;

    SavedStoryboard()
    {
        std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        EXPECT_TRUE(s);
        // A constructor cannot use the fatal assertions, so it records the failure and leaves,
        // with array still empty.
        if (!s) return;
        firstClip = onDisk("/clips/FacadeFirst.mov");
        secondClip = onDisk("/clips/FacadeSecond.mov");
        appendPair(*s, 40, firstClip);
        appendPair(*s, 30, secondClip);
        font = emptyFile(fonts, "Title.ttf");
        QBMediaPlayerStringAttribute style(font, QBMediaPlayerStringColor(1, 1, 1, 1), 24);
        std::unique_ptr<Title> title(Title::Create("Over", &style));
        EXPECT_TRUE(title);
        if (!title) return;
        title->SetFrameRateAndScale(1, 25);
        // 20 frames on track 1, over the start of the first clip, which runs from 0 to 39.
        title->SetOriginalNumFrames(20);
        EXPECT_EQ(s->SetPlayListEntryVisual(title.get(), 1, 0, true, nullptr), 0u);
        // Frame 50 lies in the second clip (40..69), so the storyboard is written with its play
        // head away from the start.
        s->SetFrameIndexPlayHeadLocation(50, false);
        Node node;
        EXPECT_EQ(s->Serialize(&node), 0u);
        // The array holds values of its own: the node and the storyboard both end with this
        // constructor, and array alone is what the tests read back.
        auto a = SerializationObjectToNSArray(&node);
        EXPECT_TRUE(a);
        if (a) array = std::move(*a);
    }
};

// Borrows the engine's playlist; the wrapper keeps it, so the pointer is good only while the
// wrapper lives. It stays null if the call fails, which is why callers check it.
QBMediaPlayerPlayList* lent(const QBObjCMediaPlayerPlayList& wrapper)
{
    QBMediaPlayerPlayList* p = nullptr;
    EXPECT_EQ(wrapper.getCPPObject(&p), 0);
    return p;
}

// Empty for a null entry or one that is not a video, since the cast then gives null. A comparison
// with an expected name fails cleanly instead of crashing.
std::string fileOf(QBMediaPlayerPlayListEntryVisual* v)
{
    std::string name;
    if (auto* video = dynamic_cast<Video*>(v)) video->GetFileName(&name);
    return name;
}

// Empty as well when there is no title or its style cannot be read, so a title that is gone can be
// compared with "".
std::string fontOf(QBMediaPlayerPlayListEntryVisual* v)
{
    QBMediaPlayerStringAttribute style;
    std::string name;
    auto* title = dynamic_cast<Title*>(v);
    if (title && title->GetStringAttribute(&style) == 0) style.GetFontName(&name);
    return name;
}

// A playlist of any type that says when it is deleted.
class WatchedPlayList : public QBMediaPlayerPlayListStandard {
public:
    // The flag belongs to the caller and must outlive the playlist, whose destructor writes to it.
    WatchedPlayList(unsigned type, bool* deleted) : type_(type), deleted_(deleted) {}
    ~WatchedPlayList() override { *deleted_ = true; }
    // Only the reported number varies; the class stays the same. A wrapper chosen for it is
    // therefore chosen by this number.
    unsigned GetType() const override { return type_; }

private:
    unsigned type_;
    bool* deleted_;
};

}  // namespace

TEST(PlayListDeserializer, SavedStoryboardComesBackWhole)
{
    const SavedStoryboard saved;
    const QBObjCMediaPlayerSerializationObject stored(saved.array);
    // The wrapper's class can be read from the stored form before anything is rebuilt. The pointer
    // is null when no class is known, so it is checked before use.
    ASSERT_TRUE(stored.getSerializedClass());
    EXPECT_TRUE(*stored.getSerializedClass() == typeid(QBObjCMediaPlayerPlayListStoryboard));

    auto app = std::make_shared<App>();
    // The same object serves as both delegates, which matters for the count of its owners further
    // down.
    std::unique_ptr<QBObjCMediaPlayerPlayList> back = Deserializer::CreateWithSerializationObject(&stored, app, app);
    ASSERT_TRUE(back);
    EXPECT_TRUE(typeid(*back) == typeid(QBObjCMediaPlayerPlayListStoryboard));
    QBMediaPlayerPlayList* p = lent(*back);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetType(), 2u);
    EXPECT_TRUE(p->IsValid());
    // Nothing was missing, so nobody was asked.
    EXPECT_TRUE(app->filesAsked.empty());
    EXPECT_TRUE(app->fontsAsked.empty());
    // Written again, the same array.
    Node again;
    ASSERT_EQ(p->Serialize(&again), 0u);
    // Comparing the whole array covers clips, sounds and title at once: anything lost or changed
    // on the way in would show when written out again.
    EXPECT_EQ(SerializationObjectToNSArray(&again), saved.array);
    // The playlist keeps its queries, and they keep the application's object alive; the
    // records made for the call itself are gone.
    EXPECT_EQ(app.use_count(), 3);
    back.reset();
    // With the wrapper goes the playlist, and with it both queries, leaving app as the only owner.
    EXPECT_EQ(app.use_count(), 1);
}

TEST(PlayListDeserializer, MissingMediaGoToTheirOwnDelegate)
{
    qb::test::TempDir elsewhere;
    const std::string movedFont = emptyFile(elsewhere, "Moved.ttf");
    // Made before any case runs, so the replacement the delegate names is really there.
    const std::string movedClip = onDisk("/clips/FacadeMoved.mov");
    const struct {
        const char* what;
        bool fileDelegate, fontDelegate;
    } cases[] = {
        {"file delegate only", true, false},
        {"font delegate only", false, true},
        {"both", true, true},
        {"neither", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, because the case before removed its first clip and its font.
        const SavedStoryboard saved;
        // Removed after saving: the array still names both files, which are then missing when it
        // is read.
        std::filesystem::remove(saved.firstClip);
        std::filesystem::remove(saved.font);
        const QBObjCMediaPlayerSerializationObject stored(saved.array);
        auto app = std::make_shared<App>();
        // Both answers are always ready. What stays unrepaired in a case is therefore due to the
        // delegate that was not passed, not to a refusal.
        app->newFile = movedClip;
        app->newFont = movedFont;

        std::unique_ptr<QBObjCMediaPlayerPlayList> back = Deserializer::CreateWithSerializationObject(
            &stored, c.fileDelegate ? app : nullptr, c.fontDelegate ? app : nullptr);
        // A storyboard comes back in all four cases: missing media cost it entries but do not make
        // the whole read fail.
        ASSERT_TRUE(back);
        EXPECT_TRUE(typeid(*back) == typeid(QBObjCMediaPlayerPlayListStoryboard));
        QBMediaPlayerPlayList* p = lent(*back);
        ASSERT_TRUE(p);

        // The clip's picture and its sound both ask for the file.
        using Names = std::vector<std::string>;
        const Names clipAsked = c.fileDelegate ? Names{saved.firstClip, saved.firstClip} : Names{};
        EXPECT_EQ(app->filesAsked, clipAsked);
        // The font is asked for once, by the one title that uses it, and only through the font
        // delegate; a file delegate alone never hears of it.
        EXPECT_EQ(app->fontsAsked, c.fontDelegate ? Names{saved.font} : Names{});

        // Both start at 0, so if a count cannot be read the comparisons below fail.
        unsigned clips = 0, sounds = 0;
        p->GetNumVisualTrackEntries(0, &clips);
        p->GetNumAudibleTrackEntries(0, &sounds);
        if (c.fileDelegate) {
            EXPECT_EQ(clips, 2u);
            // The repaired clip keeps its place as entry 0 and now names the file the delegate
            // gave.
            EXPECT_EQ(fileOf(visualAt(*p, 0, 0)), movedClip);
        } else {
            // Unrepaired, the clip leaves with its sound; the other pair stays.
            EXPECT_EQ(clips, 1u);
            // With the first pair gone the second clip has moved up to entry 0.
            EXPECT_EQ(fileOf(visualAt(*p, 0, 0)), saved.secondClip);
        }
        // Picture and sound stay paired: 2 and 2 when repaired, 1 and 1 when not. A sound left
        // behind without its clip would show here.
        EXPECT_EQ(sounds, clips);
        // The title depends on the font delegate alone, whatever happened to the clip. Without
        // that delegate the expected name is empty, which is also what fontOf gives when no title
        // is found.
        EXPECT_EQ(fontOf(visualAt(*p, 1, 0)), c.fontDelegate ? movedFont : "");
    }
}

TEST(PlayListDeserializer, EditBinItemsComeBackInTheirEditorsWrappers)
{
    auto v = video(100, "/clips/FacadeBin.mov");
    auto a = clip(100, "/clips/FacadeBin.mov");
    // The length is in audio samples: 100 frames at 25 a second are 4 seconds, and 4 times 48000
    // is 192000. The song is thus as long as the clip above.
    std::unique_ptr<Standalone> m(
        Standalone::CreateFromFileInfo(onDisk("/music/FacadeSong.mov"), {{48000, 100 * 48000 / 25, 1}}, 0));
    ASSERT_TRUE(m);
    std::unique_ptr<QBMediaPlayerPlayList> clipItem(ClipItem::Create(v.get(), a.get()));
    std::unique_ptr<QBMediaPlayerPlayList> musicItem(MusicItem::Create(m.get(), 1920, 1080, 1, 25));
    qb::test::TempDir fonts;
    QBMediaPlayerStringAttribute style(emptyFile(fonts, "Title.ttf"), QBMediaPlayerStringColor(1, 1, 1, 1), 24);
    std::unique_ptr<Title> t(Title::Create("Bin", &style));
    ASSERT_TRUE(t);
    t->SetFrameRateAndScale(1, 25);
    t->SetOriginalNumFrames(50);
    std::unique_ptr<QBMediaPlayerPlayList> titleItem(TitleItem::Create(t.get(), 1920, 1080));
    // The number is what the engine's playlist reports as its type; the wrapper is the class that
    // must be chosen for it. The items are only pointed to and stay with the variables above.
    const struct {
        const char* what;
        QBMediaPlayerPlayList* item;
        unsigned type;
        const std::type_info* wrapper;
    } cases[] = {
        {"clip", clipItem.get(), 10, &typeid(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo)},
        {"music", musicItem.get(), 15, &typeid(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio)},
        {"title", titleItem.get(), 11, &typeid(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.item);
        Node* node = Node::Create();
        ASSERT_TRUE(node);
        ASSERT_EQ(c.item->Serialize(node), 0u);
        // The wrapper is given the node's address and takes the node over, so it is not deleted
        // here.
        const QBObjCMediaPlayerSerializationObject stored(&node);

        std::unique_ptr<QBObjCMediaPlayerPlayList> back =
            Deserializer::CreateWithSerializationObject(&stored, nullptr, nullptr);
        ASSERT_TRUE(back);
        // typeid is compared, rather than a cast tried, so that the exact class is required and a
        // class derived from it would not pass.
        EXPECT_TRUE(typeid(*back) == *c.wrapper);
        QBMediaPlayerPlayList* p = lent(*back);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetType(), c.type);
        // The engine's object must be of the edit-bin class too. The type number alone does not
        // prove that, as the storyboard's own video item is also of type 10.
        EXPECT_TRUE(typeid(*p) == typeid(*c.item));
    }
}

TEST(PlayListDeserializer, NothingToReadGivesNothing)
{
    auto app = std::make_shared<App>();
    // A null stored object and one that holds nothing are both answered with null, not with an
    // empty wrapper.
    EXPECT_EQ(Deserializer::CreateWithSerializationObject(nullptr, app, app), nullptr);
    const QBObjCMediaPlayerSerializationObject empty;
    EXPECT_EQ(Deserializer::CreateWithSerializationObject(&empty, app, app), nullptr);

    // A class the engine does not rebuild on its own, and a storyboard node without content.
    std::unique_ptr<QBMediaPlayerPlayListStandard> standard(
        QBMediaPlayerPlayListStandard::Create(1920, 1080, 1, 25, 48000, 1.0));
    // The playlist is valid and is written without error, so the refusal below is about its class
    // and not about damage.
    ASSERT_TRUE(standard);
    Node* standardNode = Node::Create();
    ASSERT_EQ(standard->Serialize(standardNode), 0u);
    const QBObjCMediaPlayerSerializationObject standardStored(&standardNode);
    EXPECT_EQ(Deserializer::CreateWithSerializationObject(&standardStored, app, app), nullptr);
    const QBObjCMediaPlayerSerializationObject headerOnly(
        qb::Array{qb::Value(1), qb::Value("QBMediaPlayerPlayListStoryboard"), qb::Value(2), qb::Value(0)});
    QBMediaPlayerSerializationObject* lentNode = nullptr;
    // Shows that the short array did become a node. The null below is then the deserializer's
    // answer to a storyboard without content, not a failure to read the array.
    ASSERT_EQ(headerOnly.getCPPObject(&lentNode), 0u);
    EXPECT_EQ(Deserializer::CreateWithSerializationObject(&headerOnly, app, app), nullptr);
    EXPECT_TRUE(app->filesAsked.empty());
    // No playlist kept a record of the application.
    EXPECT_EQ(app.use_count(), 1);
}

// A storyboard the engine refuses comes back as nothing and the words for why: the person is
// told what in the file is wrong, not only that it is.
TEST(PlayListDeserializer, RefusedStoryboardSaysWhatInItIsWrong)
{
    auto app = std::make_shared<App>();
    {
        // First the same storyboard undamaged: it must read, otherwise the refusals below would
        // prove nothing about the damage done to it.
        const auto sound = soundStoryboardNode();
        ASSERT_TRUE(sound);
        const auto array = SerializationObjectToNSArray(sound.get());
        ASSERT_TRUE(array);
        const QBObjCMediaPlayerSerializationObject stored(*array);
        std::string why = "unchanged";
        EXPECT_TRUE(Deserializer::CreateWithSerializationObject(&stored, app, app, &why));
        // On success the text is not touched, so a caller must go by the returned pointer and not
        // by whether the text is empty.
        EXPECT_EQ(why, "unchanged");
    }
    for (const auto& c : storyboardDamages()) {
        // A fresh node for each damage, so that one fault does not carry over and hide the reason
        // for the next.
        const auto node = soundStoryboardNode();
        ASSERT_TRUE(node);
        // The damage reports whether it could be applied. If the node no longer has the expected
        // shape the test stops here, instead of reading an intact storyboard.
        ASSERT_TRUE(c.damage(node.get())) << c.name;
        const auto array = SerializationObjectToNSArray(node.get());
        ASSERT_TRUE(array) << c.name;
        const QBObjCMediaPlayerSerializationObject stored(*array);
        std::string why;
        EXPECT_FALSE(Deserializer::CreateWithSerializationObject(&stored, app, app, &why)) << c.name;
        // Only part of the text is compared, so the wording around the reason may change; the
        // reason itself must be in it.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
    // The movie is there: nobody was asked for it.
    EXPECT_TRUE(app->filesAsked.empty());
}

TEST(PlayListDeserializer, EachReadTypeGoesToItsWrapperAndOthersAreDeleted)
{
    // Four types have a wrapper of their own. The others stand for playlists the application has
    // no wrapper for, which must be deleted and not leaked.
    const struct {
        unsigned type;
        const std::type_info* wrapper;  // null: the playlist is deleted
    } cases[] = {
        {2, &typeid(QBObjCMediaPlayerPlayListStoryboard)},
        {10, &typeid(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo)},
        {11, &typeid(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle)},
        {15, &typeid(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio)},
        {1, nullptr},
        {12, nullptr},
        {13, nullptr},
        {16, nullptr},
        {17, nullptr},
        {1024, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Declared before the playlist, so it still exists whenever the destructor writes to it.
        bool deleted = false;
        auto playList = std::make_unique<WatchedPlayList>(c.type, &deleted);
        // Noted before the move, after which playList no longer points to the object.
        QBMediaPlayerPlayList* const address = playList.get();
        std::unique_ptr<QBObjCMediaPlayerPlayList> wrapper = Deserializer::WrapPlayList(std::move(playList));
        if (!c.wrapper) {
            EXPECT_EQ(wrapper, nullptr);
            // Checked while the loop body is still running: the playlist was deleted by the call
            // itself, not by the end of the scope.
            EXPECT_TRUE(deleted);
            continue;
        }
        ASSERT_TRUE(wrapper);
        EXPECT_TRUE(typeid(*wrapper) == *c.wrapper);
        // The wrapper holds the very object it was given, not a copy.
        EXPECT_EQ(lent(*wrapper), address);
        EXPECT_FALSE(deleted);
        wrapper.reset();
        // The wrapper owns the playlist: the object was alive just before the reset and is gone
        // right after it.
        EXPECT_TRUE(deleted);
    }
    // Null gives null, so the result of a failed read can be passed on without a check.
    EXPECT_EQ(Deserializer::WrapPlayList(nullptr), nullptr);
}
