// Mesa unloads its driver at exit, leaving the driver's thread-local blocks behind; the leak
// checker would read them after the unload and crash. Thread-local storage is left out of its
// scan, so the loader's scope table for the driver and the thread-local blocks that glib and
// libsrt (loaded with libavformat) make at start-up look unreferenced: they are not ours.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:add_to_global_resize\nleak:libglib-2.0.so\nleak:libsrt-gnutls.so\n";
}
