/*
 * Judges argv0 by its last path component: /orka/rsync is Classic.
 */
#include "ToolVariant.h"

#include <QFileInfo>

ToolVariant ToolVariant::fromProgramName(const QString& argv0) {
    const QString name = QFileInfo(argv0).fileName();
    return ToolVariant(name.contains("orka", Qt::CaseInsensitive) ? Orka : Classic);
}
