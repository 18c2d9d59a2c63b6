// SUBR9165 over HTTP against servers on loopback, driven through the
// recording host as the CAD host drives the module.
#include <curl/curl.h>
#include <openssl/evp.h>

#include <locale>

#include "fetch_fixture.h"
#include "isolation.h"
#include "loopback.h"

namespace {

using namespace fetch_testing;
using fetch_testing::PrintTo;
using loopback::ForwardProxy;
using loopback::HttpServer;
using loopback::RawServer;
using loopback::Request;
using loopback::Response;
using loopback::reply;

// EVP_EncodeBlock writes 4 characters for each started group of 3 bytes and a terminating zero,
// which its result does not count. For the 11 bytes of "user:s3cret" that is 4 * (13 / 3) = 16
// characters in a buffer of 17, cut back to 16.
std::string base64(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes %xx: "%E9" gives 14 * 16 + 9 = 233, the byte 0xE9. A "%" without two hex digits after it
// is copied as it stands.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Comparing this list checks the number and order of the requests along with their targets.
std::vector<std::string> targets(const std::vector<Request>& requests) {
    std::vector<std::string> out;
    for (const Request& request : requests) out.push_back(request.target);
    return out;
}

// Answers every request with a page named after its target.
HttpServer echoTargetServer() {
    return HttpServer([](const Request& request) { return reply(200, "page " + request.target); });
}

// ---- arguments -------------------------------------------------------------

struct ArgumentCase {
    const char* name;
    void (*build)(LispArguments& arguments, const std::string& url);
};

class Arguments : public FetchTest, public ::testing::WithParamInterface<ArgumentCase> {};

// The server is reachable at the URL that each list carries somewhere other
// than in a first string argument: reading anything but the first element's
// string would show as a request.
TEST_P(Arguments, WithoutAUrlFirstTheCallerGetsNilAndNoRequestIsMade) {
    HttpServer server = echoTargetServer();
    LispArguments arguments;
    GetParam().build(arguments, server.url("/reached"));
    const LispResult result = invoke(arguments);
    EXPECT_TRUE(result.isNil());
    EXPECT_EQ(result.handedBack, 1);
    EXPECT_EQ(server.connections(), 0);
}

// The case "none" leaves the list empty, so head() gives null and the module sees no argument
// list. In "empty_string" the first element has the right type and just the text is missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    ::testing::Values(
        ArgumentCase{"none", [](LispArguments&, const std::string&) {}},
        ArgumentCase{"integer", [](LispArguments& a, const std::string& url) { a.integer(80).string(url); }},
        ArgumentCase{"real", [](LispArguments& a, const std::string& url) { a.real(1.5).string(url); }},
        ArgumentCase{"nil", [](LispArguments& a, const std::string& url) { a.nil().string(url); }},
        ArgumentCase{"list", [](LispArguments& a, const std::string& url) { a.listBegin().string(url).listEnd(); }},
        ArgumentCase{"empty_string", [](LispArguments& a, const std::string& url) { a.string("").string(url); }}),
    ByName());

TEST_F(FetchTest, ArgumentsAfterTheUrlAreIgnored) {
    HttpServer server = echoTargetServer();
    LispArguments arguments;
    arguments.string(server.url("/first")).string(server.url("/second")).integer(7).nil();
    const LispResult result = invoke(arguments);
    ASSERT_TRUE(result.isString());
    EXPECT_EQ(testing_host::utf8(result.text), "page /first");
    EXPECT_EQ(targets(server.requests()), std::vector<std::string>{"/first"});
}

// ---- statuses --------------------------------------------------------------

struct StatusCase {
    const char* name;
    int status;
    loopback::Headers headers;
    const char* body;  // null: no body at all
};

