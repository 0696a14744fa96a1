// Which facade class a stored tree stands for.

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace {

// A wrapper around a node that carries only a class name.
QBObjCMediaPlayerSerializationObject named(const std::string& name)
{
    // Builds the node by hand, so a test can give it names that no real object would store, an
    // empty one included.
    QBMediaPlayerSerializationObject* node = QBMediaPlayerSerializationObject::Create();
    EXPECT_TRUE(node);
    // The expectation above does not leave the function when it fails, so the null case is checked
    // again before the call.
    if (node) node->SetSerializedClassName(name);
    return QBObjCMediaPlayerSerializationObject(&node);
}

}  // namespace

TEST(SerializedClass, EachStoredClassNamesItsWrapper)
{
    // Both audio classes share one wrapper. The rows with wrong case and with a trailing space
    // show that names must match exactly, with no trimming or folding.
    const struct {
        const char* stored;
        const std::type_info* wrapper;  // null: no wrapper stands for it
    } cases[] = {
        {"QBMediaPlayerPlayListStoryboard", &typeid(QBObjCMediaPlayerPlayListStoryboard)},
        {"QBMediaPlayerPlayListEntryVisualVideo", &typeid(QBObjCMediaPlayerPlayListEntryVisualVideo)},
        {"QBMediaPlayerPlayListEntryVisualTitle", &typeid(QBObjCMediaPlayerPlayListEntryVisualTitle)},
        {"QBMediaPlayerPlayListEntryVisualSolidColor", &typeid(QBObjCMediaPlayerPlayListEntryVisualSolidColor)},
        {"QBMediaPlayerPlayListEntryAudibleClipAudio", &typeid(QBObjCMediaPlayerPlayListEntryAudibleAudio)},
        {"QBMediaPlayerPlayListEntryAudibleStandaloneAudio", &typeid(QBObjCMediaPlayerPlayListEntryAudibleAudio)},
        // Stored classes that are no playlist or entry the application takes back this way.
        {"QBMediaPlayerPlayList", nullptr},
        {"QBMediaPlayerPlayListStandard", nullptr},
        {"QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin", nullptr},
        {"QBMediaPlayerPlayListEntryAudibleSilence", nullptr},
        {"QBMediaPlayerNormalizedRamp", nullptr},
        {"qbmediaplayerplayliststoryboard", nullptr},
        {"QBMediaPlayerPlayListStoryboard ", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const QBObjCMediaPlayerSerializationObject wrapper = named(c.stored);
        const std::type_info* cls = wrapper.getSerializedClass();
        // A row without a wrapper ends here, so the comparison further down works on a real type.
        if (!c.wrapper) {
            EXPECT_EQ(cls, nullptr);
            continue;
        }
        // Stops the test on null, because the next line dereferences the pointer.
        ASSERT_NE(cls, nullptr);
        // Compares the type_info objects and not their addresses, since the language does not
        // promise a single object for each type.
        EXPECT_TRUE(*cls == *c.wrapper) << cls->name();
    }
}

// Without a node the answer is null, the same as for an unknown name, so callers need a single
// check for both.
TEST(SerializedClass, NoNodeNoClass)
{
    EXPECT_EQ(QBObjCMediaPlayerSerializationObject().getSerializedClass(), nullptr);
    // An array that does not read leaves the wrapper without node.
    const qb::Array unreadable{qb::Value(1), qb::Value("QBMediaPlayerPlayListStoryboard"), qb::Value(3)};
    EXPECT_EQ(QBObjCMediaPlayerSerializationObject(unreadable).getSerializedClass(), nullptr);
}
