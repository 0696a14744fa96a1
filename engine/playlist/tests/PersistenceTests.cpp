/*
 * Checks that playlist entries survive being written to a tree of nodes and read back, and that
 * damaged trees are noticed. Sample builders fill entries with unusual values, so that a lost
 * field shows. Entries are serialized, recreated through the factory of their base class and
 * serialized again, and the two texts must agree. Two samples are also held against stored
 * baseline files, which guards the format itself. The damage tests reach into the tree by numeric
 * key, where key 1 leads from a class's node to that of its base.
 */
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/testing/Baseline.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

using Node = QBMediaPlayerSerializationObject;
using Visual = QBMediaPlayerPlayListEntryVisual;
using Audible = QBMediaPlayerPlayListEntryAudible;

namespace {

// The child under `key` of a node, following keys down the tree.
Node* at(Node* n, std::initializer_list<unsigned long long> keys)
{
    // A missing key, or a node that holds no map, ends the walk with null. The map is a local
    // copy, but its pointers lead to the live children, so changes made through the result alter
    // the tree itself.
    for (auto k : keys) {
        Node::NumericMapType m;
        if (!n || n->GetMap(&m) != 0 || !m.count(k)) return nullptr;
        n = m[k];
    }
    return n;
}

// Works on a copy of the map, so the shortened map has to be set back to take effect. The parent
// must not be null.
void erase(Node* parent, unsigned long long key)
{
    Node::NumericMapType m;
    parent->GetMap(&m);
    m.erase(key);
    parent->SetMap(m);
}

std::unique_ptr<Visual> readVisual(Node* n)
{
    std::unique_ptr<Visual> e(Visual::Create(n));
    EXPECT_TRUE(e);
    return e;
}

// Most properties are set away from their plain values, and a transition and two opacity nodes are
// added, so the round trip covers nested data as well.
std::unique_ptr<QBMediaPlayerPlayListEntryVisualTitle> sampleTitle()
{
    QBMediaPlayerStringAttribute style("/Library/Fonts/Title.ttf", QBMediaPlayerStringColor(1, 1, 0, 1), 36);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualTitle> t(
        QBMediaPlayerPlayListEntryVisualTitle::Create("Hello\nworld", &style));
    t->SetTitleName("Greeting");
    t->SetOrigin(12.5, -3);
    t->SetScalingFactors(1.5, 1.5);
    t->SetFadeDuration(0.5, 1);
    t->SetNormalizedPointOut(0.8);
    t->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(0.75);
    t->SetFrameSizeBaselines(1920, 1080);
    t->AddRampedOpacityNodeValue(0.0, 1.0);
    t->AddRampedOpacityNodeValue(1.0, 0.5);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    d.SetFrontEntryNormalizedTransitionStart(0.9);
    d.SetBackEntryNormalizedTransitionEnd(0.1);
    t->SetTransition(&d);
    return t;
}

// The file information is made up and no file is opened. Picture and sound agree in length: 300 ×
// 1001 / 30000 s and 480480 / 48000 s are both 10.01 s.
std::unique_ptr<Audible> sampleClipAudio()
{
    QBMediaPlayerFileInfoVideoEx video;
    video.numFrames = 300;
    video.rate = 1001;
    video.scale = 30000;
    auto list = QBMediaPlayerPlayListEntryAudibleClipAudio::CreateFromFileInfo("/clips/A001.mov",
                                                                               {{48000, 480480, 0x74776f73}}, video);
    std::unique_ptr<Audible> a(list.at(0));
    a->SetNormalizedMasterGain(0.8);
    a->SetMuted(true);
    a->SetFadeDuration(0.25, 0.25);
    a->AddRampedGainNodeValue(0.5, 0.7);
    QBMediaPlayerPlayListEntryTransitionAudibleJLSplit jl;
    jl.SetControlPointNormalizedPosition(0, 0.3);
    a->SetTransition(&jl);
    return a;
}

// A golden file is both input and expected output: reading it and writing it again must give
// the same text, so a change of the stored form shows up as a diff. QB_UPDATE_BASELINES=1
// writes it afresh from the sample entry.
void checkGolden(const std::string& name, const std::function<unsigned(Node*)>& writeSample,
                 const std::function<std::unique_ptr<QBMediaPlayerPlayListEntry>(Node*)>& read)
{
    // When updating, the file is written first and the steps below then run on it, so a sample
    // that cannot be read back still fails. In an ordinary run the sample is not built at all.
    if (std::getenv("QB_UPDATE_BASELINES")) {
        Node sample;
        ASSERT_EQ(writeSample(&sample), 0u);
        ASSERT_EQ(compareWithBaseline(&sample, name), "");
    }
    Node stored;
    ASSERT_EQ(JsonToSerializationObject(readBaseline(name), &stored), 0u) << name;
    auto entry = read(&stored);
    // Reading can give an object that is not valid, so both are checked before it is written
    // again.
    ASSERT_TRUE(entry && entry->IsValid()) << name;
    Node again;
    ASSERT_EQ(entry->Serialize(&again), 0u);
    EXPECT_EQ(compareWithBaseline(&again, name), "");
}

}  // namespace

