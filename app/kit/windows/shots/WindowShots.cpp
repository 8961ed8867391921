#include "WindowShots.h"

#include "AtomicFile.h"
#include "ShotOnResize.h"
#include "ShotQueue.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace {

// The nesting of layouts a change crosses: a control, its rows, the ground, its scroller.
constexpr int kLayoutHops = 4;

// The PNG quality that the image writer turns into zlib's quickest compression level: the default
// level took as long as drawing the window, on the window thread.
constexpr int kQuickestPngQuality = 80;

QByteArray placeLine(const QString& name, const QPoint& centre) {
    return QString("%1\t%2\t%3\n").arg(name).arg(centre.x()).arg(centre.y()).toUtf8();
}

// The first text of each top-level row, placed where that text is drawn.
QByteArray rowPlaces(const QAbstractItemView& view, const QWidget* window) {
    QByteArray lines;
    const QAbstractItemModel* model = view.model();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QString text = index.data().toString();
            if (text.isEmpty())
                continue;
            const QRect place = view.visualRect(index);
            if (place.isValid() && view.viewport()->rect().contains(place.center()))
                lines +=
                    placeLine(view.objectName() + '/' + text, view.viewport()->mapTo(window, place.center()));
            break;
        }
    }
    return lines;
}

// The titles of a window's menu bar, and the named commands of a menu shown as a window of its own.
QByteArray menuPlaces(const QWidget* window) {
    QByteArray lines;
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        if (bar->isVisible())
            for (QAction* action : bar->actions())
                lines += placeLine("menu:" + action->text(),
                                   bar->mapTo(window, bar->actionGeometry(action).center()));
    if (const auto* menu = qobject_cast<const QMenu*>(window))
        for (QAction* action : menu->actions())
            if (!action->objectName().isEmpty() && action->isVisible())
                lines += placeLine(action->objectName(), menu->actionGeometry(action).center());
    return lines;
}

// Where a click presses the button: a check box stretched across its pane takes clicks on its
// box and its text only, so its place is its box.
QPoint buttonPlace(const QAbstractButton* button) {
    const auto* box = qobject_cast<const QCheckBox*>(button);
    if (!box)
        return button->rect().center();
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
}

QByteArray placesOf(const QWidget* window) {
    QByteArray lines = menuPlaces(window);
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (!button->objectName().isEmpty() && button->isVisible())
            lines += placeLine(button->objectName(), button->mapTo(window, buttonPlace(button)));
    for (const QAbstractItemView* view : window->findChildren<QAbstractItemView*>())
        if (!view->objectName().isEmpty() && view->isVisible())
            lines += rowPlaces(*view, window);
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        if (!label->text().isEmpty())
            lines +=
                placeLine("text:" + label->text().simplified(), label->mapTo(window, label->rect().center()));
        // A picture the user clicks, as the schedule strip, goes by its name.
        else if (!label->objectName().isEmpty() && label->cursor().shape() == Qt::PointingHandCursor)
            lines += placeLine(label->objectName(), label->mapTo(window, label->rect().center()));
    }
    for (const QLineEdit* field : window->findChildren<QLineEdit*>())
        if (field->isVisible())
            lines += placeLine("field:" + field->text().simplified(),
                               field->mapTo(window, field->rect().center()));
    return lines;
}

// The part of the widget its window shows: what its parents' rectangles, a scroll area's view among
// them, leave of it.
QRect shownPart(const QWidget* widget, const QWidget* window) {
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent && parent != window;
         parent = parent->parentWidget())
        shown &= QRect(parent->mapTo(window, QPoint(0, 0)), parent->size());
    return shown & window->rect();
}

// The room a text needs in the label: its advance on one line, or the height it takes wrapped
// at the label's width.
QSize textRoom(const QLabel& label) {
    const QFontMetrics metrics = label.fontMetrics();
    const QString text = label.text();
    if (!label.wordWrap())
        return {metrics.horizontalAdvance(text), metrics.height() * int(text.count('\n') + 1)};
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, label.contentsRect().width(), 1 << 20),
                                               label.alignment().toInt() | Qt::TextWordWrap, text);
    return wrapped.size();
}

QByteArray frameLine(const QString& name, const QWidget* widget, const QWidget* window, const QRect& room,
                     const QSize& needed) {
    const QRect frame(widget->mapTo(window, room.topLeft()), room.size());
    const bool whole =
        shownPart(widget, window).contains(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
    return QString("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
        .arg(name)
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(needed.width())
        .arg(needed.height())
        .arg(whole ? 1 : 0)
        .toUtf8();
}

QByteArray framesOf(const QWidget* window) {
    QByteArray lines;
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (!button->objectName().isEmpty() && button->isVisible())
            lines += frameLine(button->objectName(), button, window, button->rect(),
                               button->text().isEmpty() ? QSize() : button->sizeHint());
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty() && label->textFormat() != Qt::RichText)
            lines += frameLine("text:" + label->text().simplified(), label, window, label->contentsRect(),
                               textRoom(*label));
    for (const QWidget* control : window->findChildren<QWidget*>())
        if (control->isVisible() &&
            (qobject_cast<const QAbstractSpinBox*>(control) || qobject_cast<const QAbstractSlider*>(control)))
            lines += frameLine(control->objectName(), control, window, control->rect(), QSize());
    return lines;
}

} // namespace

void WindowShots::saveAtFirstShow(QWidget* window, const QString& name) {
    const char* const savedKey = "norvaneShotSaved";
    if (window->property(savedKey).toBool())
        return;
    window->setProperty(savedKey, true);
    saveShowing(window, name);
}

void WindowShots::saveShowing(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("NORVANE_SHOT_FOLDER");
    if (folder.isEmpty())
        return;
    // After the showing has been laid out and painted.
    ShotQueue::instance().add(window, folder, name, ShotQueue::When::Always);
    ShotOnResize::follow(window, folder, name);
}

void WindowShots::noteRendering(const QString& name) {
    const QString folder = qEnvironmentVariable("NORVANE_SHOT_FOLDER");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    QFile renderings(QDir(folder).filePath(name + ".renderings"));
    if (renderings.open(QIODevice::Append))
        renderings.write("rendered\n");
}

bool WindowShots::savePicture(QWidget* window, const QString& path) {
    QByteArray picture;
    QBuffer buffer(&picture);
    return buffer.open(QIODevice::WriteOnly) && window->grab().save(&buffer, "PNG", kQuickestPngQuality) &&
           AtomicFile::write(path, picture, nullptr, AtomicFile::Sync::Not);
}

// Each file whole or not at all, since a test may read it the moment it appears; the picture
// first, so that a test that finds a place finds it drawn.
void WindowShots::saveNow(QWidget* window, const QString& folder, const QString& name) {
    if (!QDir().mkpath(folder))
        return;
    // A change of a row's height travels up through the scroll areas one posted request at a time;
    // the shot shows the window once they have all arrived, as the screen does.
    for (int hop = 0; hop < kLayoutHops; ++hop)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!savePicture(window, QDir(folder).filePath(name + ".png")))
        return;
    AtomicFile::write(QDir(folder).filePath(name + ".frames"), framesOf(window), nullptr,
                      AtomicFile::Sync::Not);
    AtomicFile::write(QDir(folder).filePath(name + ".txt"), placesOf(window), nullptr, AtomicFile::Sync::Not);
}
