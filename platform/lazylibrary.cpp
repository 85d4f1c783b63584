// dlopen with the library's own symbols kept to itself, so nothing of ours is bound to it by accident.
#include "platform/lazylibrary.h"

#include <dlfcn.h>

NyLazyLibrary::NyLazyLibrary(std::initializer_list<const char *> names) {
    for (const char *name : names) {
        if (first_.empty())
            first_ = name;
        if ((handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr)
            return;
    }
    const char *why = ::dlerror();
    error_ = first_ + " cannot be loaded" + (why ? std::string(": ") + why : std::string());
}

void *NyLazyLibrary::Symbol(const char *name) {
    if (!handle_)
        return nullptr;
    void *symbol = ::dlsym(handle_, name);
    if (!symbol && error_.empty())
        error_ = first_ + " lacks " + name;
    return symbol;
}
