// The binding wrapper of an editing playlist: which playlists it takes, and the command it sends
// when the playlist refuses a value.
#include "app/timeline/AssetEditingPlayListController.h"
#include "app/timeline/ZV_AeplKvoBindingWrapper.h"
#include "facade/QBObjCMediaPlayerKeyValueValidation.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "platform/notify/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

// A video editor with one rule: "exposure" takes numbers only.
struct RuledVideo : QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo,
                    QBObjCMediaPlayerKeyValueValidation {
    // The caller may pass a null error, so the text is written only when there is somewhere to put
    // it. A key other than "exposure" passes whatever its value: 1.5 under "exposure" is accepted,
    // the string "bright" is refused.
    bool validateValue(const qb::Value& value, std::string_view key, std::string* error) const override
    {
        if (key != "exposure" || value.kind() == qb::Value::Kind::Real) return true;
        if (error) *error = "a number";
        return false;
    }
};

TEST(TimelineBindings, TakesClipTitleAndMusicEditorsOnly)
{
    using Wrapper = ZV_AeplKvoBindingWrapper;
    EXPECT_TRUE(Wrapper::initWithAEPL(std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo>()));
    EXPECT_TRUE(Wrapper::initWithAEPL(std::make_shared<RuledVideo>())) << "a kind of video editor";
    EXPECT_TRUE(Wrapper::initWithAEPL(std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle>()));
    EXPECT_TRUE(
        Wrapper::initWithAEPL(std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio>()));
    EXPECT_FALSE(Wrapper::initWithAEPL(std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual>()));
    EXPECT_FALSE(
        Wrapper::initWithAEPL(std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor>()));
    // Null takes the same way out as a playlist of the wrong kind: no wrapper, and no crash.
    EXPECT_FALSE(Wrapper::initWithAEPL(nullptr));

    // The wrapper keeps its playlist alive; the controller only points at one.
    std::weak_ptr<QBObjCMediaPlayerPlayListAssetEditing> kept;
    // Declared outside the block so that it outlives the local shared pointer to the title; the
    // check after the block depends on that.
    std::unique_ptr<Wrapper> w;
    {
        auto title = std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle>();
        kept = title;
        w = Wrapper::initWithAEPL(title);
        AssetEditingPlayListController controller;
        controller.setAepl(title.get());
        EXPECT_EQ(controller.aepl(), title.get());
    }
    // The local pointer is gone by now, so the wrapper's share is what keeps the title from
    // expiring. Dropping the wrapper below must then free it, which also shows that nothing else
    // held a share.
    EXPECT_FALSE(kept.expired());
    w.reset();
    EXPECT_TRUE(kept.expired());
}

TEST(TimelineBindings, RefusedValueTurnsTweeningOff)
{
    // Declared before the wrapper, which keeps a bare pointer to it: locals are destroyed in
    // reverse order, so the centre goes last.
    qb::platform::NotificationCenter center;
    std::vector<qb::platform::Notification> seen;
    // The names are spelled out here and below instead of taken from the wrapper's constants, so a
    // changed constant value fails the test.
    center.addObserver("SET_APP_DELEGATE_WIDGET", nullptr, [&](const qb::platform::Notification& n) { seen.push_back(n); });
    auto w = ZV_AeplKvoBindingWrapper::initWithAEPL(std::make_shared<RuledVideo>());
    ASSERT_TRUE(w);
    // Without this the command would go to the default centre and the observer above would see
    // nothing.
    w->setNotificationCenter(&center);

    std::string error;
    EXPECT_TRUE(w->validateValue(qb::Value(1.5), "exposure", &error));
    EXPECT_TRUE(w->validateValue(qb::Value("x"), "KVOFUN_NEW_KEY_FRAME_TWEENING_VALUE", &error)) << "always valid";
    EXPECT_TRUE(w->validateValue(qb::Value("x"), "tint", &error)) << "no rule: accepted";
    EXPECT_TRUE(seen.empty());

    EXPECT_FALSE(w->validateValue(qb::Value("bright"), "exposure", &error));
    EXPECT_EQ(error, "a number");
    // Asserted, not just expected, because the lines below index the first element.
    ASSERT_EQ(seen.size(), 1u);
    // The sender is the wrapper, not the playlist that refused the value.
    EXPECT_EQ(seen[0].object, w.get());
    ASSERT_EQ(seen[0].userInfo.count("SET_APP_DELEGATE_WIDGET"), 1u);
    EXPECT_EQ(seen[0].userInfo.at("SET_APP_DELEGATE_WIDGET"), qb::Value("KEY_FRAME_TWEENING_TO_OFF"));
}

}  // namespace
