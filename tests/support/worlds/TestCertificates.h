#pragma once

#include <QString>

// Certificates for TLS tests, made with the openssl program into a folder the test owns: a CA,
// a server certificate for "localhost" and 127.0.0.1 signed by that CA, and a second,
// self-signed "rogue" certificate for the same names that no trusted CA signed. Keys are
// unencrypted PEM files with mode 0600.
class TestCertificates {
public:
    explicit TestCertificates(const QString& folder);

    // False (with the reason in error()) when openssl failed.
    bool isValid() const;
    QString error() const;

    QString caCertificatePath() const;
    QString serverCertificatePath() const;
    QString serverKeyPath() const;
    QString rogueCertificatePath() const;
    QString rogueKeyPath() const;

private:
    bool make();
    bool writeFile(const QString& name, const QByteArray& contents);
    bool runOpenssl(const QStringList& arguments);

    QString mFolder;
    QString mError;
};
