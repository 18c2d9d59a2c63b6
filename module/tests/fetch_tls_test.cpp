// SUBR9165 over HTTPS: certificates are verified against the system's trust
// store and must match the host name. The certificates are made for each
// test by an authority that no system trusts; where a test needs it trusted,
// it runs in a child with a private mount namespace in which libcurl's
// certificate bundle is that authority alone, so the machine's own trust
// store is never changed.
#include "fetch_fixture.h"
#include "isolation.h"
#include "loopback.h"
#include "test_pki.h"

namespace {

using namespace fetch_testing;
using loopback::HttpServer;
using loopback::IsolatedOutcome;
using loopback::Request;
using loopback::reply;

class Https : public FetchTest {
protected:
    loopback::TestAuthority authority{"vardel test authority"};
    // A server whose certificate names 127.0.0.1, and one whose names
    // another host.
    HttpServer matching{page, authority.certify("127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"})};
    HttpServer otherName{page, authority.certify("other.example", {"DNS:other.example"})};

    static loopback::Response page(const Request& request) { return reply(200, "secure " + request.target); }
};

TEST_F(Https, AnUntrustedCertificateGivesNil) {
    loopback::StderrCapture capture;
    const LispResult result = fetch(matching.url("/untrusted"));
    const std::string trace = capture.finish();
    EXPECT_TRUE(result.isNil());
    EXPECT_EQ(result.handedBack, 1);
    EXPECT_EQ(matching.connections(), 1);
    EXPECT_TRUE(matching.requests().empty());
    EXPECT_NE(trace.find("certificate problem"), std::string::npos) << trace;
}

TEST_F(Https, WithTheAuthorityTrustedAMatchingCertificateGivesThePageAndAnotherNameNil) {
    const loopback::TemporaryFile bundle(authority.certificatePem());
    const IsolatedOutcome outcome = loopback::runTestInChild(
        "FetchTest.DISABLED_TrustedAuthorityChild",
        {{"VARDEL_TEST_BUNDLE", bundle.path()},
         {"VARDEL_TEST_TRUSTED_URL", matching.url("/trusted")},
         {"VARDEL_TEST_MISMATCHED_URL", otherName.url("/mismatched")}});
    if (outcome.kind == IsolatedOutcome::Kind::Skipped) GTEST_SKIP() << outcome.message;
    EXPECT_EQ(outcome.kind, IsolatedOutcome::Kind::Passed) << outcome.message;
    EXPECT_EQ(matching.requests().size(), 1u);
    EXPECT_EQ(otherName.connections(), 1);
    EXPECT_TRUE(otherName.requests().empty());
}

// The child's half of the test above, run by it in a process of its own:
// there libcurl's bundle is the test authority alone.
TEST_F(FetchTest, DISABLED_TrustedAuthorityChild) {
    const char* bundle = std::getenv("VARDEL_TEST_BUNDLE");
    const char* trustedUrl = std::getenv("VARDEL_TEST_TRUSTED_URL");
    const char* mismatchedUrl = std::getenv("VARDEL_TEST_MISMATCHED_URL");
    ASSERT_TRUE(bundle && trustedUrl && mismatchedUrl) << "run only by the test above";
    const std::string why = loopback::trustOnly(bundle);
    if (!why.empty()) GTEST_SKIP() << why;

    const LispResult trusted = fetch(trustedUrl);
    ASSERT_TRUE(trusted.isString()) << "the trusted server's page did not come back";
    EXPECT_EQ(testing_host::utf8(trusted.text), "secure /trusted");

    loopback::StderrCapture capture;
    const LispResult mismatched = fetch(mismatchedUrl);
    const std::string trace = capture.finish();
    EXPECT_TRUE(mismatched.isNil()) << "a certificate for another host name was accepted";
    EXPECT_NE(trace.find("subject name"), std::string::npos) << trace;
}

}  // namespace