class Statuses : public FetchTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(Statuses, TheResponseBodyComesBackAsItIsAndNothingIsFollowed) {
    const StatusCase& c = GetParam();
    HttpServer server([&c](const Request& request) {
        // A followed redirect would end here: the text would be "followed" and a second target
        // would be in the list.
        if (request.target != "/asked") return reply(200, "followed");
        Response response;
        response.status = c.status;
        response.headers = c.headers;
        // A null body leaves response.body unset, unlike "", which sets an empty one; the caller
        // gets an empty string for both, not nil.
        if (c.body) response.body = std::make_shared<const std::string>(c.body);
        return response;
    });
    const LispResult result = fetch(server.url("/asked"));
    ASSERT_TRUE(result.isString());
    EXPECT_EQ(result.handedBack, 1);
    EXPECT_EQ(testing_host::utf8(result.text), c.body ? c.body : "");
    EXPECT_EQ(targets(server.requests()), std::vector<std::string>{"/asked"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Statuses,
    ::testing::Values(
        StatusCase{"ok", 200, {}, "<p>the page</p>"},
        StatusCase{"not_found_page", 404, {}, "<h1>404 no such page</h1>"},
        StatusCase{"server_error_page", 500, {}, "it broke"},
        StatusCase{"redirect_with_body", 301, {{"Location", "/elsewhere"}}, "moved to /elsewhere"},
        StatusCase{"redirect_without_body", 302, {{"Location", "/elsewhere"}}, ""},
        StatusCase{"empty_body", 200, {}, ""},
        StatusCase{"no_content", 204, {}, nullptr}),
    ByName());

// libcurl's defaults make the request: a GET in HTTP/1.1 with "Accept: */*"
// and no user agent, no accepted encodings, nothing else.
TEST_F(FetchTest, TheRequestIsAPlainGetWithLibcurlsDefaultHeaders) {
    HttpServer server = echoTargetServer();
    ASSERT_TRUE(fetch(server.url("/plain")).isString());
    const std::vector<Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The head is compared whole, up to the blank line, so an added, missing or reordered header
    // fails.
    EXPECT_EQ(requests[0].head, "GET /plain HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(server.port()) + "\r\nAccept: */*\r\n\r\n");
}

// ---- bodies ----------------------------------------------------------------

struct BodyCase {
    const char* name;
    std::string body;
    bool chunked = false;
};

class Bodies : public FetchTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(Bodies, EachByteBeforeTheFirstZeroBecomesOneCharacterOfTheSameValue) {
    const auto body = std::make_shared<const std::string>(GetParam().body);
    HttpServer server([&](const Request&) {
        Response response = reply(200, body);
        response.chunked = GetParam().chunked;
        return response;
    });
    const LispResult result = fetch(server.url("/body"));
    ASSERT_TRUE(result.isString());
    // widened() cuts at the first zero byte, so "first_byte_zero" expects an empty string, which
    // is still a string and not nil.
    EXPECT_TRUE(sameText(result.text, widened(*body)));
}

// The counter is an int because an unsigned char would wrap to 0 before reaching 256. Zero is left
// out since it would end the text.
std::string allNonZeroBytes() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

using namespace std::string_literals;

// The s suffix keeps the bytes after an embedded zero; a plain literal turned into a std::string
// would stop there. In "utf8" nothing is decoded: the two bytes C3 A9 are expected as the two
// characters U+00C3 and U+00A9.
INSTANTIATE_TEST_SUITE_P(
    Cases, Bodies,
    ::testing::Values(
        BodyCase{"first_byte_zero", "\0after the zero"s},
        BodyCase{"zero_further_on", "before\0after"s},
        BodyCase{"utf8", "h\xC3\xA9llo, \xD0\xB6 \xE2\x9C\x93 \xF0\x9F\x99\x82"},
        BodyCase{"bytes_01_to_ff", allNonZeroBytes()},
        BodyCase{"several_mib", patternBody(6 * 1024 * 1024 + 123)},
        BodyCase{"chunked", patternBody(100000), true}),
    ByName());

// A locale that widens 0xE6 to CYRILLIC SMALL LETTER ZHE (as code page 1251
// does) and every other byte as the classic locale does.
class ZheFacet : public std::ctype<wchar_t> {
protected:
    wchar_t do_widen(char c) const override {
        // Where char is signed, 0xE6 is negative and would not equal the constant without the
        // cast.
        return static_cast<unsigned char>(c) == 0xE6 ? wchar_t(0x0436) : std::ctype<wchar_t>::do_widen(c);
    }
    // Widening a range calls this virtual function and not the one above, so without it blocks of
    // text would miss the ZHE.
    const char* do_widen(const char* low, const char* high, wchar_t* to) const override {
        for (; low < high; ++low, ++to) *to = do_widen(*low);
        return high;
    }
};

// The global locale for as long as the object lives.
class GlobalLocale {
public:
    // std::locale::global() returns the locale it replaces, so one call installs the new and saves
    // the old.
    explicit GlobalLocale(const std::locale& locale) : previous_(std::locale::global(locale)) {}
    GlobalLocale(const GlobalLocale&) = delete;
    GlobalLocale& operator=(const GlobalLocale&) = delete;
    ~GlobalLocale() { std::locale::global(previous_); }

private:
    std::locale previous_;
};

// Long enough to be widened in several blocks and a rest.
TEST_F(FetchTest, HighBytesTakeTheGlobalLocalesCharacterWhereItHasOne) {
    std::string body;
    AcStdString expected;
    // Makes 12,000 bytes. In each group of four, 0xE6 becomes U+0436 by the facet, while 0xE9
    // stays U+00E9 as in the classic locale.
    for (int i = 0; i < 3000; ++i) {
        body += "a\xE6z\xE9";
        expected += u"a\u0436z\u00E9";
    }
    HttpServer server([&body](const Request&) { return reply(200, body); });
    // The locale owns the facet and deletes it with its last copy. ZheFacet takes the place of the
    // standard std::ctype<wchar_t> because it inherits its id.
    const GlobalLocale locale(std::locale(std::locale::classic(), new ZheFacet));
    const LispResult result = fetch(server.url("/"));
    ASSERT_TRUE(result.isString());
    EXPECT_TRUE(sameText(result.text, expected));
}

// ---- failures --------------------------------------------------------------

// What a well-behaved server would not send; the server closes after it.
struct RawCase {
    const char* name;
    std::string reply;
    std::optional<std::string> text;  // nullopt: nil
};

class RawReplies : public FetchTest, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawReplies, AreTakenAsLibcurlTakesThem) {
    RawServer server(GetParam().reply);
    const LispResult result = fetch(server.url("/raw"));
    // Shows that the module did connect, and that a failed transfer was not tried again.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(result.handedBack, 1);
    if (!GetParam().text) {
        EXPECT_TRUE(result.isNil());
    } else {
        ASSERT_TRUE(result.isString());
        EXPECT_EQ(result.text, widened(*GetParam().text));
    }
}

// "zero_byte_in_body" is a complete reply: 6 bytes, the zero and 2 more make the 9 announced. The
// two cut-off cases announce 1000 bytes, 3e8 in hex for the chunk, and send 400: the part that
// arrived is not handed back.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawReplies,
    ::testing::Values(
        RawCase{"zero_byte_in_body", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nbefore\0af"s, "before"},
        RawCase{"no_status_line", "a body without any status line\r\n", std::nullopt},
        RawCase{"closed_mid_body", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + patternBody(400),
                std::nullopt},
        RawCase{"closed_mid_chunk",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + patternBody(400),
                std::nullopt},
        RawCase{"closed_without_answer", "", std::nullopt}),
    ByName());

struct FailureCase {
    const char* name;
    // Builds the URL from a server that would answer and a port that refuses, of which a case uses
    // what it needs.
    std::string (*url)(const HttpServer& server, int refusingPort);
};

class Failures : public FetchTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, GiveNilWithoutReachingTheServer) {
    HttpServer server = echoTargetServer();
    const loopback::RefusingPort refusing;
    const LispResult result = fetch(GetParam().url(server, refusing.port()));
    EXPECT_TRUE(result.isNil());
    EXPECT_EQ(result.handedBack, 1);
    EXPECT_EQ(server.connections(), 0);
}

// libcurl refuses a URL of more than 8,000,000 bytes before it connects.
std::string overlongUrl(const HttpServer& server, int) {
    std::string url = server.url("/");
    // Fills up to 8,000,001 bytes, one over the limit. The URL still leads to the running server,
    // so the length is the sole reason for it to fail.
    url.append(8'000'001 - url.size(), 'a');
    return url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailureCase{"refused_connection",
                    [](const HttpServer&, int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }},
        FailureCase{"unsupported_scheme",
                    [](const HttpServer& s, int) { return "vardel://127.0.0.1:" + std::to_string(s.port()) + "/"; }},
        FailureCase{"url_over_8000000_bytes", overlongUrl}),
    ByName());

// Run in a process without any network, so the name can reach no name
// server: the resolution fails on this machine alone.
TEST_F(FetchTest, AnUnresolvableHostGivesNil) {
    // The DISABLED_ prefix keeps the child's test out of ordinary runs, where the process may have
    // a network; the parent asks for it by name.
    const loopback::IsolatedOutcome outcome =
        loopback::runTestInChild("FetchTest.DISABLED_UnresolvableHostChild", {});
    if (outcome.kind == loopback::IsolatedOutcome::Kind::Skipped) GTEST_SKIP() << outcome.message;
    EXPECT_EQ(outcome.kind, loopback::IsolatedOutcome::Kind::Passed) << outcome.message;
}

// The child's half of the test above.
TEST_F(FetchTest, DISABLED_UnresolvableHostChild) {
    // Must come before the fetch. An empty string means the network is gone; otherwise it says why
    // that was impossible, and the test is skipped rather than sent to a real name server.
    const std::string why = loopback::withoutNetwork();
    if (!why.empty()) GTEST_SKIP() << why;
    // nil alone does not tell one failure from another, so libcurl's trace on stderr has to name
    // the cause.
    loopback::StderrCapture trace;
    const LispResult result = fetch("http://vardel-unresolvable.invalid/");
    const std::string text = trace.finish();
    EXPECT_TRUE(result.isNil());
    EXPECT_NE(text.find("Could not resolve host"), std::string::npos) << text;
}

// ---- URLs ------------------------------------------------------------------

class UrlLengths : public FetchTest, public ::testing::WithParamInterface<std::size_t> {};

// Up to 31 characters the URL is converted in a fixed buffer, beyond that in
// a heap block: both reach the server whole.
TEST_P(UrlLengths, TheWholeUrlReachesTheServer) {
    HttpServer server = echoTargetServer();
    std::string url = server.url("/");
    ASSERT_LE(url.size(), GetParam());
    url.append(GetParam() - url.size(), 'u');
    const LispResult result = fetch(url);
    ASSERT_TRUE(result.isString());
    const std::string path = url.substr(url.find('/', 7));
    EXPECT_EQ(targets(server.requests()), std::vector<std::string>{path});
}

INSTANTIATE_TEST_SUITE_P(Lengths, UrlLengths,
                         ::testing::Values(std::size_t{31}, std::size_t{32}, std::size_t{33},
                                           std::size_t{100000}),
                         ::testing::PrintToStringParamName());

struct CodePageCase {
    const char* name;
    // Decides the code page: 1033 goes with 1252, 1049 with 1251 and 1041 with 932.
    LCID locale;
    const char* character;  // UTF-8
    std::string bytes;      // what the thread's code page makes of it
};

class CodePages : public FetchTest, public ::testing::WithParamInterface<CodePageCase> {};

// The URL is narrowed through the calling thread's ANSI code page, and its
// bytes go to libcurl as they are. libcurl sends the bytes of the query
// unchanged but writes each byte from 0x80 up in the path as %xx, so the path
// is compared decoded. A character the code page lacks becomes the stand-in's
// best fit, or "?" where there is none.
TEST_P(CodePages, UrlCharactersArriveAsTheirBytesInTheThreadsCodePage) {
    HttpServer server = echoTargetServer();
    // Must be in place before fetch(), because the conversion reads the locale of the thread that
    // calls. Were it not set, the default code page would be tested instead, hence the assertion.
    const ThreadLocale locale(GetParam().locale);
    ASSERT_TRUE(locale.ok());
    const std::string c = GetParam().character;
    const LispResult result = fetch(server.url("/cp/" + c + "?q=" + c));
    ASSERT_TRUE(result.isString());
    const std::vector<Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(percentDecoded(requests[0].target), "/cp/" + GetParam().bytes + "?q=" + GetParam().bytes);
    // Looks at the raw target, because decoding above would hide a query that had been escaped.
    EXPECT_TRUE(requests[0].target.ends_with("?q=" + GetParam().bytes)) << requests[0].target;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePages,
    ::testing::Values(
        CodePageCase{"cp1252_e_acute", 1033, "\xC3\xA9", "\xE9"},
        CodePageCase{"cp1252_euro", 1033, "\xE2\x82\xAC", "\x80"},
        CodePageCase{"cp1251_zhe", 1049, "\xD0\xB6", "\xE6"},
        CodePageCase{"cp932_kanji", 1041, "\xE6\x97\xA5", "\x93\xFA"},
        CodePageCase{"cp932_zhe", 1041, "\xD0\xB6", "\x84\x77"},
        CodePageCase{"cp1252_zhe_best_fit", 1033, "\xD0\xB6", "zh"},
        CodePageCase{"cp1251_kanji_default", 1049, "\xE6\x97\xA5", "?"},
        CodePageCase{"cp932_e_acute_default", 1041, "\xC3\xA9", "?"}),
    ByName());

// ---- connections and proxies -----------------------------------------------

TEST_F(FetchTest, TwoCallsInARowOpenTwoConnections) {
    // The server keeps connections open: one libcurl handle doing two
    // transfers uses one connection.
    HttpServer reused = echoTargetServer();
    // First a check of the measure itself: were the server to close after a response, two
    // connections would prove nothing about the module. This handle is the test's own, with its
    // own global set-up and clean-up around it.
    curl_global_init(CURL_GLOBAL_ALL);
    if (CURL* handle = curl_easy_init()) {
        // Discards the page, which libcurl would otherwise print to stdout; a smaller count than
        // given would end the transfer with an error. The unary + makes the lambda a function
        // pointer, which a variadic call needs.
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION,
                         +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
        for (const char* path : {"/one", "/two"}) {
            const std::string url = reused.url(path);
            curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
            EXPECT_EQ(curl_easy_perform(handle), CURLE_OK);
        }
        curl_easy_cleanup(handle);
    }
    curl_global_cleanup();
    // Also fails where no handle was made, as the count is then 0.
    ASSERT_EQ(reused.connections(), 1);

    HttpServer server = echoTargetServer();
    EXPECT_TRUE(fetch(server.url("/one")).isString());
    EXPECT_TRUE(fetch(server.url("/two")).isString());
    EXPECT_EQ(server.connections(), 2);
    // The outer parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(targets(server.requests()), (std::vector<std::string>{"/one", "/two"}));
}

// The host name cannot be resolved here, so only a proxy can answer for it.
TEST_F(FetchTest, HttpProxyIsHonoured) {
    HttpServer origin = echoTargetServer();
    ForwardProxy proxy(origin.port());
    // libcurl reads this variable for the transfer, so it is set before fetch(); the fixture
    // restores it afterwards.
    environment.set("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
    const LispResult result = fetch("http://vardel-origin.invalid/through");
    ASSERT_TRUE(result.isString());
    EXPECT_EQ(testing_host::utf8(result.text), "page /through");
    EXPECT_EQ(targets(proxy.requests()), std::vector<std::string>{"http://vardel-origin.invalid/through"});
    EXPECT_EQ(targets(origin.requests()), std::vector<std::string>{"/through"});
}

TEST_F(FetchTest, NoProxyBypassesTheProxy) {
    HttpServer origin = echoTargetServer();
    ForwardProxy proxy(origin.port());
    environment.set("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
    // The proxy stays set and running, so a request that ignored the exception would be recorded
    // there.
    environment.set("no_proxy", "127.0.0.1");
    ASSERT_TRUE(fetch(origin.url("/direct")).isString());
    EXPECT_EQ(proxy.requests().size(), 0u);
    EXPECT_EQ(targets(origin.requests()), std::vector<std::string>{"/direct"});
}

// ---- credentials and the trace ---------------------------------------------

struct Credentials {
    std::string user;
    std::string passwordInUrl;  // as the URL spells it
    std::string password;       // as it is sent
};

struct CredentialCase {
    const char* name;
    std::optional<Credentials> url;
    std::optional<Credentials> proxy;
};

class CredentialsInTheTrace : public FetchTest, public ::testing::WithParamInterface<CredentialCase> {};

TEST_P(CredentialsInTheTrace, AreSentButNeverTraced) {
    const CredentialCase& c = GetParam();
    // Unlikely to occur in headers or libcurl's own messages, so finding it in the trace means the
    // body was written there.
    const std::string marker = "body-marker-5f3a9c";
    HttpServer origin([&](const Request&) { return reply(200, marker); });
    ForwardProxy proxy(origin.port());
    std::string url = "http://";
    if (c.url) url += c.url->user + ":" + c.url->passwordInUrl + "@";
    if (c.proxy) {
        environment.set("http_proxy", "http://" + c.proxy->user + ":" + c.proxy->passwordInUrl +
                                          "@127.0.0.1:" + std::to_string(proxy.port()));
        url += "vardel-origin.invalid/private";
    } else {
        url += "127.0.0.1:" + std::to_string(origin.port()) + "/private";
    }

    // Covers the fetch alone and is finished before the checks, so the trace can be added to their
    // messages.
    loopback::StderrCapture capture;
    const LispResult result = fetch(url);
    const std::string trace = capture.finish();

    ASSERT_TRUE(result.isString()) << trace;
    EXPECT_EQ(testing_host::utf8(result.text), marker);
    std::vector<std::string> secrets;
    const std::vector<Request> originRequests = origin.requests();
    ASSERT_EQ(originRequests.size(), 1u);
    if (c.url) {
        // The header encodes the password in its decoded form. substr(6) drops "Basic " and leaves
        // the encoded pair, which would reveal the password as well.
        const std::string value = "Basic " + base64(c.url->user + ":" + c.url->password);
        EXPECT_EQ(originRequests[0].header("Authorization"), value);
        secrets.insert(secrets.end(), {c.url->passwordInUrl, c.url->password, value.substr(6)});
    }
    if (c.proxy) {
        const std::vector<Request> proxyRequests = proxy.requests();
        ASSERT_EQ(proxyRequests.size(), 1u);
        const std::string value = "Basic " + base64(c.proxy->user + ":" + c.proxy->password);
        EXPECT_EQ(proxyRequests[0].header("Proxy-Authorization"), value);
        secrets.insert(secrets.end(), {c.proxy->passwordInUrl, c.proxy->password, value.substr(6)});
    }
    // Three forms are searched for: as the URL spells it, as it is sent, and in base64.
    for (const std::string& secret : secrets)
        EXPECT_EQ(trace.find(secret), std::string::npos) << "\"" << secret << "\" in\n" << trace;
    const std::string requestLine =
        c.proxy ? "> GET http://vardel-origin.invalid/private HTTP/1.1" : "> GET /private HTTP/1.1";
    // These lines must be present, or an empty trace would pass the search above. A line that
    // starts with "* " is one of libcurl's informational messages.
    EXPECT_NE(trace.find(requestLine), std::string::npos) << trace;
    EXPECT_NE(trace.find("< HTTP/1.1 200 OK"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\n* "), std::string::npos) << trace;
    EXPECT_EQ(trace.find(marker), std::string::npos) << "the body is traced:\n" << trace;
}

// In "in_both" the two pairs differ, so one sent in place of the other would fail. The
// percent-encoded password has "@" and ":" in it, which unescaped would clash with the URL's own
// separators.
INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialsInTheTrace,
    ::testing::Values(
        CredentialCase{"in_the_url", Credentials{"user", "s3cret", "s3cret"}, std::nullopt},
        CredentialCase{"percent_encoded_in_the_url", Credentials{"user", "p%40ss%3Aw0rd", "p@ss:w0rd"},
                       std::nullopt},
        CredentialCase{"in_the_proxy_setting", std::nullopt, Credentials{"puser", "pr0xy", "pr0xy"}},
        CredentialCase{"in_both", Credentials{"user", "s3cret", "s3cret"},
                       Credentials{"puser", "pr0xy", "pr0xy"}}),
    ByName());

}  // namespace
