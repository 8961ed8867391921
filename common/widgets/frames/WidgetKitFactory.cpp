/*
 * Each call creates two new bars; the scroll area takes ownership of them and deletes the bars it
 * had.
 */
#include "WidgetKitFactory.h"

#include "iTunesScroller.h"

#include <QAbstractScrollArea>

void WidgetKitFactory::installScrollers(QAbstractScrollArea* area) {
    area->setVerticalScrollBar(new iTunesScroller(Qt::Vertical));
    area->setHorizontalScrollBar(new iTunesScroller(Qt::Horizontal));
}
