// Entries made from real files, and playlists read back after their media moved or went.

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "codec/testing/MovieFixtures.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using Video = QBMediaPlayerPlayListEntryVisualVideo;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using Clip = QBMediaPlayerPlayListEntryAudibleClipAudio;
using Music = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;
using Node = QBMediaPlayerSerializationObject;
using Enums = QBMediaPlayerEnums;

// The smallest concrete playlist the tests need: it fills in the type number and leaves everything
// else to the base class.
class TestPlayList : public QBMediaPlayerPlayList {
public:
    unsigned GetType() const override { return 1; }
};

// Plays the application's side of both the file and the font question. A test sets `moved` and
// `font` before reading a playlist and looks at `asked` afterwards. Left as constructed it finds
// no file and offers no font path.
struct App : GlobalCallerCallTarget, GlobalCallerFileNameQueryDelegate, GlobalCallerFontPropertiesQueryDelegate {
    std::map<std::string, std::string> moved;  // old name → new name
    std::string font, token = "Replacement";
    std::vector<std::string> asked;
    bool fileMissing(const std::string& name, std::string* out) override
    {
        // The name is noted before the lookup, so questions that go unanswered are counted too. On
        // a refusal `out` is left untouched.
        asked.push_back(name);
        auto it = moved.find(name);
        if (it == moved.end()) return false;
        *out = it->second;
        return true;
    }
    // An empty `font` means no path is offered, while a token is offered even when it is an empty
    // string. The test of the cleared token depends on that difference.
    void fontMissing(const std::string&, const std::string&, bool* hasPath, std::string* path, bool* hasToken,
                     std::string* token) override
    {
        *hasPath = !font.empty();
        *path = font;
        *hasToken = true;
        *token = this->token;
    }
};

// A codec movie of `frames` frames at 25 per second with 48 kHz sound as long as the picture.
std::string movie(const qb::test::TempDir& dir, const std::string& name, unsigned frames, bool sound = true)
{
    qbfixture::MovieSpec m;
    m.frames = frames;
    // The number stored here comes back as the entry's starting unique frame number, which the
    // first test expects to be 500.
    m.tuples = {{"UFRM", 2, qbfixture::word(500)}};
    if (sound) {
        m.audioRate = 48000;
        // 48000 samples a second over 25 frames a second is 1920 samples a frame, so 10 frames
        // carry 19200 samples.
        m.audioFrames = frames * 1920;
    }
    const std::string path = (dir.path / name).string();
    // A failed write is reported but the path is still returned, because a fatal assertion cannot
    // be used in a function that returns a value.
    EXPECT_TRUE(qbfixture::writeMovie(path, m));
    return path;
}

std::unique_ptr<TestPlayList> playlist()
{
    // Rate 1 and scale 25 give the playlist the same 25 frames a second as the fixture movies, so
    // frame counts can be compared directly without conversion.
    auto p = std::make_unique<TestPlayList>();
    EXPECT_EQ(QBMediaPlayerPlayList::Init(p.get(), 64, 48, 1, 25, 48000, 1.0), 0u);
    return p;
}

// Finds the first entry of class E on one track, or null if the track has none. The pointer
// belongs to the playlist, so callers must not delete it or use it after the playlist is gone.
template <class E>
E* entryOfKind(TestPlayList& p, bool visual, unsigned track)
{
    // The loop has no bound of its own and ends at the first null entry. Entries of other kinds
    // are stepped over, so a test need not know what else stands on the track.
    for (unsigned i = 0;; ++i) {
        QBMediaPlayerPlayListEntry* e = visual ? static_cast<QBMediaPlayerPlayListEntry*>(p.GetPlayListEntryVisual(track, i))
                                              : p.GetPlayListEntryAudible(track, i);
        if (!e) return nullptr;
        if (auto* k = dynamic_cast<E*>(e)) return k;
    }
}

