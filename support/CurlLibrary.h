#pragma once

#include <curl/curl.h>

namespace quarn::support {

// The libcurl functions used here, from the library opened on first use instead of at the program's start:
// a start that sends nothing loads neither it nor the TLS, LDAP and SSH libraries it brings, which cost the
// desktop program about a tenth of its start-up. The pointers have libcurl's own types, so calls read as before.
struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_escape) easy_escape;
  decltype(&curl_free) free;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// libcurl, opened the first time; throws std::runtime_error saying so when it is not installed.
const CurlLibrary& Curl();

}  // namespace quarn::support
