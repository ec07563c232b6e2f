/*
 * Paints the string in nearly opaque black at five one-pixel offsets, then once in the wanted
 * color on top, where the pen stays afterwards.
 */
#include "vis/outlinedtext.h"

#include <QPainter>
#include <QPoint>
#include <QString>

void OutlinedText::draw(QPainter* pPainter, int x, int y, const QString& text,
                        const QColor& color) {
    pPainter->setPen(QColor(0, 0, 0, 220));
    for (const QPoint offset :
         {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1), QPoint(1, 1)}) {
        pPainter->drawText(x + offset.x(), y + offset.y(), text);
    }
    pPainter->setPen(color);
    pPainter->drawText(x, y, text);
}
