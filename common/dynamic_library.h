// SPDX-License-Identifier: GPL-3.0-or-later
// dynamic_library.h: a shared library opened with dlopen and its symbols bound one by one, for
// the libraries loaded only when they are needed: trkplay's SDL, libcdio and libsystemd,
// cadenzo's zlib (a shot) and terminfo (the terminal display).
#pragma once
#include <dlfcn.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace common {

// The first of `names` that opens (the runtime package's name, then the development
// link's), or nullptr with the loader's reason in `why`.
inline void* openLibrary(std::initializer_list<const char*> names, std::string& why) {
    for (const char* name : names)
        if (void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* error = ::dlerror();
    why = error != nullptr ? error : *names.begin();
    return nullptr;
}

// Sets `slot` (a function or data pointer) to the library's symbol `name`; false, and the
// slot left as it was, when the library has none.
template <typename Pointer>
bool bindSymbol(void* handle, const char* name, Pointer& slot) {
    static_assert(std::is_pointer_v<Pointer> && sizeof(Pointer) == sizeof(void*));
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) return false;
    std::memcpy(&slot, &symbol, sizeof slot);  // POSIX: dlsym's result is the function
    return true;
}

// Binds a library's symbols in turn; `missing` names the first the library lacks, and
// after that nothing more is bound.
struct SymbolBinder {
    void* handle;
    const char* missing = nullptr;
    template <typename Pointer>
    void operator()(Pointer& slot, const char* name) {
        if (missing == nullptr && !bindSymbol(handle, name, slot)) missing = name;
    }
};

// A library's table of functions, made on the first call: the library opened from the first
// of `names` and `bind(binder, table)` naming each symbol. nullptr, with why (the loader's
// reason, or the first symbol the library has not), on every call once it could not be made.
template <typename Library, typename Bind>
const Library* boundOnce(std::initializer_list<const char*> names, Bind bind, std::string& why) {
    static Library library;
    static std::string failure;
    static const bool loaded = [&] {
        void* handle = openLibrary(names, failure);
        if (handle == nullptr) return false;
        SymbolBinder binder{handle};
        bind(binder, library);
        if (binder.missing != nullptr) failure = std::string(*names.begin()) + " has no " + binder.missing;
        return binder.missing == nullptr;
    }();
    if (!loaded) {
        why = failure;
        return nullptr;
    }
    return &library;
}

}  // namespace common
