#pragma once
// Why a stored tree was not read, in words for the person whose file it is. The readers answer
// status codes, which say that a file was refused but not what in it; where a reader refuses a
// value it also notes the cause here. A caller that wants the cause listens on its own thread
// while it reads; without a listener a note goes nowhere.

#include <string>

class QBMediaPlayerReadRefusal {
public:
    // Hears the notes made on this thread while it lives. Listeners nest: the innermost hears,
    // so that a reader can put what an inner reader said into its own words.
    class Listener {
    public:
        Listener();
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;
        // The first note heard; empty when none was made.
        const std::string& Reason() const { return reason_; }

    private:
        friend class QBMediaPlayerReadRefusal;
        Listener* outer_;
        std::string reason_;
    };

    // Keeps `why` as the innermost listener's reason unless it heard one already.
    static void Note(const std::string& why);
};
