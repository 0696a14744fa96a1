/*
 * Keeps a stack of listeners per thread, linked through outer_, so they must be destroyed in
 * reverse order of creation.
 */
#include "engine/foundation/QBMediaPlayerReadRefusal.h"

namespace {
thread_local QBMediaPlayerReadRefusal::Listener* listening = nullptr;
}

QBMediaPlayerReadRefusal::Listener::Listener() : outer_(listening) { listening = this; }

QBMediaPlayerReadRefusal::Listener::~Listener() { listening = outer_; }

void QBMediaPlayerReadRefusal::Note(const std::string& why)
{
    if (listening && listening->reason_.empty()) listening->reason_ = why;
}
