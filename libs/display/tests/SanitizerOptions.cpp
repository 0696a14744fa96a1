// Mesa unloads its driver at exit, leaving the driver's thread-local blocks behind; the
// leak checker would read them after the unload and crash. Thread-local storage is left out
// of its scan (Mesa's own allocations are suppressed in any case), and the loader's scope
// table for the driver, reachable only from there, is not counted as ours.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:add_to_global_resize\n"; }
