#pragma once

#include <QDialog>

class QAbstractButton;
struct SheetRequest;

// A sheet whose text is a list too long for a message box (a delete of thousands of paths): the
// list scrolls in a read-only view, so that the buttons stay on the screen. AppWindows shows it in
// place of a message box; its default button ends it with 1, the other with 0, as a box does.
class ListSheet : public QDialog {
    Q_OBJECT
public:
    // Texts of more lines than this are shown in a list sheet.
    static constexpr int kMostBoxLines = 20;

    ListSheet(const SheetRequest& request, QWidget* parent);

signals:
    void ended(int code);
};
