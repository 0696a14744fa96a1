/*
 * Checks callback records and the two holders that keep them, a set and a slot. A record joins a
 * target, a kind and a payload, and its Call should reach the one delegate method of that kind or
 * do nothing. The first tests call records directly and compare the log of a target that answers
 * many kinds. The later ones go through Raise, whose lambda fills the payload just before
 * delivery, and let receivers change the holder or block inside the call.
 */
#include "engine/media/GlobalCallerCallHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// Answers every kind and writes down what it was sent.
struct App : GlobalCallerCallTarget,
             GlobalCallerNormalizedLocationDelegate,
             GlobalCallerFrameIndexLocationDelegate,
             GlobalCallerNormalizedExportProgressDelegate,
             GlobalCallerFrameIndexExportProgressDelegate,
             GlobalCallerExportFinishedDelegate,
             GlobalCallerAssetEditingPlayHeadStateChangedDelegate,
             GlobalCallerPlayBackStoppedInternallyDelegate,
             GlobalCallerUILayerEnabledImageAccessDelegate,
             GlobalCallerPlayListChangedDelegate,
             GlobalCallerAssetEditingPlayListDelegate,
             GlobalCallerCursorChangedDelegate,
             GlobalCallerSetQuorbeamMetadataToDefaultDelegate,
             GlobalCallerPropertiesChangedDelegate {
    // Appended to without a lock, so this target fits only tests that call their records from one
    // thread.
    std::vector<std::string> log;
    void note(std::string s) { log.push_back(std::move(s)); }

    // Each entry starts with the number of its kind, so a message that lands in the wrong method
    // shows in the log.
    void normalizedPlayListLocationUpdated(double v) override { note("1:" + std::to_string(v)); }
    void frameIndexPlayListLocationUpdated(unsigned v) override { note("2:" + std::to_string(v)); }
    void normalizedExportProgressUpdated(double v) override { note("3:" + std::to_string(v)); }
    void frameIndexExportProgressUpdated(unsigned v) override { note("4:" + std::to_string(v)); }
    void exportFinishedNotification(unsigned v) override { note("5:" + std::to_string(v)); }
    void assetEditingPlayListPlayHeadStateChanged(unsigned v) override { note("6:" + std::to_string(v)); }
    void mediaPlayerPlaybackStoppedInternally() override { note("7"); }
    int getPropertiesForImage(const std::string& name, unsigned* w, unsigned* h, int* cs, int* depth, unsigned* ac,
                              unsigned* size, int* error) override
    {
        note("8:" + name);
        *w = 4, *h = 2, *cs = 1, *depth = 8, *ac = 1, *size = 32, *error = 0;
        return 0;
    }
    int loadPixelDataForImage(const std::string& name, void* buffer, unsigned w, unsigned h, int, int, unsigned,
                              unsigned size, int* error) override
    {
        note("9:" + name + ":" + std::to_string(w) + "x" + std::to_string(h));
        // Writes exactly size bytes, so the buffer behind the record must be at least that long.
        std::fill_n(static_cast<unsigned char*>(buffer), size, 0xAB);
        *error = 0;
        return 0;
    }
    void playListChangedNofitication(void* p) override { note(p ? "10:set" : "10:null"); }
    void extractAssetEditingPlayList(void* p, int type) override { note(std::string("12:") + (p ? "set:" : "null:") + std::to_string(type)); }
    void releaseAssetEditingPlayList() override { note("13"); }
    void cursorChanged(int c) override { note("14:" + std::to_string(c)); }
    void setQuorbeamMetadataToDefault() override { note("15"); }
    void playListPropertiesChangedNotification() override { note("17"); }
};

// Implements nothing: every record to it ends silently.
struct Bystander : GlobalCallerCallTarget {};

}  // namespace

// Holders keep copies of the records they are given, so copying must stay possible while
// assignment stays ruled out.
static_assert(std::is_copy_constructible_v<GlobalCallerCallType_uint32_t_Procedure>);
static_assert(!std::is_copy_assignable_v<GlobalCallerCallType>, "records are copied, never assigned");
static_assert(!std::is_copy_assignable_v<GlobalCallerCallType_FileNameQuery_Procedure>);

