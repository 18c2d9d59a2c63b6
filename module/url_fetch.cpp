#include "url_fetch.h"

#include <curl/curl.h>

#include <climits>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "acdb18.h"
#include "atlexcept.h"
#include "body_text.h"
#include "curl_trace.h"
#include "winapi.h"

namespace {

// The URL in the calling thread's ANSI code page, zero-terminated. A text of
// up to 31 characters is converted in the fixed buffer, a longer one in a
// zero-filled heap block of four bytes per character. Raises CAtlException
// when the conversion fails.
class ThreadAnsiText {
public:
    explicit ThreadAnsiText(const ACHAR* wide) {
        std::size_t n = 0;
        while (wide[n] != 0) ++n;
        ++n;  // the terminator is converted with the text
        if (n > static_cast<std::size_t>(INT_MAX) / 4) AtlThrow(kHresultInvalidArg);
        const int wideCount = static_cast<int>(n);
        int size = 4 * wideCount;
        allocate(size);
        int written = convert(wide, wideCount, size);
        if (written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            size = WideCharToMultiByte(CP_THREAD_ACP, 0, wide, wideCount, nullptr, 0, nullptr,
                                       nullptr);
            if (size > 0) {
                allocate(size);
                written = convert(wide, wideCount, size);
            }
        }
        if (written == 0) AtlThrow(hresultFromWin32(static_cast<std::int32_t>(GetLastError())));
    }
    ThreadAnsiText(const ThreadAnsiText&) = delete;
    ThreadAnsiText& operator=(const ThreadAnsiText&) = delete;

    const char* c_str() const { return text_; }

private:
    static constexpr int kFixedSize = 128;

    void allocate(int size) {
        if (size <= kFixedSize) {
            heap_.reset();
            text_ = fixed_;
            return;
        }
        heap_.reset(new (std::nothrow) char[static_cast<std::size_t>(size)]());
        if (!heap_) AtlThrow(kHresultOutOfMemory);
        text_ = heap_.get();
    }

    int convert(const ACHAR* wide, int wideCount, int size) {
        return WideCharToMultiByte(CP_THREAD_ACP, 0, wide, wideCount, text_, size, nullptr,
                                   nullptr);
    }

    char fixed_[kFixedSize];
    std::unique_ptr<char[]> heap_;
    char* text_ = fixed_;
};

// libcurl's global state, set up for the lifetime of the object.
class CurlGlobal {
public:
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
    ~CurlGlobal() { curl_global_cleanup(); }
};

// One libcurl easy handle.
class CurlEasy {
public:
    CurlEasy() : handle_(curl_easy_init()) {}
    CurlEasy(CurlEasy&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    CurlEasy& operator=(CurlEasy&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    ~CurlEasy() { reset(); }

    CURL* get() const { return handle_; }
    void reset() noexcept {
        if (handle_ != nullptr) curl_easy_cleanup(std::exchange(handle_, nullptr));
    }

private:
    CURL* handle_;
};

}  // namespace

std::size_t urlFetchWriteCallback(char* data, std::size_t size, std::size_t count,
                                  void* body) noexcept {
    const std::size_t n = size * count;
    try {
        static_cast<std::string*>(body)->append(data, n);
    } catch (...) {
        return 0;
    }
    return n;
}

int SUBR9165(resbuf* args) {
    AcString wideUrl;
    if (args != nullptr && args->restype == RTSTR) wideUrl.assign(args->resval.rstring);
    std::string body;
    const ThreadAnsiText converted(wideUrl.kwszPtr());
    const std::string narrowUrl(converted.c_str());

    const CurlGlobal global;
    CurlEasy easy;
    if (easy.get() == nullptr) return RTNORM;

    curl_easy_setopt(easy.get(), CURLOPT_URL, narrowUrl.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, urlFetchWriteCallback);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy.get(), CURLOPT_VERBOSE, 1L);
    // The trace goes to standard error as libcurl's own would, less credentials.
    curl_easy_setopt(easy.get(), CURLOPT_DEBUGFUNCTION, curlTraceWithoutCredentials);

    const CURLcode result = curl_easy_perform(easy.get());
    easy.reset();

    if (result != CURLE_OK) {
        acedRetNil();
        return RTNORM;
    }
    const AcStdString text = widenBody(body);
    acedRetStr(text.c_str());
    return RTNORM;
}
