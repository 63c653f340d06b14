#include "support/CurlLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace quarn::support {

namespace {

// The soname libcurl has had since 7.16.
constexpr const char* kCurlLibrary = "libcurl.so.4";

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (!function) throw std::runtime_error(std::string(kCurlLibrary) + " has no " + name);
}

CurlLibrary Open() {
  // Never closed: a program that has sent once may send again.
  void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) throw std::runtime_error(std::string("libcurl cannot be opened: ") + dlerror());
  CurlLibrary curl{};
  Resolve(library, "curl_global_init", curl.global_init);
  Resolve(library, "curl_easy_init", curl.easy_init);
  Resolve(library, "curl_easy_setopt", curl.easy_setopt);
  Resolve(library, "curl_easy_perform", curl.easy_perform);
  Resolve(library, "curl_easy_getinfo", curl.easy_getinfo);
  Resolve(library, "curl_easy_cleanup", curl.easy_cleanup);
  Resolve(library, "curl_easy_strerror", curl.easy_strerror);
  Resolve(library, "curl_easy_escape", curl.easy_escape);
  Resolve(library, "curl_free", curl.free);
  Resolve(library, "curl_slist_append", curl.slist_append);
  Resolve(library, "curl_slist_free_all", curl.slist_free_all);
  return curl;
}

}  // namespace

const CurlLibrary& Curl() {
  // A failed open throws out of the initialisation, so the next call tries again.
  static const CurlLibrary curl = Open();
  return curl;
}

}  // namespace quarn::support