TEST(EntriesFromFiles, VideoEntryDescribesItsMovieAndShowsItsInPoint)
{
    qb::test::TempDir dir;
    const std::string path = movie(dir, "clip.mov", 4);
    std::unique_ptr<Video> v(Video::Create(path));
    ASSERT_TRUE(v);
    unsigned frames = 0, rate = 0, scale = 0, unique = 0, format = 0, code = 0;
    v->GetOriginalNumFrames(&frames);
    // Rate and scale read as a fraction of a second per frame: 1 and 25 mean 1/25 s, just as 1001
    // and 30000 mean 29.97 frames a second.
    v->GetFrameRateAndScale(&rate, &scale);
    v->GetStartingUniqueFrameNumber(&unique);
    v->GetVideoEncodeFormat(&format);
    v->GetCodecFourCC(&code);
    EXPECT_EQ(frames, 4u);
    EXPECT_EQ(rate, 1u);
    EXPECT_EQ(scale, 25u);
    EXPECT_EQ(unique, 500u);
    EXPECT_EQ(format, unsigned(Enums::VideoEncodeFormatRGB444));
    EXPECT_EQ(code, 0x51424844u);
    EXPECT_TRUE(v->FileExistsOnDisk());

    // The thumbnail is the frame the entry starts playing with, decoded about the asked size.
    ASSERT_EQ(v->SetFrameIndexPointIn(2), 0u);
    unsigned first = 0;
    // Playback frame 0 at the playlist's rate must land on source frame 2, since the in point was
    // moved there. The result also picks the colour the thumbnail is compared with below.
    ASSERT_EQ(v->MapPlaybackFrameIndexToSourceFrameIndex(1, 25, 0, &first), 0u);
    EXPECT_EQ(first, 2u);  // the in point's own frame
    QBMediaPlayerImage image;
    ASSERT_EQ(v->GetThumbnail(64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, 1, &image, true), 0u);
    unsigned w = 0, h = 0, pitch = 0;
    image.GetDimensions(&w, &h);
    image.GetPitch(&pitch);
    EXPECT_EQ(w, 32u);
    // The pitch is the length of a row in bytes and a BGRA pixel at 8 bits takes 4, so this is the
    // pixel at row 10, column 10.
    const auto* px = static_cast<const uint8_t*>(image.Buffer()) + 10 * pitch + 10 * 4;
    const auto c = qbfixture::colourOf(first);
    // Blue, green and red are compared and alpha is left out. The margin of 6 allows for coding
    // loss. A thumbnail taken from another frame would show that frame's colour instead.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(px[k]), int(c[size_t(k)]), 6);

    // Another file in its place: long enough at its rate, or not made.
    std::unique_ptr<Video> longer(Video::Create(movie(dir, "longer.mov", 6), *v));
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->GetGUID().Get(), v->GetGUID().Get());
    // Three frames cannot cover the original four, so no entry is made at all rather than a
    // shortened one.
    EXPECT_EQ(Video::Create(movie(dir, "short.mov", 3), *v), nullptr);

    // The entry outlives its file. Existence is looked up again at each call, and both a new entry
    // and a new thumbnail then fail, although this same entry delivered a picture before.
    std::filesystem::remove(path);
    EXPECT_FALSE(v->FileExistsOnDisk());
    EXPECT_EQ(Video::Create(path), nullptr);
    EXPECT_NE(v->GetThumbnail(64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, 1, &image, true), 0u);

    // A movie of another codec is described but gives no entry.
    const std::string other = (dir.path / "other.mov").string();
    // This needs an ffmpeg program on the path. The file name is put in single quotes for the
    // shell, and a nonzero exit ends the test here.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 3 -c:v mjpeg '" +
                           other + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    EXPECT_EQ(Video::Create(other), nullptr);
}