TEST(Persistence, GoldenTitleWithTransition)
{
    // The title is read through the general factory for visuals, which picks the class from the
    // node. The return type is spelled out so that the pointer converts to the base entry the
    // helper expects.
    checkGolden(
        "title_entry.json", [](Node* n) { return sampleTitle()->Serialize(n); },
        [](Node* n) -> std::unique_ptr<QBMediaPlayerPlayListEntry> { return std::unique_ptr<Visual>(Visual::Create(n)); });
}

TEST(Persistence, GoldenClipAudioWithSplit)
{
    checkGolden(
        "clip_audio_entry.json", [](Node* n) { return sampleClipAudio()->Serialize(n); },
        [](Node* n) -> std::unique_ptr<QBMediaPlayerPlayListEntry> {
            return std::unique_ptr<Audible>(Audible::Create(n));
        });
}

TEST(Persistence, EveryVisualKindRoundTrips)
{
    auto title = sampleTitle();
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> solid(
        QBMediaPlayerPlayListEntryVisualSolidColor::Create(0.1, 0.2, 0.3, 0.4, 90, 1, 25));
    solid->systemOwnedPlaceholder = true;
    solid->SetSpeed(2.0);
    QBMediaPlayerFileInfoVideoEx info;
    info.numFrames = 250;
    info.rate = 1;
    info.scale = 25;
    info.codecFourCC = 0x51424844;
    info.startingTimeCode = "01:00:00:00";
    info.timeCodeBase = 25;
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo("/v.mov", info, true, nullptr));
    const unsigned char bytes[] = {7, 7, 7};
    std::unique_ptr<QBMediaPlayerImporterUserDataQBHD> data(QBMediaPlayerImporterUserDataQBHD::Create(bytes, 3));
    video->SetImporterUserData(data.get());
    video->SetSwapChannels(true);
    video->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);

    // The three kinds go through the same steps by way of the base interface.
    for (Visual* e : std::initializer_list<Visual*>{title.get(), solid.get(), video.get()}) {
        Node n;
        ASSERT_EQ(e->Serialize(&n), 0u);
        auto back = readVisual(&n);
        ASSERT_TRUE(back && back->IsValid()) << e->GetType();
        EXPECT_EQ(back->GetType(), e->GetType());
        EXPECT_EQ(back->GetGUID(), e->GetGUID());  // identity survives save and load
        EXPECT_EQ(back->HasTransition(), e->HasTransition());
        Node again;
        ASSERT_EQ(back->Serialize(&again), 0u);
        // Comparing the whole text also covers fields that have no check of their own here.
        EXPECT_EQ(SerializationObjectToJson(&again, false), SerializationObjectToJson(&n, false));
    }
    // Kind-specific fields.
    Node n;
    title->Serialize(&n);
    auto t = readVisual(&n);
    // The cast proves that the factory built the exact class and not just some visual entry.
    auto* tt = dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(t.get());
    ASSERT_TRUE(tt);
    EXPECT_TRUE(*tt == *title);
    std::string name;
    tt->GetTitleName(&name);
    EXPECT_EQ(name, "Greeting");
    QBMediaPlayerStringAttribute style;
    tt->GetStringAttribute(&style);
    float h;
    style.GetPixelHeight(&h);
    EXPECT_EQ(h, 36.0f);
    Node vn;
    video->Serialize(&vn);
    auto v = readVisual(&vn);
    auto* vv = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(v.get());
    ASSERT_TRUE(vv);
    int subtype = -1;
    // Null is accepted for the data itself, and the 0 shows that the attached data came back with
    // the entry.
    EXPECT_EQ(vv->GetImporterUserData(nullptr, &subtype), 0u);
    bool swap = false;
    vv->GetSwapChannels(&swap);
    EXPECT_TRUE(swap);
}

