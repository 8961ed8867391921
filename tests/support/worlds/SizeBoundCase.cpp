/*
 * Lists sizes around a bound and grows a file to them: a bound of 1000 gives 1000, 1001 and
 * 52428800 bytes.
 */
#include "SizeBoundCase.h"

#include <QFile>

QList<SizeBoundCase> SizeBoundCase::around(qint64 bound) {
    return {
        {"sound, padded with blanks to just under the bound", bound, true, true},
        {"sound, padded with blanks past the bound", bound + 1, true, false},
        {"damaged, of 50 MB", qint64(50) << 20, false, false},
    };
}

bool SizeBoundCase::grow(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    // Append mode puts the blanks behind the content; a file already that long gets none and the
    // result is false.
    const bool grown = blanks ? file.write(QByteArray(size - file.size(), ' ')) > 0 : file.resize(size);
    return grown && file.size() == size;
}
