// libcurl's verbose trace, written as libcurl writes it by default but with
// credentials left out.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>

// libcurl's debug callback: writes information lines after "* ", headers
// sent after "> " and headers received after "< " to standard error, and
// nothing of the body or the TLS data.
int curlTraceWithoutCredentials(CURL* handle, curl_infotype type, char* data, std::size_t size,
                                void* context);

// `text` with the password of every "user:password@" user part and the value
// of every Authorization and Proxy-Authorization header replaced by
// "[redacted]".
std::string redactCredentials(std::string_view text);
