// Built into every program of a sanitizer build.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

// The leak checker leaves out what system libraries keep allocated at exit
// (D-Bus, which Qt opens for its platform services, and the undefined-behaviour
// checker's own tables), and says nothing about having done so; what it
// reports is ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libubsan.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

// Mesa's GLX library unloads its DRI driver (swrast_dri.so under Xvfb) when
// the X connection closes, and the driver takes its globals with it: the
// blocks they point to (two of 56 bytes, allocated on the first drawing
// call) look leaked at exit, with a stack in code that is no longer mapped,
// so no suppression can name it. Keeping Mesa's libraries mapped keeps those
// blocks reachable, as they are; every other library is unloaded as usual.
namespace {

bool isMesaLibrary(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
        return false;
    }
    return std::strstr(map->l_name, "/dri/") || std::strstr(map->l_name, "libGLX_mesa");
}

}  // namespace

extern "C" int dlclose(void* handle) {
    if (handle && isMesaLibrary(handle)) {
        return 0;
    }
    using Close = int (*)(void*);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    return next(handle);
}
