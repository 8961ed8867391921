// libFuzzer target for the file manager's "text/uri-list" as a drop brings it. Besides not
// crashing, each parse must keep its promises; a broken one aborts, so libFuzzer keeps the input:
//   - every path kept is absolute and holds no line feed, carriage return or NUL, so it can go
//     into a list of paths;
//   - no entry left out is reported with a line feed, so the trace line naming it stays one line.
#include "DraggedPaths.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray list(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList leftOut;
    for (const QString& path : DraggedPaths::pathsFromUriList(list, &leftOut))
        if (!path.startsWith('/') || DraggedPaths::holdsLineBreakOrNul(path))
            std::abort();
    for (const QString& entry : leftOut)
        if (entry.contains('\n'))
            std::abort();
    return 0;
}
