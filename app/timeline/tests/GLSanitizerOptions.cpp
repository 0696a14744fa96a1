// Mesa unloads its driver at exit, leaving the driver's thread-local blocks and the loader's
// dependency list for it behind; the leak checker would read the first after the unload and
// crash, and reports the second though it is the loader's. Neither is ours; fontconfig's cache
// and the libraries Qt pulls in at start-up keep blocks of their own.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:add_to_global_resize\nleak:_dl_map_object_deps\nleak:libglib-2.0.so\nleak:libsrt-gnutls.so\n";
}
