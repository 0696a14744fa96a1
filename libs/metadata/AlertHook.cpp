/*
 * Holds two process-wide alert hooks behind one mutex and sends each alert to one of them. A
 * detailed alert without its own hook is joined into one text and passed to the plain showAlert,
 * which ends at standard error when no plain hook is set.
 */
#include "AlertHook.h"

#include <cstdio>
#include <mutex>

namespace qb {
namespace {

std::mutex gMutex;
AlertHook gHook;
DetailedAlertHook gDetailedHook;

}  // namespace

void setAlertHook(AlertHook hook)
{
    std::lock_guard lock(gMutex);
    gHook = std::move(hook);
}

void showAlert(const std::string& informativeText)
{
    // Works on a copy, so another thread may replace the hook while this one runs.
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

void setDetailedAlertHook(DetailedAlertHook hook)
{
    std::lock_guard lock(gMutex);
    gDetailedHook = std::move(hook);
}

void showAlert(const std::string& informativeText, const std::string& details)
{
    if (details.empty()) {
        showAlert(informativeText);
        return;
    }
    DetailedAlertHook hook;
    {
        std::lock_guard lock(gMutex);
        hook = gDetailedHook;
    }
    if (hook)
        hook(informativeText, details);
    else
        showAlert(informativeText + "\n\n" + details);
}

}  // namespace qb