TEST(Persistence, EveryAudibleKindRoundTrips)
{
    auto clip = sampleClipAudio();
    auto music = QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo("/m.wav", {{44100, 441000, 1}});
    std::unique_ptr<Audible> standalone(music.at(0));
    standalone->SetNormalizedPointIn(0.25);
    // 50 frames of 1/25 s make a silence of 2 s.
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> silence(
        QBMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(1, 25, 50, 48000));
    silence->systemOwnedPlaceholder = true;
    silence->SetNormalizedMasterGain(0.5);  // not stored for silences
    for (Audible* e : std::initializer_list<Audible*>{clip.get(), standalone.get(), silence.get()}) {
        Node n;
        ASSERT_EQ(e->Serialize(&n), 0u);
        std::unique_ptr<Audible> back(Audible::Create(&n));
        ASSERT_TRUE(back && back->IsValid()) << e->GetType();
        EXPECT_EQ(back->GetType(), e->GetType());
        EXPECT_EQ(back->GetGUID(), e->GetGUID());
        EXPECT_EQ(back->IsMuted(), e->IsMuted());
        EXPECT_EQ(back->HasTransition(), e->HasTransition());
        unsigned a = 0, b = 0;
        // The count is taken at a rate of 1001/30000, so it depends on both the restored length
        // and the in and out points.
        back->GetNumPlayablePlayListFrames(1001, 30000, &a);
        e->GetNumPlayablePlayListFrames(1001, 30000, &b);
        EXPECT_EQ(a, b);
    }
    Node n;
    silence->Serialize(&n);
    std::unique_ptr<Audible> back(Audible::Create(&n));
    double gain;
    back->GetNormalizedMasterGain(&gain);
    // The 0.5 set above is gone and the reader gives the neutral gain of 1.
    EXPECT_EQ(gain, 1.0);
    EXPECT_TRUE(dynamic_cast<QBMediaPlayerPlayListEntryAudibleSilence*>(back.get())->systemOwnedPlaceholder);
}

