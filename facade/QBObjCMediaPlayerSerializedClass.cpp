// The serialization wrapper's answer to "which facade class is this tree". It is declared with
// the wrapper in the engine's foundation and defined here, because only the facade knows its
// wrapper classes and the foundation must not depend on it.

#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <string_view>

const std::type_info* QBObjCMediaPlayerSerializationObject::getSerializedClass() const
{
    static const struct {
        std::string_view storedClass;
        const std::type_info* wrapper;
    } kWrappers[] = {
        {QBMediaPlayerPlayListStoryboard::kClassName, &typeid(QBObjCMediaPlayerPlayListStoryboard)},
        {QBMediaPlayerPlayListEntryVisualVideo::kClassName, &typeid(QBObjCMediaPlayerPlayListEntryVisualVideo)},
        {QBMediaPlayerPlayListEntryVisualTitle::kClassName, &typeid(QBObjCMediaPlayerPlayListEntryVisualTitle)},
        {QBMediaPlayerPlayListEntryVisualSolidColor::kClassName,
         &typeid(QBObjCMediaPlayerPlayListEntryVisualSolidColor)},
        // Both file-based sounds are handled by one wrapper.
        {QBMediaPlayerPlayListEntryAudibleClipAudio::kClassName, &typeid(QBObjCMediaPlayerPlayListEntryAudibleAudio)},
        {QBMediaPlayerPlayListEntryAudibleStandaloneAudio::kClassName,
         &typeid(QBObjCMediaPlayerPlayListEntryAudibleAudio)},
    };
    const std::optional<std::string> name = getSerializedClassName();
    if (!name) return nullptr;
    for (const auto& w : kWrappers)
        if (*name == w.storedClass) return w.wrapper;
    return nullptr;
}
