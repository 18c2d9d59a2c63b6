// Smoke test of the Windows toolchain: GoogleTest and libcurl under Wine,
// against loopback servers on the Linux side.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

namespace {

// A zero port means that none was read; SetUp relies on this to tell a missing HTTP port from a
// real one.
struct Ports {
    int http = 0;
    int https = 0;
};

Ports readPorts() {
    Ports ports;
    std::ifstream in("www/ports");
    in >> ports.http >> ports.https;
    return ports;
}

// libcurl hands over a body in as many pieces as it likes, so each is added to the end. Returning
// any other number than the bytes received would make libcurl abort the transfer with a write
// error.
size_t append(char* data, size_t size, size_t count, void* buffer) {
    static_cast<std::string*>(buffer)->append(data, size * count);
    return size * count;
}

struct Result {
    CURLcode code;
    long status;
    long redirects;
    std::string body;
};

// Makes one GET with a handle of its own, so no option or connection carries over between tests. A
// failed transfer is reported through `code` alone, and the caller must check that before it
// trusts the other fields.
Result fetch(const std::string& url) {
    Result result{};
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    result.code = curl_easy_perform(curl);
    // Both figures live in the handle and have to be read before it is cleaned up.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &result.redirects);
    curl_easy_cleanup(curl);
    return result;
}

class Smoke : public testing::Test {
protected:
    void SetUp() override {
        curl_global_init(CURL_GLOBAL_ALL);
        ports_ = readPorts();
        // A fatal failure here keeps the test body from running, so no test fetches from port 0.
        ASSERT_NE(ports_.http, 0);
    }
    void TearDown() override { curl_global_cleanup(); }
    // An empty path gives the bare server address, which the proxy test uses as its proxy setting.
    std::string http(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(ports_.http) + path;
    }
    Ports ports_;
};

TEST_F(Smoke, LibcurlIsBuiltWithSchannelAndNoOtherLibrary) {
    // libcurl reports a library it was built without as a null version string or a version number
    // of 0.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos);
    EXPECT_EQ(info->libz_version, nullptr);
    EXPECT_EQ(info->libidn, nullptr);
    EXPECT_EQ(info->libssh_version, nullptr);
    EXPECT_EQ(info->brotli_ver_num, 0u);
    EXPECT_EQ(info->zstd_ver_num, 0u);
    EXPECT_EQ(info->nghttp2_ver_num, 0u);
    EXPECT_EQ(info->features & CURL_VERSION_PSL, 0);
}

TEST_F(Smoke, FetchesFromLoopback) {
    const Result result = fetch(http("/hello.txt"));
    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "hello from the loopback\n");
}

TEST_F(Smoke, DoesNotFollowRedirects) {
    // The server redirects a directory without its trailing slash.
    const Result result = fetch(http("/sub"));
    ASSERT_EQ(result.code, CURLE_OK);
    // The 301 itself has to come back: fetch leaves CURLOPT_FOLLOWLOCATION at its default, which
    // is off.
    EXPECT_EQ(result.status, 301);
    EXPECT_EQ(result.redirects, 0);
}

// Wine's ntdll exports this function and the one of Windows does not. ntdll is mapped into every
// process, so its handle can be had without loading it.
bool underWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

TEST_F(Smoke, UntrustedCertificate) {
    const Result result = fetch("https://127.0.0.1:" + std::to_string(ports_.https) + "/hello.txt");
    if (underWine()) {
        // Wine's Schannel does not check the chain under automatic validation.
        EXPECT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
        EXPECT_EQ(result.body, "hello from the loopback\n");
    } else {
        EXPECT_TRUE(result.code == CURLE_PEER_FAILED_VERIFICATION ||
                    result.code == CURLE_SSL_CONNECT_ERROR)
            << curl_easy_strerror(result.code);
    }
}

TEST_F(Smoke, TakesTheProxyFromTheEnvironment) {
    // The .invalid domain is reserved and never resolves, so an HTTP answer can only come by way
    // of the proxy.
    ASSERT_TRUE(SetEnvironmentVariableA("http_proxy", http("").c_str()));
    const Result result = fetch("http://unreachable.invalid/hello.txt");
    // Cleared before the first assertion on the result, since a failing ASSERT returns at once and
    // would leave the proxy set for later tests.
    SetEnvironmentVariableA("http_proxy", nullptr);
    // The loopback server answered as the proxy: it has no such file.
    ASSERT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
    EXPECT_EQ(result.status, 404);
    EXPECT_NE(result.body.find("File not found"), std::string::npos);
}

TEST(SmokeWindows, WideCharIsSixteenBitsAndTheThreadCodePageIsAnsi) {
    static_assert(sizeof(wchar_t) == 2);
    char out[8] = {};
    // A length of -1 converts the terminating null as well, so the two bytes expected are 0xE9 and
    // 0. A UTF-8 code page would give three.
    const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, L"\u00e9", -1, out, sizeof out, nullptr, nullptr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xE9);
}

}  // namespace