TEST(EntriesFromFiles, AudioEntriesFromMoviesAndSoundFiles)
{
    qb::test::TempDir dir;
    const std::string path = movie(dir, "clip.mov", 10);
    // The list holds one raw pointer for each entry made, and the caller owns them. The fixture
    // movie has a single sound track, hence one entry.
    auto clips = Clip::Create(path);
    ASSERT_EQ(clips.size(), 1u);
    std::unique_ptr<Clip> clip(clips[0]);
    // The track starts at 9 so that the 0 expected below shows the call really wrote it.
    unsigned samples = 0, track = 9;
    clip->GetAudioDuration(&samples);
    clip->GetTrackIndex(&track);
    EXPECT_EQ(samples, 19200u);
    EXPECT_EQ(track, 0u);
    EXPECT_TRUE(clip->FileExistsOnDisk());
    // Asking for a track the movie lacks gives null, while asking for all the tracks of a file
    // that is gone gives an empty list.
    EXPECT_EQ(Clip::Create(path, 1), nullptr);
    EXPECT_TRUE(Clip::Create((dir.path / "gone.mov").string()).empty());

    const std::string wav = (dir.path / "song.wav").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=sample_rate=44100:duration=3 -ac 2 -c:a pcm_s16le '" +
                           wav + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    std::unique_ptr<Music> music(Music::Create(wav, 0));
    ASSERT_TRUE(music);
    music->GetAudioDuration(&samples);
    // Three seconds at 44100 samples a second are 132300 samples.
    EXPECT_EQ(samples, 132300u);
    // Re-pointed at a longer recording: the archetype's identity and length.
    const std::string longer = (dir.path / "longer.wav").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=sample_rate=44100:duration=4 -ac 2 -c:a pcm_s16le '" +
                           longer + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    std::unique_ptr<Music> again(Music::Create(longer, 0, *music));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetGUID().Get(), music->GetGUID().Get());
    again->GetAudioDuration(&samples);
    // The new file has 4 × 44100 = 176400 samples, but the entry keeps the archetype's 132300, so
    // replacing a recording does not shift what follows it.
    EXPECT_EQ(samples, 132300u);
    std::filesystem::remove(wav);
    EXPECT_FALSE(music->FileExistsOnDisk());
}

// A clip with its attached sound, music on a second audible track and a title.
struct Saved {
    // The node stores paths inside this directory, so a test has to keep its Saved alive as long
    // as it reads from the node.
    qb::test::TempDir dir;
    std::string clipPath, musicPath, fontPath;
    // Identities of the entries as they stand in the playlist, kept to check that the same ones
    // return after reading.
    std::string videoGuid, soundGuid, musicGuid, titleGuid;
    std::unique_ptr<Node> node = std::make_unique<Node>();

