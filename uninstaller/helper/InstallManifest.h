#pragma once

#include <QString>
#include <QStringList>

// The install manifest: one absolute path a line, each file as the installed system names it,
// the manifest itself among them. A tree staged or unpacked below another folder keeps its
// manifest's lines, so the folder the manifest lies below, beyond the path at which it lists
// itself, is the tree's root, and every listed path is taken below that root: a helper run from
// an unpacked tree acts on that tree alone. A line that is no plain absolute path (relative,
// with "." or "..", with a control character, longer than a path can be) names nothing and is
// left out. A line that ends with "/" names a folder the install made (one that was not there
// before it), which goes when the install's files are gone and it is empty. Read by the uninstall
// helper, which removes what it lists, and by the uninstaller, which asks for those removals.
class InstallManifest {
public:
    // False with the reason when the file cannot be read, is larger than any install's list, or
    // does not list itself.
    bool read(const QString& path, QString* error);

    // The folder the tree lies below: empty for "/".
    const QString& root() const { return mRoot; }
    // The listed files where they lie (below the root), in the manifest's order.
    const QStringList& files() const { return mFiles; }
    // The folders the install made where they lie (below the root), without the final "/".
    const QStringList& folders() const { return mFolders; }

    // Whether a listed file is one of the install of that prefix (below the root): below the prefix
    // or in the configuration folder that goes with it (the root's /etc for /usr, else <prefix>/etc).
    bool isOfInstall(const QString& file, const QString& prefix) const;

    // Absolute, clean, not "/", of a length a path may have, and free of control characters.
    static bool isPlainAbsolute(const QString& path);

private:
    QString mRoot;
    QStringList mFiles;
    QStringList mFolders;
};
