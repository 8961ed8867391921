/*
 * Turns down an empty path and leaves the rest to PrivateFolder::ensure.
 */
#include "Directiry_Creation.h"

#include "PrivateFolder.h"

namespace Directiry_Creation {

bool createDirectoryHierarchyAtPath(const QString& path) {
    if (path.isEmpty())
        return false;
    return PrivateFolder::ensure(path);
}

} // namespace Directiry_Creation
