/*
 * Checks a file's size by stat alone. A failed stat also allows the reading, which leaves that
 * error to the reader; exactly largest bytes still pass.
 */
#include "FileSizeLimit.h"

#include "TraceSink.h"

#include <QFile>

#include <sys/stat.h>

bool FileSizeLimit::allows(const QString& path, qint64 largest) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || status.st_size <= largest)
        return true;
    TraceSink::trace(QString("The file %1 is of %2 bytes, larger than any such file: it is not read")
                         .arg(path)
                         .arg(qint64(status.st_size)));
    return false;
}
