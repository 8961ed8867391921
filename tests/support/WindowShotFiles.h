#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

// A test's hands and eyes on the built application's windows: xdotool for the pointer and the
// window list, and the text files of the shots the application saves under NORVANE_SHOT_FOLDER.

// xdotool's output for the arguments, trimmed; empty when it printed nothing.
QString xdotool(const QStringList& arguments);
// The first visible window with the title; empty while none is mapped.
QString visibleWindow(const QString& title);
// A click with the first button at the point of the window, after the window got the focus.
void clickAt(const QString& window, const QPoint& point);

// The lines of a shot's text file; none while it is missing.
QStringList shotLines(const QString& path);
// The centre of the named place (a button, a row of a named list) as a window's shot lists it.
std::optional<QPoint> shotPlace(const QString& listing, const QString& name);
