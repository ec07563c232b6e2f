/*
 * Paints the color map as equal vertical bands by asking the map for one color per band, at the
 * full height of the widget.
 */
#include "gui/colormapwidget.h"

#include <QPainter>
#include <algorithm>
#include <limits>

#include "vis/colormap.h"

ColorMapWidget::ColorMapWidget(QWidget* pParent) : QWidget(pParent), _pColorMap(nullptr) {
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(false);
}

void ColorMapWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!_pColorMap) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const int n = _pColorMap->_nColors;
    if (n <= 0) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // One unit of x becomes one band: at a width of 300 with 10 colors the factor is 30, and band
    // 3 covers pixels 90 to 120.
    painter.scale(double(width()) / n, 1.0);
    for (int i = 0; i < n; i++) {
        // Just above the band's lower end, so that banding puts it in band i.
        const float value = float(i) / float(n) + std::numeric_limits<float>::epsilon();
        float r = 0.0f, g = 0.0f, b = 0.0f;
        _pColorMap->map(value, r, g, b);
        // Clamped because QColor::fromRgbF expects components from 0 to 1.
        painter.fillRect(QRectF(i, 0, 1, height()),
                         QColor::fromRgbF(std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f),
                                          std::clamp(b, 0.0f, 1.0f)));
    }
}
