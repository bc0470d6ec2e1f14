// Shared libraries that only some features use (printing, movies, Ogg
// sound) are not linked to the program: each is opened the first time one
// of its functions is called, so a run that never prints or plays a movie
// never maps them or the libraries they pull in, and starts sooner.
//
// The functions themselves are defined under their own names by small
// forwarding units beside the code that calls them (ORVEX_LAZY_CALL below),
// so the callers read as if the library were linked.
#pragma once

#include <mutex>

namespace win32 {

class LazyLibrary {
 public:
  // `soname` is the file the dynamic loader looks for ("libcairo.so.2");
  // `use` says what needs it, for the line given when it is missing.
  constexpr LazyLibrary(const char* soname, const char* use) : soname_(soname), use_(use) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // Opens the library on the first call (from any thread); false when it
  // cannot be opened, said once on standard error.
  bool Available();
  // The function `name`, or nullptr when the library or the function is
  // missing (each said once on standard error).
  void* Function(const char* name);

 private:
  const char* soname_;
  const char* use_;
  std::once_flag opened_;
  void* handle_ = nullptr;
};

}  // namespace win32

// Defines the C function `name` with the parameters `params` (in
// parentheses, named) that calls the library's own with `args`, or gives
// `missing` when the library or the function cannot be had. The definition
// must match the declaration of the library's header, which the unit
// includes, so a wrong signature does not compile.
#define ORVEX_LAZY_CALL(library, ret, name, params, args, missing)          \
  extern "C" ret name params {                                               \
    using Call = ret(*) params;                                              \
    static const Call call = reinterpret_cast<Call>((library).Function(#name)); \
    if (!call) return missing;                                               \
    return call args;                                                        \
  }

// The same for a function without a result.
#define ORVEX_LAZY_VOID_CALL(library, name, params, args)                   \
  extern "C" void name params {                                              \
    using Call = void(*) params;                                             \
    static const Call call = reinterpret_cast<Call>((library).Function(#name)); \
    if (call) call args;                                                     \
  }
