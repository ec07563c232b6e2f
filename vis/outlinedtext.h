#pragma once

#include <QColor>

class QPainter;
class QString;

// Text over the tissue as the view writes it: a color with a dark outline,
// readable over the light meninges and over smoke of its own color. The view
// window's overlay and the captions of the runner's movie frames.
class OutlinedText {
public:
    // (x, y): the left end of the text's base line, in the painter's pixels.
    static void draw(QPainter* pPainter, int x, int y, const QString& text,
                     const QColor& color = Qt::red);
};
