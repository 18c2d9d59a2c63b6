// SUBR9165 when libcurl cannot make a handle or memory runs out, and the
// balance of libcurl's global state around every call.
#include "fault_injection.h"
#include "fetch_fixture.h"
#include "isolation.h"
#include "loopback.h"

namespace {

using namespace fetch_testing;
using loopback::HttpServer;
using loopback::Request;
using loopback::reply;

constexpr std::size_t kMiB = 1024 * 1024;

bool handedBackAnything(const RecordingHost& host) {
    for (const testing_host::Event& event : host.events) {
        if (event.call == "acedRetStr" || event.call == "acedRetNil") return true;
    }
    return false;
}

TEST_F(FetchTest, WithoutAnEasyHandleNothingIsHandedBackAndGlobalStateIsReleased) {
    HttpServer server([](const Request&) { return reply(200, "page"); });
    const faults::GlobalCalls before = faults::globalCalls();
    LispResult result;
    {
        const faults::NoEasyHandle noHandle;
        result = fetch(server.url("/"));
    }
    const faults::GlobalCalls after = faults::globalCalls();
    EXPECT_EQ(result.kind, LispResult::Kind::None);
    EXPECT_EQ(result.handedBack, 0);
    EXPECT_FALSE(handedBackAnything(host));
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(after.inits - before.inits, 1);
    EXPECT_EQ(after.cleanups - before.cleanups, 1);
}

TEST_F(FetchTest, EveryCallSetsUpAndReleasesLibcurlsGlobalStateOnce) {
    HttpServer server([](const Request&) { return reply(200, "page"); });
    const loopback::RefusingPort refusing;
    for (const std::string& url : {server.url("/"), "http://127.0.0.1:" + std::to_string(refusing.port()) + "/"}) {
        SCOPED_TRACE(url);
        const faults::GlobalCalls before = faults::globalCalls();
        EXPECT_EQ(fetch(url).handedBack, 1);
        const faults::GlobalCalls after = faults::globalCalls();
        EXPECT_EQ(after.inits - before.inits, 1);
        EXPECT_EQ(after.cleanups - before.cleanups, 1);
    }
}

// The body buffer cannot grow past 1 MiB: the write callback takes less
// than it is given, libcurl ends the transfer with its write error, and the
// caller gets nil.
TEST_F(FetchTest, ABodyBufferThatCannotGrowGivesNil) {
    const auto body = std::make_shared<const std::string>(patternBody(4 * kMiB));
    HttpServer server([&body](const Request&) { return reply(200, body); });
    loopback::StderrCapture capture;
    LispResult result;
    {
        const faults::AllocationLimit limit(kMiB);
        result = fetch(server.url("/large"));
    }
    const std::string trace = capture.finish();
    EXPECT_TRUE(result.isNil());
    EXPECT_EQ(result.handedBack, 1);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_NE(trace.find("Failure writing output"), std::string::npos) << trace;
}

// A body of B bytes grows its buffer by allocations of at most 2B bytes,
// while its text takes 2 bytes a character, 2B + 2 with the terminator: with
// allocations above 2B failing, the transfer succeeds and the text runs out
// of memory part of the way.
TEST_F(FetchTest, MemoryRunningOutWhileTheTextIsBuiltHandsBackTheTextSoFar) {
    const auto body = std::make_shared<const std::string>(patternBody(kMiB));
    HttpServer server([&body](const Request&) { return reply(200, body); });
    LispResult result;
    {
        const faults::AllocationLimit limit(2 * body->size());
        result = fetch(server.url("/large"));
    }
    ASSERT_TRUE(result.isString());
    EXPECT_EQ(result.handedBack, 1);
    const AcStdString full = widened(*body);
    EXPECT_LT(result.text.size(), full.size());
    EXPECT_TRUE(sameText(result.text, full.substr(0, result.text.size())));
}

}  // namespace
