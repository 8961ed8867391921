/*
 * Builds a row of switch, slider and figure in a preferences pane and puts a given state on it.
 * The pane is the Qt parent of the three widgets and deletes them, so a RateRow is a plain set of
 * pointers, valid only while the pane lives.
 */
#include "RateRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

RateRow RateRow::add(QWidget* pane, QVBoxLayout* layout, const QString& title, const QString& name) {
    RateRow row;
    row.box = new QCheckBox(title, pane);
    row.box->setObjectName(name);
    row.slider = new QSlider(Qt::Horizontal, pane);
    row.slider->setRange(1, 100);
    row.slider->setObjectName(name + QStringLiteral("Slider"));
    row.value = new QLabel(pane);
    row.value->setObjectName(name + QStringLiteral("Value"));
    layout->addWidget(row.box);
    auto* line = new QHBoxLayout;
    line->addWidget(row.slider);
    line->addWidget(row.value);
    layout->addLayout(line);
    return row;
}

void RateRow::show(bool on, bool sliderEnabled, int rate) const {
    // Without the blockers, setChecked and setValue would emit toggled and valueChanged as if the
    // user had moved the controls; signals come back when the function returns.
    const QSignalBlocker boxBlocker(box);
    const QSignalBlocker sliderBlocker(slider);
    box->setChecked(on);
    slider->setEnabled(sliderEnabled);
    slider->setValue(rate);
    // The silenced slider cannot update the figure, so it is written here. The slider clamps to
    // its range but the label does not, so rate should lie within 1 to 100.
    value->setText(QString::number(rate));
}
