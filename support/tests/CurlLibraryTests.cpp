// libcurl is opened by the first connection, not loaded with the program.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/CurlHandle.h"
#include "support/CurlLibrary.h"

namespace quarn::support {
namespace {

bool CurlLoaded() {
  void* library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

// Before main, and before any test has made a connection.
const bool kLoadedAtStart = CurlLoaded();

TEST(CurlLibraryTest, IsOpenedByTheFirstHandleNotAtStart) {
  EXPECT_FALSE(kLoadedAtStart);
  CurlHandle handle;
  EXPECT_TRUE(CurlLoaded());
  EXPECT_NE(handle.get(), nullptr);
  EXPECT_EQ(handle.ErrorText(CURLE_COULDNT_CONNECT), Curl().easy_strerror(CURLE_COULDNT_CONNECT));
}

}  // namespace
}  // namespace quarn::support
