/*
 * Sends each acquisition and release of the player's statics through a replaceable pair of
 * functions, falling back to the player's own, and counts what each holder took.
 */
#include "app/document/PlayerStatics.h"

#include "facade/QBObjCMediaPlayer.h"

namespace qb::document {

namespace {

std::function<int()>& acquireHook()
{
    // Built on first use, so it is ready whenever it is called.
    static std::function<int()> f;
    return f;
}

std::function<int()>& releaseHook()
{
    static std::function<int()> f;
    return f;
}

}  // namespace

void PlayerStatics::setFunctions(std::function<int()> acquire, std::function<int()> release)
{
    acquireHook() = std::move(acquire);
    releaseHook() = std::move(release);
}

int PlayerStatics::acquire() { return acquireHook() ? acquireHook()() : QBObjCMediaPlayer::AcquireStatics(); }

int PlayerStatics::release() { return releaseHook() ? releaseHook()() : QBObjCMediaPlayer::ReleaseStatics(); }

void PlayerStatics::take()
{
    acquire();
    ++taken_;
}

void PlayerStatics::giveBack()
{
    // After two takes this releases twice and ends at zero, so a repeated call does nothing.
    for (; taken_ > 0; --taken_) release();
}

}  // namespace qb::document
