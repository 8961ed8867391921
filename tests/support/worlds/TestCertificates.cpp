/*
 * Drives the openssl program to fill the caller's folder with a CA, a server certificate signed by
 * it and an unrelated self-signed one. The constructor does all the work through make(), which
 * writes the request configuration and then runs openssl four times. The first step that fails
 * stops the rest and leaves its reason in mError, and isValid() is simply the absence of such a
 * reason. The path getters only put names together, so their files can be relied on only when
 * isValid() is true.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// One configuration for every request, so the machine's openssl.cnf plays no part.
const QByteArray kRequestConfiguration = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = Norvane Test
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
)";

// Each run that makes a key uses a fresh P-256 one; -nodes leaves it without a passphrase, so
// openssl has nothing to prompt for.
const QStringList kKeyOptions{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

} // namespace

TestCertificates::TestCertificates(const QString& folder) : mFolder(folder) {
    make();
}

bool TestCertificates::isValid() const {
    return mError.isEmpty();
}

QString TestCertificates::error() const {
    return mError;
}

QString TestCertificates::caCertificatePath() const {
    return mFolder + "/ca.pem";
}

QString TestCertificates::serverCertificatePath() const {
    return mFolder + "/server.pem";
}

QString TestCertificates::serverKeyPath() const {
    return mFolder + "/server.key";
}

QString TestCertificates::rogueCertificatePath() const {
    return mFolder + "/rogue.pem";
}

QString TestCertificates::rogueKeyPath() const {
    return mFolder + "/rogue.key";
}

bool TestCertificates::make() {
    const QString configuration = mFolder + "/openssl.cnf";
    if (!writeFile("openssl.cnf", kRequestConfiguration))
        return false;
    const QStringList common{"-config", configuration, "-days", "2"};
    // The order matters: signing the server request needs the CA's certificate and key from the
    // first run and the request from the second. That request carries no extensions, so the
    // signing run adds the [server] section, with the localhost names, through -extfile. The last
    // run signs itself with the same section and subject, so it differs from the real server
    // certificate in its key and issuer, not in the names it covers.
    const bool made =
        runOpenssl(QStringList{"req", "-x509"} + kKeyOptions + common +
                   QStringList{"-extensions", "ca", "-subj", "/CN=Norvane Test CA", "-keyout",
                               mFolder + "/ca.key", "-out", caCertificatePath()}) &&
        runOpenssl(QStringList{"req", "-new"} + kKeyOptions +
                   QStringList{"-config", configuration, "-subj", "/CN=localhost", "-keyout", serverKeyPath(),
                               "-out", mFolder + "/server.csr"}) &&
        runOpenssl(QStringList{"x509", "-req", "-in", mFolder + "/server.csr", "-CA", caCertificatePath(),
                               "-CAkey", mFolder + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile",
                               configuration, "-extensions", "server", "-out", serverCertificatePath()}) &&
        runOpenssl(QStringList{"req", "-x509"} + kKeyOptions + common +
                   QStringList{"-extensions", "server", "-subj", "/CN=localhost", "-keyout", rogueKeyPath(),
                               "-out", rogueCertificatePath()});
    // This also runs after a failure; for a key that was not made the call just returns false.
    for (const QString& key : {mFolder + "/ca.key", serverKeyPath(), rogueKeyPath()})
        QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
    return made;
}

bool TestCertificates::writeFile(const QString& name, const QByteArray& contents) {
    QFile file(mFolder + "/" + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        mError = "cannot write " + file.fileName();
        return false;
    }
    return true;
}

bool TestCertificates::runOpenssl(const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable("openssl");
    if (program.isEmpty()) {
        mError = "openssl is not installed";
        return false;
    }
    QProcess openssl;
    openssl.start(program, arguments);
    // waitForFinished also returns false when the program could not be started. A run longer than
    // 30 seconds counts as failed, and the QProcess destructor then kills it.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        mError =
            "openssl " + arguments.first() + " failed: " + QString::fromUtf8(openssl.readAllStandardError());
        return false;
    }
    return true;
}
