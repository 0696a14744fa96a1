// CodecRulesPatcher: registers the QBHD codec with the outside editor. No arguments; the
// answer is the exit code.
#include "CodecRulesPatcher.h"

#include <cstdio>

int main()
{
    std::string message;
    const int code = qb::rules::registerCodec(qb::rules::codecRulesPath(), message);
    if (code != 0) std::fprintf(stderr, "CodecRulesPatcher: %s\n", message.c_str());
    return code;
}
