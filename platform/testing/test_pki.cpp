/*
 * Makes throwaway certificates for TLS tests with OpenSSL. A TestAuthority creates a key and a
 * self-signed CA certificate when constructed, and certify then issues server certificates signed
 * with that key, each with a new key of its own. Both go through makeCertificate, and the results
 * leave as PEM text. A failed OpenSSL step throws through check, and the owning pointers free what
 * was built so far.
 */
#include "test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>

namespace loopback {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};

using Key = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Certificate = std::unique_ptr<X509, X509Free>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("certificate: ") + what + " failed");
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EC key generation");
    return key;
}

// Certificates from one issuer need distinct serial numbers; the atomic counter gives 1, 2, 3 and
// so on, even across threads.
long nextSerial() {
    static std::atomic<long> serial{1};
    return serial++;
}

void addExtension(X509* cert, X509V3_CTX& ctx, int nid, const std::string& value) {
    std::unique_ptr<X509_EXTENSION, ExtensionFree> ext(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    // X509_add_ext stores a copy, so `ext` still owns and frees its own.
    check(ext != nullptr && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}

// A certificate for `key` named `commonName`, signed by `issuerKey` as
// `issuer` (null: by itself).
Certificate makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                            EVP_PKEY* issuerKey, bool authority, const std::string& names) {
    Certificate cert(X509_new());
    check(cert != nullptr, "X509_new");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2) == 1, "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), nextSerial()) == 1, "serial");
    // Valid from an hour ago, so a slightly slow clock does not reject it, until seven days
    // (604800 seconds) from now.
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "validity");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600) != nullptr, "validity");
    check(X509_set_pubkey(cert.get(), key) == 1, "public key");
    X509_NAME* subject = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                     -1, 0) == 1,
          "subject");
    // For a self-signed certificate the signer is the certificate itself, so its subject must be
    // filled in before the issuer name is copied from it.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
    // "hash" derives the identifier from the public key, which must already be set. The authority
    // identifier is taken from the signer's subject identifier; when self-signed, that is the one
    // just added, so these two lines keep their order.
    addExtension(cert.get(), ctx, NID_subject_key_identifier, "hash");
    addExtension(cert.get(), ctx, NID_authority_key_identifier, "keyid:always");
    if (authority) {
        addExtension(cert.get(), ctx, NID_basic_constraints, "critical,CA:TRUE");
        // A CA certificate may sign certificates and revocation lists; the other branch yields one
        // that can only serve as a TLS server's end certificate.
        addExtension(cert.get(), ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), ctx, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), ctx, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), ctx, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), ctx, NID_subject_alt_name, names);
    }
    // Signing comes last because the signature covers all the fields and extensions above.
    // X509_sign returns the signature's size, hence the test for more than zero.
    check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own buffer, so the text is copied before the caller frees the
    // BIO.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string certificateText(X509* cert) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM output");
    return bioText(bio.get());
}

std::string keyText(EVP_PKEY* key) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // With no cipher and no passphrase the key is written unencrypted, so it can be loaded without
    // a prompt.
    check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM output");
    return bioText(bio.get());
}

}  // namespace

struct TestAuthority::Keys {
    Key key;
    Certificate cert;
};

TestAuthority::TestAuthority(const std::string& commonName) : keys_(std::make_unique<Keys>()) {
    keys_->key = newKey();
    keys_->cert = makeCertificate(keys_->key.get(), commonName, nullptr, nullptr, true, {});
    certificatePem_ = certificateText(keys_->cert.get());
}

TestAuthority::~TestAuthority() = default;

TlsIdentity TestAuthority::certify(const std::string& commonName,
                                 const std::vector<std::string>& names) const {
    std::string list;
    // Joins the names with commas and adds no type prefix, so each must bring its own: {"DNS:a",
    // "DNS:b"} becomes "DNS:a,DNS:b".
    for (const std::string& name : names) list += (list.empty() ? "" : ",") + name;
    const Key key = newKey();
    const Certificate cert =
        makeCertificate(key.get(), commonName, keys_->cert.get(), keys_->key.get(), false, list);
    // The identity holds text copies, so it stays usable after `key` and `cert` are freed here.
    return {certificateText(cert.get()), keyText(key.get())};
}

}  // namespace loopback
