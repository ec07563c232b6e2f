#pragma once

#include <QWidget>

class ColorMap;

// The color bar under the view: the current color map as bands, from the
// lowest value at the left to the highest at the right; black without a map.
class ColorMapWidget : public QWidget {
    Q_OBJECT

public:
    explicit ColorMapWidget(QWidget* pParent = nullptr);

    // Not owned; the view window sets it and repaints.
    const ColorMap* _pColorMap;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};
