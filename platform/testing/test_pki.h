// Certificates made at run time, for TLS servers on loopback.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "loopback.h"

namespace loopback {

// A certificate authority of its own, which no system trusts.
class TestAuthority {
public:
    explicit TestAuthority(const std::string& commonName);
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;
    ~TestAuthority();

    const std::string& certificatePem() const { return certificatePem_; }

    // A server certificate signed by this authority for `names`, each
    // "DNS:<name>" or "IP:<address>", with a fresh key.
    TlsIdentity certify(const std::string& commonName, const std::vector<std::string>& names) const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::string certificatePem_;
};

}  // namespace loopback