    Saved()
    {
        clipPath = movie(dir, "clip.mov", 10);
        musicPath = movie(dir, "music.mov", 20);
        fontPath = (dir.path / "Title.ttf").string();
        // An empty file is enough for a font here, since the tests look at its name and whether it
        // exists and draw no text.
        std::FILE* f = std::fopen(fontPath.c_str(), "wb");
        if (f) std::fclose(f);
        auto p = playlist();
        std::unique_ptr<Video> v(Video::Create(clipPath));
        auto clips = Clip::Create(clipPath);
        std::unique_ptr<Music> m(Music::Create(musicPath, 0));
        QBMediaPlayerStringAttribute style(fontPath, QBMediaPlayerStringColor(1, 1, 1, 1), 24);
        // The saved token differs from the "Replacement" that App offers, so a test can tell which
        // of the two a title ended up with.
        style.SetOSSpecificFontToken("Saved");
        std::unique_ptr<Title> t(Title::Create("Over", &style));
        // Constructors cannot hold fatal assertions, so a failure is recorded and the work goes
        // on. That is why the next line guards against an empty list.
        EXPECT_TRUE(v && clips.size() == 1 && m && t);
        std::unique_ptr<Clip> c(clips.empty() ? nullptr : clips[0]);
        // A title has no file to take its length from, so it is given one: 5 frames of 1/25 s.
        t->SetFrameRateAndScale(1, 25);
        t->SetOriginalNumFrames(5);
        // These receive the entries that stand in the playlist. Attaching and reading identities
        // must go through them and not through the local objects that were handed in.
        QBMediaPlayerPlayListEntryVisual *sv = nullptr, *st = nullptr;
        QBMediaPlayerPlayListEntryAudible *sc = nullptr, *sm = nullptr;
        EXPECT_EQ(p->SetPlayListEntryVisualAtPlayListFrameIndex(v.get(), 0, 0, true, true, true, true, &sv), 0u);
        EXPECT_EQ(p->SetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1, 0, true, true, true, true, &st), 0u);
        EXPECT_EQ(p->SetPlayListEntryAudibleAtPlayListFrameIndex(c.get(), 0, 0, true, true, true, true, &sc), 0u);
        EXPECT_EQ(p->SetPlayListEntryAudibleAtPlayListFrameIndex(m.get(), 1, 0, true, true, true, true, &sm), 0u);
        // Picture and sound can be attached once both are placed, and the attachment has to exist
        // before the playlist is written, or the node would lack it.
        EXPECT_EQ(p->AttachPlayListEntryVisualAndAudible(sv, sc), 0u);
        videoGuid = sv->GetGUID().Get();
        titleGuid = st->GetGUID().Get();
        soundGuid = sc->GetGUID().Get();
        musicGuid = sm->GetGUID().Get();
        // The playlist itself ends with this constructor. From here on the node is all the tests
        // have, as it would be with a project loaded from disk.
        EXPECT_EQ(p->Serialize(node.get()), 0u);
    }
};

TEST(MissingMedia, UnrepairedClipsLeaveWithTheirAttachedSound)
{
    Saved saved;
    // Picture and attached sound both come from this one file, so removing it takes the source
    // from two entries on different tracks.
    std::filesystem::remove(saved.clipPath);
    std::filesystem::remove(saved.fontPath);
    // No Init call and no callback: the format comes from the node, and there is nobody to ask
    // about missing files.
    TestPlayList q;
    ASSERT_EQ(q.Deserialize(saved.node.get()), 0u);
    EXPECT_TRUE(q.IsValid());
    EXPECT_EQ(entryOfKind<Video>(q, true, 0), nullptr);
    EXPECT_EQ(entryOfKind<Clip>(q, false, 0), nullptr);
    EXPECT_EQ(entryOfKind<Title>(q, true, 1), nullptr);  // its font went and nobody named another
    Music* music = entryOfKind<Music>(q, false, 1);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->GetGUID().Get(), saved.musicGuid);
    // The music sits on another track and its file is still there, so it keeps its identity and
    // its place.
    EXPECT_EQ(music->GetEntryIndex(), 0u);

    // The sound alone gone: the picture attached to it goes too.
    Saved second;
    // This is the unattached music on audible track 1. Its loss touches no other entry, and the
    // clip is still there at the end of the test.
    std::filesystem::remove(second.musicPath);
    auto app = std::make_shared<App>();  // answers nothing
    TestPlayList r;
    // The questions are put while the playlist is being read, so a callback must be registered
    // before Deserialize.
    ASSERT_EQ(r.Notifications().SetFileNameQueryCallback(GlobalCallerCallType_FileNameQuery_Procedure(app)), 0u);
    ASSERT_EQ(r.Deserialize(second.node.get()), 0u);
    // One question, for the one absent file. Media that are still in place are not asked about.
    EXPECT_EQ(app->asked, std::vector<std::string>{second.musicPath});
    EXPECT_EQ(entryOfKind<Music>(r, false, 1), nullptr);
    EXPECT_NE(entryOfKind<Video>(r, true, 0), nullptr);
}