TEST(Persistence, RefusedAndDamagedNodes)
{
    auto title = sampleTitle();
    Node n;
    title->Serialize(&n);
    // Another class: refused with 2, nothing changes.
    QBMediaPlayerPlayListEntryVisualSolidColor solid;
    EXPECT_EQ(solid.Deserialize(&n), 2u);
    EXPECT_TRUE(solid.IsValid());
    // A known class that does not match the object gives 5, while a name nobody knows gives 2, and
    // the factory then returns null.
    EXPECT_EQ(QBMediaPlayerPlayListEntryVisual::SelectiveDeserialize(&solid, &n), 5u);
    Node graphic;
    graphic.SetSerializedClassName("QBMediaPlayerPlayListEntryVisualGraphic");
    EXPECT_EQ(QBMediaPlayerPlayListEntryVisual::SelectiveDeserialize(&solid, &graphic), 5u);
    Node unknown;
    unknown.SetSerializedClassName("Something");
    EXPECT_EQ(QBMediaPlayerPlayListEntryVisual::SelectiveDeserialize(&solid, &unknown), 2u);
    EXPECT_EQ(QBMediaPlayerPlayListEntryVisual::Create(&unknown), nullptr);

    // Each case makes one change to an otherwise sound title, so a failure points to a single
    // check. The 0.9 for the in point lies beyond the sample's out point of 0.8.
    struct Damage {
        const char* what;
        std::function<void(Node*)> apply;
    } damages[] = {
        {"another version", [](Node* r) { r->SetVersion(1); }},
        {"NaN point", [](Node* r) { at(r, {1, 1, 1026})->SetDouble(NAN); }},
        {"point above 1", [](Node* r) { at(r, {1, 1, 1027})->SetDouble(1.5); }},
        {"in after out", [](Node* r) { at(r, {1, 1, 1028})->SetDouble(0.9); }},
        {"base of another version", [](Node* r) { at(r, {1, 1})->SetVersion(3); }},
        {"missing frame scale", [](Node* r) { erase(at(r, {1}), 1025); }},
        {"zero scaling", [](Node* r) { at(r, {1, 1035})->SetDouble(0.0); }},
        {"negative fade", [](Node* r) { at(r, {1, 1041})->SetDouble(-1.0); }},
        {"broken transition", [](Node* r) { at(r, {1, 1031})->SetSerializedClassName("Nope"); }},
        {"mistyped text", [](Node* r) { at(r, {1025})->SetUInt32(3); }},
    };
    for (const auto& d : damages) {
        Node damaged;
        // A trip through text makes a separate copy, so that one case's damage does not carry over
        // into the next.
        ASSERT_EQ(JsonToSerializationObject(*SerializationObjectToJson(&n, false), &damaged), 0u);
        d.apply(&damaged);
        QBMediaPlayerPlayListEntryVisualTitle t;
        // Damage inside a node of the right class is not reported by the return value, which is 0.
        // The entry becomes invalid instead, and its setters answer 1, so a caller has to ask
        // IsValid after reading.
        EXPECT_EQ(t.Deserialize(&damaged), 0u) << d.what;
        EXPECT_FALSE(t.IsValid()) << d.what;
        EXPECT_EQ(t.SetOpacity(0.5), 1u) << d.what;
    }

    // Optional keys: baselines 0 without 1033/1034; audio unmuted without 1033.
    Node plain;
    ASSERT_EQ(JsonToSerializationObject(*SerializationObjectToJson(&n, false), &plain), 0u);
    erase(&plain, 1033);
    erase(&plain, 1034);
    QBMediaPlayerPlayListEntryVisualTitle t;
    // Set to 5 beforehand, so that the zeros below show that reading resets values whose keys are
    // absent.
    t.SetFrameSizeBaselines(5, 5);
    ASSERT_EQ(t.Deserialize(&plain), 0u);
    ASSERT_TRUE(t.IsValid());
    unsigned w, h;
    t.GetFrameSizeBaselines(&w, &h);
    EXPECT_EQ(w + h, 0u);

    auto clip = sampleClipAudio();
    Node an;
    clip->Serialize(&an);
    // The sample was muted, so finding it unmuted shows that the default was used and not a stored
    // value.
    erase(at(&an, {1, 1}), 1033);
    std::unique_ptr<Audible> back(Audible::Create(&an));
    ASSERT_TRUE(back && back->IsValid());
    EXPECT_FALSE(back->IsMuted());
    // Key numbers have meaning within their own node: 1031 is a fade here, but held the transition
    // in the title's base above.
    erase(at(&an, {1, 1}), 1031);  // a required fade duration
    std::unique_ptr<Audible> broken(Audible::Create(&an));
    // The factory still hands out an object for a node that lacks a required key, and it is
    // IsValid that tells it apart from a good one.
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->IsValid());
}
