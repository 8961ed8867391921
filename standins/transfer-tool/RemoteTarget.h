#pragma once

#include <QString>

// A remote operand "USER@HOST::MODULE[PATH]" as the system writes it. Callers produce doubled
// and tripled slashes ("u@s::tessary//Documents", "u@s::tessary///"), so runs of "/" collapse
// and "." components drop before the path is used; a ".." component makes the target escape
// the account, which every operation refuses.
class RemoteTarget {
public:
    static bool isRemote(const QString& operand) { return operand.contains("::"); }
    // False when the operand has no "USER@HOST::" part.
    bool parse(const QString& operand);

    QString user() const { return mUser; }
    QString host() const { return mHost; }
    QString module() const { return mModule; }
    // "tessary" is the live account; "tessary<n>" is nightly snapshot n (reads only).
    bool isLiveModule() const { return mModule == "tessary"; }
    bool isSnapshotModule() const { return mSnapshot > 0; }
    int snapshotNumber() const { return mSnapshot; }
    // The path inside the module: "" for its root, else "/a/b" (no trailing "/").
    QString path() const { return mPath; }
    bool escapesAccount() const { return mEscapes; }

    // Collapses "//" and drops "." components; sets *escapes when a ".." component occurs.
    static QString normalisedPath(const QString& path, bool* escapes);

private:
    QString mUser;
    QString mHost;
    QString mModule;
    int mSnapshot = 0;
    QString mPath;
    bool mEscapes = false;
};