TEST(MissingMedia, ClipsAndFontsTheApplicationFindsAreRepointed)
{
    Saved saved;
    qb::test::TempDir elsewhere;
    const std::string moved = (elsewhere.path / "clip.mov").string();
    const std::string font = (elsewhere.path / "Other.ttf").string();
    std::filesystem::rename(saved.clipPath, moved);
    std::filesystem::rename(saved.fontPath, font);
    auto app = std::make_shared<App>();
    // The one answer serves two entries, since the picture and its sound are stored under the same
    // path.
    app->moved[saved.clipPath] = moved;
    app->font = font;

    TestPlayList q;
    ASSERT_EQ(q.Notifications().SetFileNameQueryCallback(GlobalCallerCallType_FileNameQuery_Procedure(app)), 0u);
    ASSERT_EQ(q.Notifications().SetFontPropertiesQueryCallback(GlobalCallerCallType_FontPropertiesQuery_Procedure(app)),
              0u);
    ASSERT_EQ(q.Deserialize(saved.node.get()), 0u);
    Video* v = entryOfKind<Video>(q, true, 0);
    Clip* c = entryOfKind<Clip>(q, false, 0);
    Title* t = entryOfKind<Title>(q, true, 1);
    ASSERT_TRUE(v && c && t);
    std::string name;
    v->GetFileName(&name);
    EXPECT_EQ(name, moved);
    c->GetFileName(&name);
    EXPECT_EQ(name, moved);
    // Same identities, still attached to each other.
    EXPECT_EQ(v->GetGUID().Get(), saved.videoGuid);
    EXPECT_EQ(c->GetGUID().Get(), saved.soundGuid);
    QBMediaPlayerPlayListEntry* attached = nullptr;
    // The attachment is checked from the picture's side and must lead to the repointed sound, not
    // merely to some entry of the same kind.
    ASSERT_EQ(q.GetAttachedPlayListEntry(v, &attached), 0u);
    EXPECT_EQ(attached, c);
    QBMediaPlayerStringAttribute style;
    ASSERT_EQ(t->GetStringAttribute(&style), 0u);
    std::string path, token;
    style.GetFontName(&path);
    style.GetOSSpecificFontToken(&token);
    EXPECT_EQ(path, font);
    EXPECT_EQ(token, "Replacement");
    unsigned total = 0;
    q.GetTotalNumPlayableFrames(&total);
    // The longest entry sets the total: the music runs 20 frames, the clip 10 and the title 5.
    EXPECT_EQ(total, 20u);
}

// A clip the application keeps though it found no file for it stays as it was read, in its place
// and with its sound, and is written back whole: a project read while its movies are away loses
// none of its clips.
TEST(MissingMedia, ClipsTheApplicationKeepsStayAsReadAndAreWrittenBack)
{
    Saved saved;
    std::filesystem::remove(saved.clipPath);
    // With an empty `moved` the file question is still declined. Keeping the clip is a second,
    // separate answer, given through this override.
    struct Keeping : App {
        bool keepsMissingFile(const std::string&) override { return true; }
    };
    auto app = std::make_shared<Keeping>();
    TestPlayList q;
    ASSERT_EQ(q.Notifications().SetFileNameQueryCallback(GlobalCallerCallType_FileNameQuery_Procedure(app)), 0u);
    ASSERT_EQ(q.Deserialize(saved.node.get()), 0u);
    // The same path is asked for twice, once for the picture and once for its sound, because the
    // first refusal does not settle the second entry.
    EXPECT_EQ(app->asked, (std::vector<std::string>{saved.clipPath, saved.clipPath}));
    Video* v = entryOfKind<Video>(q, true, 0);
    Clip* c = entryOfKind<Clip>(q, false, 0);
    ASSERT_TRUE(v && c);
    // Both entries carry the mark of a missing file, while name, identity, index and attachment
    // below are those that were saved.
    EXPECT_TRUE(v->FileMissing() && c->FileMissing());
    std::string name;
    v->GetFileName(&name);
    EXPECT_EQ(name, saved.clipPath);
    EXPECT_EQ(v->GetGUID().Get(), saved.videoGuid);
    EXPECT_EQ(v->GetEntryIndex(), 0u);
    QBMediaPlayerPlayListEntry* attached = nullptr;
    ASSERT_EQ(q.GetAttachedPlayListEntry(v, &attached), 0u);
    EXPECT_EQ(attached, c);
    unsigned total = 0;
    q.GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 20u);

    // A second round of writing and reading. It shows that the kept entries reach the new node,
    // which the checks on `q` alone could not prove.
    Node again;
    ASSERT_EQ(q.Serialize(&again), 0u);
    TestPlayList r;
    ASSERT_EQ(r.Deserialize(&again), 0u);  // nobody asked: left out, as before
    EXPECT_EQ(entryOfKind<Video>(r, true, 0), nullptr);
    auto keeping = std::make_shared<Keeping>();
    TestPlayList s;
    ASSERT_EQ(s.Notifications().SetFileNameQueryCallback(GlobalCallerCallType_FileNameQuery_Procedure(keeping)), 0u);
    ASSERT_EQ(s.Deserialize(&again), 0u);
    ASSERT_NE(entryOfKind<Video>(s, true, 0), nullptr) << "the kept clip was not written back";
    EXPECT_EQ(entryOfKind<Video>(s, true, 0)->GetGUID().Get(), saved.videoGuid);
}