// Sends one record of each kind listed here and compares the whole log, so a lost, doubled or
// misrouted message fails the test.
TEST(CallbackRecords, EachKindReachesItsMessageWithItsPayload)
{
    auto app = std::make_shared<App>();
    int entry = 0;
    auto send = [&](GlobalCallerCallType& r) { r.Call(); };

    GlobalCallerCallType_double_Procedure k1(app, GlobalCallerNormalizedPlayListLocation), k3(app, GlobalCallerNormalizedExportProgress);
    // Both values are exact in binary and std::to_string prints six decimals, hence 0.500000 and
    // 0.250000 in the log.
    k1.payload = 0.5, k3.payload = 0.25;
    send(k1), send(k3);
    for (auto kind : {GlobalCallerFrameIndexPlayListLocation, GlobalCallerFrameIndexExportProgress, GlobalCallerExportFinished,
                      GlobalCallerAssetEditingPlayHeadStateChanged, GlobalCallerCursorChanged}) {
        GlobalCallerCallType_uint32_t_Procedure r(app, kind);
        // Deriving the payload from the kind ties the two together: kind 2 must log 2:42 and kind
        // 14 must log 14:54.
        r.payload = 40 + kind;
        send(r);
    }
    for (auto kind : {GlobalCallerPlayBackStoppedInternally, GlobalCallerReleaseAssetEditingPlayList,
                      GlobalCallerSetQuorbeamMetadataToDefault, GlobalCallerPlayListPropertiesChanged}) {
        GlobalCallerCallTypeProcedure r(app, kind);
        send(r);
    }
    GlobalCallerCallType_voidptr_Procedure k10(app);
    // The target only tests this pointer for null, so the address of any local will do.
    k10.payload = &entry;
    send(k10);
    GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure k12(app);
    k12.primaryEntry = &entry, k12.playListType = 3;
    send(k12);

    // The entries stand in the order of sending, not in the order of their kind numbers.
    EXPECT_EQ(app->log, (std::vector<std::string>{"1:0.500000", "3:0.250000", "2:42", "4:44", "5:45", "6:46", "14:54",
                                                  "7", "13", "15", "17", "10:set", "12:set:3"}));
}

TEST(CallbackRecords, ImageQueriesAnswerThroughTheCallersPointers)
{
    auto app = std::make_shared<App>();
    GlobalCallerCallType_ImagePropertiesQuery_Procedure q(app);
    unsigned w = 0, h = 0, ac = 0, size = 0;
    // Starting at -1 makes the later check for 0 prove that the receiver wrote the value.
    int cs = -1, depth = -1, error = -1;
    q.imageName = "playhead.png";
    q.width = &w, q.height = &h, q.colorSpace = &cs, q.bitDepth = &depth, q.numAC = &ac, q.pixelBufferSize = &size, q.error = &error;
    q.Call();
    EXPECT_EQ(std::vector<unsigned>({w, h, ac, size}), std::vector<unsigned>({4, 2, 1, 32}));
    EXPECT_EQ(error, 0);

    // The buffer takes its length from the first answer, 32 bytes, just as a real caller would ask
    // for the properties before loading.
    std::vector<unsigned char> pixels(size);
    GlobalCallerCallType_ImageLoadPixelData_Procedure load(app);
    load.imageName = "playhead.png";
    load.pixelBuffer = pixels.data();
    // Color space, bit depth and alpha count are not filled in because this target ignores them
    // when loading.
    load.width = w, load.height = h, load.pixelBufferSize = size;
    error = -1;
    load.error = &error;
    load.Call();
    EXPECT_EQ(pixels, std::vector<unsigned char>(32, 0xAB));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(app->log.back(), "9:playhead.png:4x2");
}

