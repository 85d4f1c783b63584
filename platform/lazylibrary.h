// A shared library opened when it is first needed rather than linked. Every linked library is loaded
// and relocated at each start, before the first screen, with all the libraries it brings (libcurl
// some twenty: TLS, HTTP/2, SSH, LDAP; SDL2_mixer a dozen decoders and a synthesiser), while the
// program needs them only for an update check or its first sound. The headers still give the types.
#pragma once

#include <initializer_list>
#include <string>

class NyLazyLibrary {
  public:
    // Opens the first of `names` (sonames) that loads. The library stays loaded until the process ends.
    explicit NyLazyLibrary(std::initializer_list<const char *> names);
    NyLazyLibrary(const NyLazyLibrary &) = delete;
    NyLazyLibrary &operator=(const NyLazyLibrary &) = delete;

    bool IsLoaded() const { return handle_ != nullptr; }
    // Why it did not load, or which function it lacked; empty while all is well.
    const std::string &Error() const { return error_; }

    // Points `fn` at the library's function `name`; false, and Error() set, when there is none.
    template <typename Fn>
    bool Resolve(const char *name, Fn &fn) {
        fn = reinterpret_cast<Fn>(Symbol(name));
        return fn != nullptr;
    }

  private:
    void *Symbol(const char *name);

    void *handle_ = nullptr;
    std::string first_;
    std::string error_;
};