// Three clips of one file on a drive that was unplugged: the user plugs it in at the first
// question and answers the same name; the file is there for the other two, which are not asked.
TEST(MissingMedia, AFileBroughtBackAtTheFirstQuestionIsFoundForTheRest)
{
    qb::test::TempDir dir, unplugged;
    // Made without sound, so that each question counted below belongs to a picture entry.
    const std::string clip = movie(dir, "A.mov", 5, false);
    auto node = std::make_unique<Node>();
    {
        auto p = playlist();
        std::unique_ptr<Video> v(Video::Create(clip));
        ASSERT_TRUE(v);
        // The clip is 5 frames long, so the three entries start at 0, 5 and 10 and stand back to
        // back.
        for (unsigned k = 0; k < 3; ++k)
            ASSERT_EQ(p->SetPlayListEntryVisualAtPlayListFrameIndex(v.get(), 0, k * 5, true, true, true, true, nullptr),
                      0u);
        ASSERT_EQ(p->Serialize(node.get()), 0u);
    }
    const std::string away = (unplugged.path / "A.mov").string();
    std::filesystem::rename(clip, away);
    struct Reconnecting : App {
        std::string from, to;
        bool fileMissing(const std::string& name, std::string* out) override
        {
            // The check must come before the base call, which adds to `asked`. On a second
            // question the file would no longer be at `from`, and the rename would throw.
            if (asked.empty()) std::filesystem::rename(from, to);
            return App::fileMissing(name, out);
        }
    };
    auto app = std::make_shared<Reconnecting>();
    app->from = away;
    app->to = clip;
    // The answer equals the name asked for. It has to be accepted as a valid answer because the
    // file exists again by then.
    app->moved[clip] = clip;
    TestPlayList q;
    ASSERT_EQ(q.Notifications().SetFileNameQueryCallback(GlobalCallerCallType_FileNameQuery_Procedure(app)), 0u);
    ASSERT_EQ(q.Deserialize(node.get()), 0u);
    // One question for three entries: the existence of the file is looked at again for each entry
    // instead of being remembered from the first.
    EXPECT_EQ(app->asked, std::vector<std::string>{clip});
    unsigned count = 0;
    ASSERT_EQ(q.GetNumberOfEntriesInPlayListTrackVisual(0, &count), 0u);
    EXPECT_EQ(count, 3u);
}

