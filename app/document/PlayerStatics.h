#pragma once
// The player's shared resources, acquired by a project window's set-up and released at its
// teardown: a document gives back exactly what it took, so a window whose set-up never ran
// releases nothing.

#include <functional>

namespace qb::document {

class PlayerStatics {
public:
    // Tests replace the two calls to count them (empty functions restore the player's own).
    static void setFunctions(std::function<int()> acquire, std::function<int()> release);
    // One acquisition or release, through the pair above.
    static int acquire();
    static int release();

    // Acquires once for this holder.
    void take();
    // Releases each acquisition of this holder, once.
    void giveBack();

private:
    int taken_ = 0;
};

}  // namespace qb::document
