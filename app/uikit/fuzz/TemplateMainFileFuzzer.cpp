// libFuzzer: a template package's main file as the template list reads it, and the display
// texts made from whatever description it yields.
#include "app/uikit/TemplateMainFile.h"
#include "app/uikit/ZorviStudioTemplate.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto description = qb::readTemplateDescription(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!description) return 0;
    qb::ZorviStudioTemplate t(*description, QImage(), QUrl());
    (void)t.artistSong();
    (void)t.clipTimeAndCount();
    (void)t.templateReference();
    return 0;
}