// A stored name that is not a whole path is never opened in the folder the program runs in,
// though a file of that name is there: the application is asked for it, and without an answer
// the clip is left out.
TEST(MissingMedia, ANameThatIsNotAWholePathIsAskedForWhereverTheProgramRuns)
{
    qb::test::TempDir dir;
    std::filesystem::create_directories(dir.path / "project");
    movie(dir, "Surf.mov", 5, false);
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(dir.path / "project");
    // Puts the working directory back on every way out, including a failed assertion. Declared
    // after `dir`, it is destroyed first, so the process has left the directory before `dir` goes.
    struct Back {
        std::filesystem::path to;
        ~Back() { std::filesystem::current_path(to); }
    } back{started};
    for (const std::string stored : {"../Surf.mov", "Surf.mov"}) {
        SCOPED_TRACE(stored);
        // The movie lies one level above "project". "../Surf.mov" reaches it from there, but the
        // bare name does so from the parent folder, hence the move before the second pass.
        if (stored == "Surf.mov") std::filesystem::current_path(dir.path);
        auto node = std::make_unique<Node>();
        {
            auto p = playlist();
            std::unique_ptr<Video> v(Video::Create(stored));
            ASSERT_TRUE(v) << "the movie is there to be read when the storyboard is made";
            ASSERT_EQ(p->SetPlayListEntryVisualAtPlayListFrameIndex(v.get(), 0, 0, true, true, true, true, nullptr), 0u);
            ASSERT_EQ(p->Serialize(node.get()), 0u);
        }
        auto app = std::make_shared<App>();
        TestPlayList q;
        ASSERT_EQ(q.Notifications().SetFileNameQueryCallback(GlobalCallerCallType_FileNameQuery_Procedure(app)), 0u);
        ASSERT_EQ(q.Deserialize(node.get()), 0u);
        // The question carries the name exactly as stored, not a path completed with the working
        // directory.
        EXPECT_EQ(app->asked, std::vector<std::string>{stored});
        EXPECT_EQ(entryOfKind<Video>(q, true, 0), nullptr);

        // Kept by the application as a missing clip, it is still never opened there.
        struct Keeping : App {
            bool keepsMissingFile(const std::string&) override { return true; }
        };
        auto keeping = std::make_shared<Keeping>();
        TestPlayList r;
        ASSERT_EQ(r.Notifications().SetFileNameQueryCallback(GlobalCallerCallType_FileNameQuery_Procedure(keeping)), 0u);
        ASSERT_EQ(r.Deserialize(node.get()), 0u);
        Video* kept = entryOfKind<Video>(r, true, 0);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(kept->FileMissing());
        QBMediaPlayerImage image;
        // The relative name would open the movie from the current directory, so a failure here
        // shows the entry was stopped by its missing mark and not by an absent file.
        EXPECT_NE(kept->GetThumbnail(64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, 1, &image, true), 0u)
            << "the thumbnail was read from the folder the program runs in";
    }
}

