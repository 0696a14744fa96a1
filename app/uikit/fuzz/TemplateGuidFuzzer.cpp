// libFuzzer: GUID text of any shape read into a template GUID; what it reads must write back
// as 36 characters that read back to the same GUID.
#include "app/uikit/TemplateGuid.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qb::TemplateGuid guid;
    guid.readText(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = guid.text();
    if (text.size() != 36) std::abort();
    qb::TemplateGuid again;
    again.readText(text);
    if (!(again == guid)) std::abort();
    return 0;
}
