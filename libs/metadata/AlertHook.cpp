#include "AlertHook.h"

#include <cstdio>
#include <mutex>

namespace qb {
namespace {

std::mutex gMutex;
AlertHook gHook;

}  // namespace

void setAlertHook(AlertHook hook)
{
    std::lock_guard lock(gMutex);
    gHook = std::move(hook);
}

void showAlert(const std::string& informativeText)
{
    AlertHook hook;
    {
        std::lock_guard lock(gMutex);
        hook = gHook;
    }
    // Called outside the lock, so that the hook may itself install another.
    if (hook)
        hook(informativeText);
    else
        std::fprintf(stderr, "%s\n", informativeText.c_str());
}

}  // namespace qb