// A file offered in place of a missing one is tested as the entry will use it: a movie of another
// rate or size is another clip, even when it is long enough; so is one that starts at another
// camera time code, which is told apart from a refusal. Without a time code on either side
// nothing tells.
TEST(MissingMedia, AReplacementOfAnotherRateSizeOrTimeCodeIsAnotherClip)
{
    using Fault = GlobalCallerReplacementFault;
    qb::test::TempDir dir;
    // The time code as the conversion stamps it, its closing NUL included.
    const auto timeCode = [](const char* text) {
        // The end pointer lies one past the terminator: "10:04:31:07" has 11 characters and is
        // stored as 12 bytes.
        return qbfixture::Tuple{"TIMC", 1, std::vector<uint8_t>(text, text + std::strlen(text) + 1)};
    };
    const auto write = [&](const std::string& name, unsigned frames, unsigned frameDuration, unsigned timeScale,
                           int width, int height, const char* startsAt) {
        qbfixture::MovieSpec m;
        m.frames = frames;
        m.sameFrames = true;
        m.frameDuration = frameDuration;
        m.timeScale = timeScale;
        m.width = width;
        m.height = height;
        // A null `startsAt` leaves the tuple out, which gives a movie without any time code.
        if (startsAt) m.tuples = {timeCode(startsAt)};
        const std::string path = (dir.path / name).string();
        EXPECT_TRUE(qbfixture::writeMovie(path, m));
        return path;
    };
    struct Case {
        // Serves both as the trace label and as the name of the candidate file.
        const char* what;
        unsigned frames, frameDuration, timeScale;
        int width, height;
        const char* startsAt;
        Fault fault;
    };
    // The original runs 30 frames at 25 a second, 1.2 s. The 360 frame candidates last about 12 s,
    // so their length cannot be the reason they are refused. The shorter clip with another time
    // code shows that length is reported ahead of the time code.
    const Case cases[] = {
        {"the same clip, longer", 60, 1, 25, 64, 48, "10:04:31:07", Fault::None},
        {"shorter", 20, 1, 25, 64, 48, "10:04:31:07", Fault::TooShort},
        {"longer at 30 fps", 360, 1, 30, 64, 48, "10:04:31:07", Fault::OtherFrameRate},
        {"longer at 29.97 fps", 360, 1001, 30000, 64, 48, "10:04:31:07", Fault::OtherFrameRate},
        {"longer and larger", 60, 1, 25, 128, 96, "10:04:31:07", Fault::OtherFrameSize},
        {"another clip, longer", 60, 1, 25, 64, 48, "10:14:02:00", Fault::OtherTimeCode},
        {"another clip, shorter", 20, 1, 25, 64, 48, "10:14:02:00", Fault::TooShort},
        {"longer, without a time code", 60, 1, 25, 64, 48, nullptr, Fault::None},
    };
    for (const bool stamped : {true, false}) {
        const std::string original = write(stamped ? "A.mov" : "Unstamped.mov", 30, 1, 25, 64, 48,
                                           stamped ? "10:04:31:07" : nullptr);
        std::unique_ptr<Video> entry(Video::Create(original));
        ASSERT_TRUE(entry);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (stamped ? "" : ", for a clip without a time code"));
            const std::string candidate = write(std::string(c.what) + ".mov", c.frames, c.frameDuration, c.timeScale,
                                                c.width, c.height, c.startsAt);
            // An original without a time code has nothing to compare with, so that one fault turns
            // into None. The other expectations hold for both passes.
            const Fault expected = !stamped && c.fault == Fault::OtherTimeCode ? Fault::None : c.fault;
            EXPECT_EQ(entry->ReplacementFault(candidate), expected);
        }
    }
}

// A replacement font without a platform token leaves the title with none, not the stale one.
TEST(MissingMedia, AReplacementFontWithoutTokenClearsTheOldToken)
{
    Saved saved;
    qb::test::TempDir elsewhere;
    const std::string font = (elsewhere.path / "Other.ttf").string();
    // Moving the font makes the stored path invalid and so brings up the question. The media files
    // stay in place, which is why no file name callback is needed.
    std::filesystem::rename(saved.fontPath, font);
    auto app = std::make_shared<App>();
    app->font = font;
    // App still says it has a token, but hands over an empty one.
    app->token.clear();

    TestPlayList q;
    ASSERT_EQ(q.Notifications().SetFontPropertiesQueryCallback(GlobalCallerCallType_FontPropertiesQuery_Procedure(app)),
              0u);
    ASSERT_EQ(q.Deserialize(saved.node.get()), 0u);
    Title* t = entryOfKind<Title>(q, true, 1);
    ASSERT_TRUE(t);
    QBMediaPlayerStringAttribute style;
    ASSERT_EQ(t->GetStringAttribute(&style), 0u);
    std::string path, token;
    EXPECT_EQ(style.GetFontName(&path), 0u);
    EXPECT_EQ(path, font);
    // The path is read with 0 while the token gives 5, so an empty token counts as not set instead
    // of being returned as an empty string.
    EXPECT_EQ(style.GetOSSpecificFontToken(&token), 5u);
}

}  // namespace
