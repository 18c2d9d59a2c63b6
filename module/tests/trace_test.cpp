// The verbose trace leaves credentials out and keeps everything else.
#include <gtest/gtest.h>

#include "curl_trace.h"

namespace {

struct Case {
    const char* in;
    const char* out;
};

class RedactCredentials : public ::testing::TestWithParam<Case> {};

TEST_P(RedactCredentials, LeavesOutPasswordsAndAuthorisationValues) {
    EXPECT_EQ(redactCredentials(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactCredentials,
    ::testing::Values(
        Case{"GET / HTTP/1.1\r\nHost: h\r\nAuthorization: Basic dXNlcjpzM2NyZXQ=\r\nAccept: */*\r\n\r\n",
             "GET / HTTP/1.1\r\nHost: h\r\nAuthorization: [redacted]\r\nAccept: */*\r\n\r\n"},
        Case{"proxy-authorization:Basic eDp5\r\n", "proxy-authorization: [redacted]\r\n"},
        Case{"Uses proxy env variable http_proxy == 'http://bob:pw@127.0.0.1:3128'\n",
             "Uses proxy env variable http_proxy == 'http://bob:[redacted]@127.0.0.1:3128'\n"},
        Case{"proxy 'bob:pw@127.0.0.1:3128' and http://a:b@h/ and http://c:d@h/\n",
             "proxy 'bob:[redacted]@127.0.0.1:3128' and http://a:[redacted]@h/ and http://c:[redacted]@h/\n"},
        Case{"Server auth using Basic with user 'bob'\n", "Server auth using Basic with user 'bob'\n"},
        Case{"mail to user@example.com at 10:30\n", "mail to user@example.com at 10:30\n"},
        Case{"Authorization-Info: keep\r\n", "Authorization-Info: keep\r\n"},
        Case{"no newline at the end", "no newline at the end"}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

}  // namespace
