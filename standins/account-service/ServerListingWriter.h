#pragma once

#include <QByteArray>
#include <QString>

// Writes the listing of a whole account the way the account server does when the daemon asks
// for it: one block per folder, separated by an empty line, each headed by the folder's path
// under the server's storage prefix ("/srv/acct/u/<user>/<folder>:"), then "total" and one
// line per entry as "ls -l" with full ISO times prints it ("-rw-r--r-- 1 alice staff 1234
// 2012-01-05 10:00:00.000000000 +0000 report 2012.txt"; folders begin with "d").
//
// The listing is written to "filelist.ldb" at the account's root while it is made and renamed
// to "filelist_final.ldb" when complete, so a client polling for the file never reads half of
// it. Names holding a line end cannot be written as one line and are left out.
class ServerListingWriter {
public:
    static const QString kWorkingName;
    static const QString kFinalName;

    ServerListingWriter(const QString& user, const QString& accountRoot);

    // The listing text of the account as it is now.
    QByteArray listing() const;
    // Writes the listing file; false when it cannot be written.
    bool write() const;

    // The header of a folder ("" for the root).
    QString header(const QString& relativeFolder) const;

private:
    QByteArray block(const QString& relativeFolder) const;

    QString mUser;
    QString mRoot;
};
