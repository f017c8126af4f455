/*
 * Resolves optional Windows functions by name at run time, so the program still starts on systems
 * that lack them. A module is found or loaded first, then its exports are looked up, and a failure
 * at either step ends as a null pointer. The results are kept in function-local statics, one for
 * the common table and one for the bcrypt function, so that asking for the table does not load
 * bcrypt.dll.
 */
#include "platform/windows/system_symbols.hpp"

namespace tavrino::platform::windows {
namespace {

// The modules stay loaded for the life of the process, so their functions
// stay valid; nothing is freed.
HMODULE system_module(const wchar_t* name) {
    // A module already in the process is used as it is. Otherwise the load searches System32
    // alone, so a DLL of the same name beside the executable is not picked up.
    if (HMODULE loaded = ::GetModuleHandleW(name)) return loaded;
    return ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <class Fn>
Fn look_up(HMODULE module, const char* name) {
    // A module that could not be loaded thus gives the same null as a missing export.
    if (module == nullptr) return nullptr;
    // The system hands out every export as FARPROC; the real type is Fn.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

SystemSymbols load_symbols() {
    const HMODULE kernel32 = system_module(L"kernel32.dll");
    const HMODULE user32 = system_module(L"user32.dll");
    const HMODULE prng = system_module(L"bcryptprimitives.dll");
    const HMODULE shcore = system_module(L"shcore.dll");
    SystemSymbols s;
    s.set_thread_description = look_up<SetThreadDescriptionFn>(kernel32, "SetThreadDescription");
    s.process_prng = look_up<ProcessPrngFn>(prng, "ProcessPrng");
    s.get_dpi_for_window = look_up<GetDpiForWindowFn>(user32, "GetDpiForWindow");
    s.adjust_window_rect_ex_for_dpi =
        look_up<AdjustWindowRectExForDpiFn>(user32, "AdjustWindowRectExForDpi");
    s.set_process_dpi_awareness_context =
        look_up<SetProcessDpiAwarenessContextFn>(user32, "SetProcessDpiAwarenessContext");
    s.get_dpi_for_monitor = look_up<GetDpiForMonitorFn>(shcore, "GetDpiForMonitor");
    return s;
}

}  // namespace

const SystemSymbols& system_symbols() {
    static const SystemSymbols symbols = load_symbols();
    return symbols;
}

BCryptGenRandomFn bcrypt_gen_random() {
    static const BCryptGenRandomFn function =
        look_up<BCryptGenRandomFn>(system_module(L"bcrypt.dll"), "BCryptGenRandom");
    return function;
}

}  // namespace tavrino::platform::windows