// Covers each reason for a call to end without a message: a kind foreign to the payload class, a
// target lacking the delegate, no target, and no procedure.
TEST(CallbackRecords, SilentForForeignKindsNonConformingOrNilTargetsAndNoProcedure)
{
    auto app = std::make_shared<App>();
    // A kind that is not one of the payload class's kinds sends nothing.
    GlobalCallerCallType_uint32_t_Procedure wrongKind(app, GlobalCallerNormalizedPlayListLocation);
    // The cast makes a kind beyond 17, the highest this target answers.
    GlobalCallerCallType_double_Procedure outOfRange(app, static_cast<GlobalCallerCallSpecifier>(18));
    GlobalCallerCallTypeProcedure wrongKind2(app, GlobalCallerPlayListChanged);
    wrongKind.Call(), outOfRange.Call(), wrongKind2.Call();
    EXPECT_TRUE(app->log.empty());

    GlobalCallerCallTypeProcedure toBystander(std::make_shared<Bystander>(), GlobalCallerPlayBackStoppedInternally);
    GlobalCallerCallTypeProcedure toNil(nullptr, GlobalCallerPlayBackStoppedInternally);
    // Target and kind are both good here, so the empty log shows that the null procedure alone
    // stops the message.
    GlobalCallerCallTypeProcedure noProcedure(app, GlobalCallerPlayBackStoppedInternally, nullptr);
    // The first two have no log to look at; for them the test is that the call returns normally.
    toBystander.Call(), toNil.Call(), noProcedure.Call();
    EXPECT_TRUE(app->log.empty());
}

TEST(CallbackRecords, HeldCopiesKeepTheTargetAliveUntilDropped)
{
    auto app = std::make_shared<App>();
    std::weak_ptr<App> watch = app;
    GlobalCallerCallSet<GlobalCallerCallTypeProcedure> set;
    set.Add(GlobalCallerCallTypeProcedure(app, GlobalCallerPlayBackStoppedInternally));
    // From here the copy inside the set holds the only strong reference to the target.
    app.reset();
    EXPECT_FALSE(watch.expired());
    set.Raise([](auto&) {});
    // The temporary from lock() lives until the end of the whole expression, so the log can be
    // compared in place.
    EXPECT_EQ(watch.lock()->log, std::vector<std::string>{"7"});
    set.RemoveAll();
    EXPECT_TRUE(watch.expired());
}

// A registration is identified by its target and kind together; sharing only one of them is not a
// match.
TEST(CallbackHolders, RemoveDropsEveryCopyOfTheSameRegistrationOnly)
{
    auto a = std::make_shared<App>(), b = std::make_shared<App>();
    GlobalCallerCallSet<GlobalCallerCallType_uint32_t_Procedure> set;
    GlobalCallerCallType_uint32_t_Procedure ra(a, GlobalCallerCursorChanged);
    // Adding the same record twice stores two copies, so the set holds four records once the next
    // line has run.
    set.Add(ra), set.Add(ra), set.Add(GlobalCallerCallType_uint32_t_Procedure(b, GlobalCallerCursorChanged));
    set.Add(GlobalCallerCallType_uint32_t_Procedure(a, GlobalCallerExportFinished));
    ra.payload = 99;  // the payload plays no part in matching
    set.Remove(ra);
    // Both copies of the first record are gone. What stays is b's record of the same kind and a's
    // record of another kind.
    EXPECT_EQ(set.Count(), 2u);
    // The lambda runs for each record still held, so both targets receive 7.
    set.Raise([](GlobalCallerCallType_uint32_t_Procedure& r) { r.payload = 7; });
    EXPECT_EQ(a->log, std::vector<std::string>{"5:7"});
    EXPECT_EQ(b->log, std::vector<std::string>{"14:7"});
}

