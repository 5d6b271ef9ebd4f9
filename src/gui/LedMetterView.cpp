/*
 * Renders a meter's paint description into a QImage and shows that image in a widget. Labels are
 * drawn first and segments after them, so segments cover any text they overlap. Apply runs
 * PaintMeter on the widget's own image, asks for a new layout only when the image size changed,
 * and then schedules a repaint. paintEvent copies the stored image over black, and a mouse press
 * only emits clicked().
 */
#include "gui/LedMetterView.h"

#include "gui/QtColor.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

void PaintMeter(QImage& image, const MeterPaint& paint) {
    // A paint without clear draws over what the image already holds. A clearing paint reallocates
    // only when the size or format differs, and it always blackens.
    if (paint.clear) {
        if (image.size() != QSize(paint.width, paint.height) ||
            image.format() != QImage::Format_RGB32)
            image =
                QImage(std::max(paint.width, 0), std::max(paint.height, 0), QImage::Format_RGB32);
        image.fill(Qt::black);
    }
    // Reached when a clearing paint gives a zero or negative size, which std::max turns into a
    // null image.
    if (image.isNull())
        return;
    QPainter painter(&image);
    painter.setBackgroundMode(Qt::TransparentMode);
    for (const MeterLabel& label : paint.labels) {
        painter.setPen(ToQColor(label.color));
        // Labels are placed by their top-left corner and may run past the image.
        painter.drawText(QRect(label.x, label.y, image.width() + 1000, image.height() + 1000),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, label.text);
    }
    for (const MeterRect& r : paint.segments) {
        // Narrow images give empty segments; QRect would turn them around.
        if (r.x2 < r.x1 || r.y2 < r.y1)
            continue;
        painter.fillRect(QRect(QPoint(r.x1, r.y1), QPoint(r.x2, r.y2)), ToQColor(r.color));
    }
}

LedMetterView::LedMetterView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LedMeter"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LedMetterView::Apply(const MeterPaint& paint) {
    const QSize before = image_.size();
    PaintMeter(image_, paint);
    // Only a size change alters sizeHint, so layouts are not re-run on every frame.
    if (image_.size() != before)
        updateGeometry();
    update();
}

QSize LedMetterView::sizeHint() const {
    return image_.isNull() ? QWidget::sizeHint() : image_.size();
}

void LedMetterView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, image_);
}

void LedMetterView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT clicked();
}
