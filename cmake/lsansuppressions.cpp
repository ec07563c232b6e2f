// Built into every program of a sanitizer build: the leak checker leaves out
// what system libraries keep allocated at exit (D-Bus, which Qt opens for
// its platform services); what is left is ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
