#pragma once

#include <QString>

class QWidget;

// With NORVANE_SHOT_FOLDER set, each window of the application saves what it shows at its first
// showing as "<folder>/<name>.png", and where a user would click as "<folder>/<name>.txt", so
// that a test of the whole program can look at its windows and use them as a user does. A line
// of the text names a visible named button ("<object name>") or a row of a visible named list
// ("<list's object name>/<row's text>"), a visible label's text ("text:<text>"), a visible named
// picture the user clicks ("<object name>"), a visible text field's text ("field:<text>", line
// breaks as blanks), a title of the menu bar ("menu:<title>") or a named command of a menu that is
// open ("<object name>"), tab-separated from where a click takes it in the window's coordinates:
// its centre, or a check box's box. Beside it "<folder>/<name>.frames" gives, for each visible
// named button, visible text and slider or number field, its rectangle in the window's
// coordinates, the room its text needs (a button's size hint; nothing for no text) and whether the
// window shows it whole: "<name>\t<x>\t<y>\t<width>\t<height>\t<needed width>\t<needed
// height>\t<1 or 0>", so that a test can find a control off the window or a text that is cut.
class WindowShots {
public:
    static void saveAtFirstShow(QWidget* window, const QString& name);
    // For a window shown again with other texts: saves this showing too, over the last one.
    static void saveShowing(QWidget* window, const QString& name);
    // For a window rendered again while it shows: one line more in "<folder>/<name>.renderings",
    // so that a test can see the renderings of an idle window happen without a picture of each.
    static void noteRendering(const QString& name);
    // What the window shows, written whole as a PNG file or not at all; false when it was not.
    // Drawn and encoded on the window thread, so that it is written before the texts that follow
    // it: the encoding is the quickest, since the pictures are only looked at.
    static bool savePicture(QWidget* window, const QString& path);

    // Saves what the window shows now, in the folder given.
    static void saveNow(QWidget* window, const QString& folder, const QString& name);
};