namespace {
// Registers and removes records of the holder that is calling it, as a receiver may.
struct Reentrant : GlobalCallerCallTarget, GlobalCallerPlayBackStoppedInternallyDelegate {
    GlobalCallerCallSet<GlobalCallerCallTypeProcedure>* set = nullptr;
    // A record needs a shared pointer to its target, so the receiver keeps one to itself. That is
    // a cycle, which the test must break by hand.
    std::shared_ptr<GlobalCallerCallTarget> self;
    int calls = 0;
    void mediaPlayerPlaybackStoppedInternally() override
    {
        ++calls;
        // A newly built record with the same target and kind matches the registered one, so no
        // handle to the original is needed.
        GlobalCallerCallTypeProcedure mine(self, GlobalCallerPlayBackStoppedInternally);
        set->Remove(mine);
        set->Add(GlobalCallerCallTypeProcedure(std::make_shared<Bystander>(), GlobalCallerPlayBackStoppedInternally));
    }
};
}  // namespace

// The first raise calls the receiver, which removes itself and adds a bystander. The second raise
// finds only the bystander, so the call count stays at 1.
TEST(CallbackHolders, ReceiversMayChangeTheCallingHolder)
{
    GlobalCallerCallSet<GlobalCallerCallTypeProcedure> set;
    auto receiver = std::make_shared<Reentrant>();
    receiver->set = &set;
    receiver->self = receiver;
    set.Add(GlobalCallerCallTypeProcedure(receiver, GlobalCallerPlayBackStoppedInternally));
    set.Raise([](auto&) {});  // deadlocked while delivery held the holder's mutex
    set.Raise([](auto&) {});
    EXPECT_EQ(receiver->calls, 1);
    EXPECT_EQ(set.Count(), 1u);  // only the bystander it added
    // Ends the receiver's ownership of itself; otherwise it would never be destroyed.
    receiver->self.reset();
}

namespace {
// Waits until another thread has raised the same slot: a receiver that waits on a second raiser.
struct Waiter : GlobalCallerCallTarget, GlobalCallerFileNameQueryDelegate {
    // A promise can be fulfilled only once, so only the first call may set it.
    std::promise<void> entered;
    std::shared_future<void> release;
    // Atomic because two threads enter the receiver at the same time.
    std::atomic<int> calls{0};
    bool fileMissing(const std::string& name, std::string* answer) override
    {
        // The old value is compared, so exactly one call sees 0 and blocks; later ones go straight
        // to the answer.
        if (calls++ == 0) {
            entered.set_value();
            release.wait();
        }
        *answer = name + ".found";
        return true;
    }
};
}  // namespace

// The first raise is parked inside the receiver while the main thread raises again and clears the
// slot. Then the first is let go, and each raise must have its own answer.
TEST(CallbackHolders, SlotIsRaisedFromTwoThreadsAtOnceEachWithItsOwnPayload)
{
    auto waiter = std::make_shared<Waiter>();
    std::promise<void> release;
    waiter->release = release.get_future().share();
    GlobalCallerCallSlot<GlobalCallerCallType_FileNameQuery_Procedure> slot;
    // An empty slot reports false, as there is nothing to call.
    EXPECT_FALSE(slot.Raise([](auto&) {}));
    slot.Set(GlobalCallerCallType_FileNameQuery_Procedure(waiter));

    std::string first, second;
    std::thread one([&] {
        slot.Raise([&](GlobalCallerCallType_FileNameQuery_Procedure& r) {
            r.missingFileName = "a.mov";
            r.newFileName = &first;
        });
    });
    // Once this is ready the first raise has taken the blocking branch, so the second cannot block
    // in its place.
    ASSERT_EQ(waiter->entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The first call is still inside the receiver; a second raise and a clear go through.
    EXPECT_TRUE(slot.Raise([&](GlobalCallerCallType_FileNameQuery_Procedure& r) {
        // The parked receiver reads its name only after the wait, so a payload shared between
        // raises could turn its a.mov into b.mov.
        r.missingFileName = "b.mov";
        r.newFileName = &second;
    }));
    // Clearing must neither wait for the call in progress nor spoil it.
    slot.Clear();
    // Must come before the join, which would otherwise wait for a thread that is itself waiting.
    release.set_value();
    one.join();
    // Read only after the join, since the other thread writes this string.
    EXPECT_EQ(first, "a.mov.found");
    EXPECT_EQ(second, "b.mov.found");
    EXPECT_FALSE(slot.IsSet());
}
