/*
 * Checks how receivers are registered, called and removed, and how questions about missing files
 * and fonts reach an application and bring its answer back. A procedure object ties a shared
 * target to one kind of call, and the target takes part through the delegate interface for that
 * kind. Notifications go to a list of registrations for each kind, while a question has a single
 * callback that a later one replaces. The last test changes these lists from inside a running
 * notification.
 */
#include "engine/playlist/QBMediaPlayerPlayListNotifications.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One target for all the kinds of call. It records what is delivered, and its answers are built
// from the question, so a test can see that the right arguments arrived.
struct App : GlobalCallerCallTarget,
             GlobalCallerNormalizedLocationDelegate,
             GlobalCallerFrameIndexLocationDelegate,
             GlobalCallerPropertiesChangedDelegate,
             GlobalCallerFileNameQueryDelegate,
             GlobalCallerFontPropertiesQueryDelegate {
    std::vector<double> locations;
    std::vector<unsigned> frames;
    int changes = 0;
    bool answer = true;
    void normalizedPlayListLocationUpdated(double l) override { locations.push_back(l); }
    void frameIndexPlayListLocationUpdated(unsigned f) override { frames.push_back(f); }
    void playListPropertiesChangedNotification() override { ++changes; }
    bool fileMissing(const std::string& name, std::string* out) override
    {
        if (!answer) return false;
        *out = "/new" + name;
        return true;
    }
    // Offers a path made from the token and no new token, so the caller's own token has to stay as
    // it was.
    void fontMissing(const std::string&, const std::string& token, bool* hasPath, std::string* path, bool* hasToken,
                     std::string*) override
    {
        *hasPath = true;
        *path = "/fonts/" + token + ".ttf";
        *hasToken = false;
    }
};

// It has an empty body because it is needed for its address alone, to build a registration that
// differs from another in nothing but the procedure.
void otherProcedure(GlobalCallerCallType*) {}

}  // namespace

TEST(Notifications, DuplicatesAreCalledAndRemovedTogether)
{
    auto app = std::make_shared<App>();
    QBMediaPlayerPlayListNotifications n;
    GlobalCallerCallType_double_Procedure record(app);
    ASSERT_EQ(n.AddNormalizedPlayHeadLocationNotificationRequest(record), 0u);
    ASSERT_EQ(n.AddNormalizedPlayHeadLocationNotificationRequest(record), 0u);
    n.AddFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure(app));
    // One call serves both lists: the fraction goes to the first kind of receiver and the frame
    // number to the second.
    n.PlayHeadLocationNotify(0.0, 5);
    EXPECT_EQ(app->locations, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(app->frames, std::vector<unsigned>{5});
    // Same target and kind, another procedure: not the same registration.
    GlobalCallerCallType_double_Procedure other(app, GlobalCallerNormalizedPlayListLocation, &otherProcedure);
    // Removing something that was not registered reports 0 and takes nothing away. Both copies of
    // `record` are still called, so the count goes from 2 to 4.
    EXPECT_EQ(n.RemoveNormalizedPlayHeadLocationNotificationRequest(other), 0u);
    n.PlayHeadLocationNotify(0.5, 6);
    EXPECT_EQ(app->locations.size(), 4u);
    // A single removal drops both copies, and the count stays at 4 after the next move.
    ASSERT_EQ(n.RemoveNormalizedPlayHeadLocationNotificationRequest(record), 0u);
    n.PlayHeadLocationNotify(0.7, 7);
    EXPECT_EQ(app->locations.size(), 4u);
    EXPECT_EQ(n.RemoveAllFrameIndexPlayHeadLocationNotificationRequests(), 0u);
    // Clearing a list that is already empty succeeds as well.
    EXPECT_EQ(n.RemoveAllFrameIndexPlayHeadLocationNotificationRequests(), 0u);

    n.AddPlayListPropertiesChangedNotificationRequest(GlobalCallerCallTypeProcedure(app));
    n.PlayListPropertiesChangedNofity();
    EXPECT_EQ(app->changes, 1);
}

