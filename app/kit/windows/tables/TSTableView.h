#pragma once

#include <QImage>
#include <QTableView>

// The application's table: an optional background image under the rows, the select-all key,
// the delete keys asking for the backup set's deletion, and a right click that keeps a
// selection holding the clicked row (so that the context menu acts on all of it) and otherwise
// selects that row alone.
class TSTableView : public QTableView {
    Q_OBJECT
public:
    explicit TSTableView(QWidget* parent = nullptr);

    // The image fills the visible part, the size of the whole view, under the rows.
    void setBackgroundImage(const QImage& image);
    void clearBackgroundImage();
    const QImage& backgroundImage() const { return mBackgroundImage; }

signals:
    // Backspace or Delete, once the table has handled the key as any table does.
    void deleteBackupSet();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage mBackgroundImage;
};
