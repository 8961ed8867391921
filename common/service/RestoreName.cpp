/*
 * Decides whether a name from the server may be restored and words the answer. The check by form
 * looks at the characters and the parts between slashes; the check against a folder runs that one
 * first, then joins the two paths and tests where the cleaned result lies. refusalLine puts a
 * reason into one log line.
 */
#include "RestoreName.h"

#include "BackupExclusions.h"

#include <QDir>

QString RestoreName::refusal(const QString& name, Form form) {
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    if (name.contains(QChar(0)) || name.contains('\n') || name.contains('\r'))
        return QStringLiteral("the name holds a NUL or a line end");
    const bool absolute = name.startsWith('/');
    if (form == Form::Relative && absolute)
        return QStringLiteral("an absolute name where a relative one belongs");
    if (form == Form::Absolute && !absolute)
        return QStringLiteral("a relative name where an absolute one belongs");
    // Read in place: every hit of a search is checked, and a list of its parts costs an
    // allocation each.
    bool named = false;
    // Empty parts are skipped: "a//b/" is read as "a" and "b", while "/" gives no part at all and
    // leaves named false.
    for (const QStringView component : QStringView(name).tokenize(u'/', Qt::SkipEmptyParts)) {
        if (component == u"." || component == u"..")
            return QStringLiteral("the name holds a \".\" or \"..\" component");
        named = true;
    }
    if (!named)
        return QStringLiteral("the name names no file");
    return {};
}

QString RestoreName::refusal(const QString& accountPath, const QString& chosenFolder) {
    const QString reason = refusal(accountPath, Form::Absolute);
    if (!reason.isEmpty())
        return reason;
    const QString folder = QDir::cleanPath(chosenFolder);
    const QString local = QDir::cleanPath(folder + accountPath);
    if (local == folder || !BackupExclusions::isSameOrInside(local, folder))
        return QStringLiteral("the name leads outside the chosen folder");
    return {};
}

QString RestoreName::refusalLine(const QString& name, const QString& reason) {
    // replace() changes the string it is called on, so it works on a copy.
    const QString shown = QString(name).replace(QChar(0), "\\0").replace('\n', "\\n").replace('\r', "\\r");
    // Both values go in with one arg() call, so a "%2" inside the name is not taken for the place
    // of the reason.
    return QString("Unable to restore \"%1\" Reason: %2").arg(shown, reason);
}
