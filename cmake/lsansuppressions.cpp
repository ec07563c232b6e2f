// Built into every program of a sanitizer build: the leak checker leaves out
// what system libraries keep allocated at exit (D-Bus, which Qt opens for
// its platform services, and the undefined-behaviour checker's own tables),
// and says nothing about having done so; what it reports is ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libubsan.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
