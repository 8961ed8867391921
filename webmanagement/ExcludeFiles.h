#pragma once

#include <QString>
#include <QStringList>

// The items "dir" never shows the web site: hidden names, and the system's folders at the top of
// a volume. A path inside a volume is left out when it begins, as text, with one of the excluded
// roots, so "/var" leaves out "/variants" as well: a folder that merely looks like a system one is
// hidden rather than a system one shown. The folder of homes is not among them, since every place
// the site offers as a shortcut lies inside it; the configuration adds the machine's own roots
// (the kernel's file systems and the like) to the fixed ones.
class ExcludeFiles {
public:
    static ExcludeFiles& SharedExcludeFiles();

    // A name beginning with ".".
    static bool ShouldExclude(const QString& name);
    bool ShouldExcludeRootPath(const QString& pathInsideVolume) const;
    // A path of the site without its volume's name: "Computer/usr/lib" gives "/usr/lib", a
    // volume's own name gives an empty text.
    static QString pathWitoutVolumeName(const QString& webPath);

    const QStringList& roots() const { return mRoots; }

private:
    ExcludeFiles();

    QStringList mRoots;
};
