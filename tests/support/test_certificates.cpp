/*
 * Builds two unrelated authorities in memory with OpenSSL, lets them sign server certificates, and
 * hands the results over as Qt objects. `issue` fills in and signs a certificate, then `pem` and
 * `sslKey` carry it and its key across to Qt as PEM text. The set is made at the first call of
 * `shared` and kept for the rest of the process; a step that fails its check throws.
 */
#include "support/test_certificates.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace norvan::test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void require(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    require(key != nullptr, "key");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    // The context supplies both certificates because some values are computed: "hash" comes from
    // the subject's public key, "keyid:always" from the issuer's key identifier.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    // The certificate takes a copy, so the extension made here is still ours to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// `issuer` null: self-signed authority. Otherwise a server certificate for `subjectAltName`.
Certificate issue(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                  const char* subjectAltName) {
    static long serial = 1;
    Certificate certificate(X509_new(), X509_free);
    require(certificate != nullptr, "new");
    X509* x = certificate.get();
    // Versions count from zero: 2 means X.509 v3, the one that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    // Starts an hour ago, so a certificate is already valid when a test uses it at once.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // An authority is its own signer, so the subject name must be set before it is copied as the
    // issuer name.
    X509* signer = issuer ? issuer : x;
    X509_set_issuer_name(x, X509_get_subject_name(signer));
    // Needs the public key set above. Authorities get it too, because the certificates they issue
    // refer to it.
    addExtension(x, signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        addExtension(x, signer, NID_authority_key_identifier, "keyid:always");
        addExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(x, signer, NID_key_usage, "critical,digitalSignature,keyAgreement");
        addExtension(x, signer, NID_ext_key_usage, "serverAuth");
        addExtension(x, signer, NID_subject_alt_name, subjectAltName);
    } else {
        addExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signed last, as the signature covers every field and extension. The call returns the
    // signature's length, or 0 on failure.
    require(X509_sign(x, issuer ? issuerKey : key, EVP_sha256()) > 0, "sign");
    return certificate;
}

QByteArray pem(X509* certificate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    require(PEM_write_bio_X509(out.get(), certificate) == 1, "pem");
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    // The data still belongs to the BIO, so it is copied before the BIO is freed on return.
    return QByteArray(data, int(size));
}

QSslKey sslKey(EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    require(PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key pem");
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    QSslKey result(QByteArray(data, int(size)), QSsl::Ec);
    // Qt reports a key it cannot read as a null key, not as an error.
    require(!result.isNull(), "key load");
    return result;
}

// Each call makes a new key. The OpenSSL objects die on return; the Qt ones were loaded from PEM
// copies and do not depend on them.
TestServerCertificate server(X509* issuer, EVP_PKEY* issuerKey, const char* subjectAltName) {
    const Key key = newKey();
    const Certificate certificate = issue(key.get(), "Norvan test server", issuer, issuerKey, subjectAltName);
    return {QSslCertificate(pem(certificate.get())), sslKey(key.get())};
}

TestCertificates make() {
    const Key authorityKey = newKey();
    const Certificate authority =
        issue(authorityKey.get(), "Norvan test authority", nullptr, nullptr, nullptr);
    const Key foreignKey = newKey();
    const Certificate foreign = issue(foreignKey.get(), "Foreign test authority", nullptr, nullptr, nullptr);
    TestCertificates made;
    made.authority = QSslCertificate(pem(authority.get()));
    made.loopback = server(authority.get(), authorityKey.get(), "IP:127.0.0.1");
    made.otherName = server(authority.get(), authorityKey.get(), "DNS:otro.invalid");
    made.foreignAuthority = QSslCertificate(pem(foreign.get()));
    // The reverse case: the address matches and only the authority differs.
    made.foreignLoopback = server(foreign.get(), foreignKey.get(), "IP:127.0.0.1");
    return made;
}

} // namespace

const TestCertificates& TestCertificates::shared() {
    static const TestCertificates certificates = make();
    return certificates;
}

} // namespace norvan::test