TEST(Notifications, QueriesAskTheApplication)
{
    auto app = std::make_shared<App>();
    QBMediaPlayerPlayListNotifications n;
    std::string answer = "kept";
    // With no callback set the result is 5 and the caller's string is untouched.
    EXPECT_EQ(n.GetMissingFileNameViaCallback("/a.mov", &answer), 5u);
    EXPECT_EQ(answer, "kept");
    GlobalCallerCallType_FileNameQuery_Procedure query(app);
    ASSERT_EQ(n.SetFileNameQueryCallback(query), 0u);
    ASSERT_EQ(n.SetFileNameQueryCallback(query), 0u);  // the second replaces the first
    // A null place for the answer is refused with 2 before anything could be written.
    EXPECT_EQ(n.GetMissingFileNameViaCallback("/a.mov", nullptr), 2u);
    ASSERT_EQ(n.GetMissingFileNameViaCallback("/a.mov", &answer), 0u);
    EXPECT_EQ(answer, "/new/a.mov");
    app->answer = false;
    answer = "kept";
    ASSERT_EQ(n.GetMissingFileNameViaCallback("/b.mov", &answer), 0u);  // declined: still 0
    EXPECT_EQ(answer, "kept");
    EXPECT_EQ(n.ClearFileNameQueryCallback(), 0u);
    EXPECT_EQ(n.ClearFileNameQueryCallback(), 0u);

    n.SetFontPropertiesQueryCallback(GlobalCallerCallType_FontPropertiesQuery_Procedure(app));
    std::string path = "old", token = "oldToken";
    // The token "X" becomes part of the new path, while `token` keeps its old value because the
    // application offered none.
    ASSERT_EQ(n.GetMissingFontPropertiesViaCallback("/Library/Fonts/X.ttf", "X", &path, &token), 0u);
    EXPECT_EQ(path, "/fonts/X.ttf");
    EXPECT_EQ(token, "oldToken");
    EXPECT_EQ(n.GetMissingFontPropertiesViaCallback("p", "t", &path, nullptr), 2u);
    // A target that does not answer the kind is left alone.
    auto mute = std::make_shared<GlobalCallerCallTarget>();
    n.SetFileNameQueryCallback(GlobalCallerCallType_FileNameQuery_Procedure(mute));
    answer = "kept";
    EXPECT_EQ(n.GetMissingFileNameViaCallback("/c.mov", &answer), 0u);
    EXPECT_EQ(answer, "kept");
}

namespace {
// Stops listening from inside its own notification, as a trim bar closing on a play-head move does.
struct OneShot : GlobalCallerCallTarget, GlobalCallerFrameIndexLocationDelegate {
    // Borrowed from the test, which declares it before the receiver.
    QBMediaPlayerPlayListNotifications* n = nullptr;
    // Weak, because a shared pointer to itself would keep the receiver alive for ever. It is
    // locked whenever a procedure needs a shared target.
    std::weak_ptr<OneShot> self;
    std::vector<unsigned> frames;
    void frameIndexPlayListLocationUpdated(unsigned f) override
    {
        frames.push_back(f);
        // A newly built procedure removes the registration made in the test, since the two are
        // matched by what they refer to and not by object.
        n->RemoveFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure(self.lock()));
        n->AddPlayListPropertiesChangedNotificationRequest(GlobalCallerCallTypeProcedure(self.lock()));
    }
};
}  // namespace

TEST(Notifications, ReceiversMayRegisterAndRemoveFromInsideTheirNotification)
{
    QBMediaPlayerPlayListNotifications n;
    auto receiver = std::make_shared<OneShot>();
    receiver->n = &n;
    // Both fields must be set before the first notification, whose handler uses them.
    receiver->self = receiver;
    n.AddFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure(receiver));
    n.PlayHeadLocationNotify(0.1, 3);
    // The receiver removed itself during the first call, so frame 4 does not reach it.
    n.PlayHeadLocationNotify(0.2, 4);
    EXPECT_EQ(receiver->frames, std::vector<unsigned>{3});
}
