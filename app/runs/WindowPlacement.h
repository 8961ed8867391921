#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// Where the progress window goes and what it is called: at the place the user left it, else
// centred over the main window.
namespace WindowPlacement {

QPoint progressWindowOrigin(const std::optional<QRect>& stored, const QRect& mainFrame,
                            const QSize& progressSize);
// The operation word is "Backup" or "Restore".
QString progressWindowTitle(bool brandA, const QString& operation);

} // namespace WindowPlacement
