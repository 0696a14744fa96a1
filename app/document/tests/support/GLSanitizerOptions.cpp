// Not ours: on a real X screen Qt's platform plug-in talks to the session bus and libdbus keeps
// a buffer for the life of the process; libraries pulled in at start-up (srt, glib) keep blocks
// of their own; Mesa unloads its driver at exit, leaving blocks the leak checker would misread.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:add_to_global_resize\nleak:_dl_map_object_deps\nleak:libglib-2.0.so\n"
           "leak:libsrt-gnutls.so\n";
}
