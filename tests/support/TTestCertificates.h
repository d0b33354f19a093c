#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

struct ssl_ctx_st;

// A certificate and its private key, both PEM files.
struct TCertificateFiles {
    QString certificateFile;
    QString privateKeyFile;
};

// Throw-away TLS material made when a test first needs it, in a temporary
// folder removed with the object: a test CA (the client's caFile) and server
// certificates for the loopback register.
class TTestCertificates {
public:
    // Throws std::runtime_error when OpenSSL cannot make or write a file.
    TTestCertificates();
    TTestCertificates(const TTestCertificates&) = delete;
    TTestCertificates& operator=(const TTestCertificates&) = delete;

    // One set for the whole test process: making keys takes a moment, and
    // every fake register can serve the same ones.
    static const TTestCertificates& shared();

    // The CA every certificate below is signed by, except unknownCa().
    const QString& caFile() const { return m_caFile; }
    // For 127.0.0.1 and localhost.
    const TCertificateFiles& server() const { return m_server; }
    // Signed by the CA, but for other.example only.
    const TCertificateFiles& otherHost() const { return m_otherHost; }
    // For 127.0.0.1 and localhost, signed by a second CA no client trusts.
    const TCertificateFiles& unknownCa() const { return m_unknownCa; }
    // That second CA: a root that is valid but not the register's.
    const QString& unknownCaFile() const { return m_unknownCaFile; }
    // An intermediate CA signed by caFile(), and a server certificate it
    // signed: a chain the root alone cannot build, the file holding the
    // server's certificate only.
    const QString& intermediateCaFile() const { return m_intermediateCaFile; }
    const TCertificateFiles& behindIntermediate() const { return m_behindIntermediate; }

private:
    QTemporaryDir m_folder;
    QString m_caFile;
    TCertificateFiles m_server;
    TCertificateFiles m_otherHost;
    TCertificateFiles m_unknownCa;
    QString m_unknownCaFile;
    QString m_intermediateCaFile;
    TCertificateFiles m_behindIntermediate;
};

// A TLS server context with the shared trusted server certificate, for the
// tests' hand-made servers. Throws std::runtime_error naming the server.
ssl_ctx_st* newTestServerContext(const char* serverName);

// The text of a PEM file above. Throws std::runtime_error when it cannot be read.
QByteArray pemText(const QString& file);

// A certificate entry OpenSSL cannot parse, as a broken store may hold.
QByteArray unreadablePem();
