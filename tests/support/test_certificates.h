#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace norvan::test {

// A server certificate with its key.
struct TestServerCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// Authorities and server certificates made at run time (EC P-256, valid for a day), once per
// test process: nothing secret is kept in the tree.
struct TestCertificates {
    // What the tests trust.
    QSslCertificate authority;
    // For IP 127.0.0.1, issued by `authority`.
    TestServerCertificate loopback;
    // For the name "otro.invalid", issued by `authority`.
    TestServerCertificate otherName;
    // An authority nobody trusts, and a certificate for IP 127.0.0.1 that it issued.
    QSslCertificate foreignAuthority;
    TestServerCertificate foreignLoopback;

    static const TestCertificates& shared();
};

} // namespace norvan::test
