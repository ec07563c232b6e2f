/*
 * Turns the model's present state into a picture with an optional caption. picture refills the
 * grids, lets the target call the composition's drawing code for one frame, and paints the caption
 * onto the finished image, outside OpenGL.
 */
#include "vis/offscreenview.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "params/modelconstants.h"
#include "vis/outlinedtext.h"

// The agent grid is declared first because the agents method and the composition both take its
// address.
OffscreenView::OffscreenView(int width, int height, const QString& borderDataset)
    : _agentGrid(ModelConstants::kGridRows),
      _agentsVisualization(ModelConstants::kGridRows, &_agentGrid),
      _interface(&_agentsVisualization, &_agentGrid),
      _target(width, height) {
    if (ScalarDataset* pDataset = ScalarDatasetCatalog::create(borderDataset)) {
        // The composition deletes whatever dataset this pointer holds at its end, so the old one
        // is freed here and the new one passes to it. When create returns null, the composition's
        // own dataset stays.
        delete _interface._pGranulomaDataset;
        _interface._pGranulomaDataset = pDataset;
    }
}

QImage OffscreenView::picture(const QString& caption) {
    _interface.updateGrids();
    QImage image = _target.renderFrame(_camera, [this] { _interface.visualize(); });
    // An invalid target yields a null image, which cannot be painted on; it is returned as it is.
    if (caption.isEmpty() || image.isNull()) {
        return image;
    }
    // A twentieth of the height: readable when the movie is shown on a wall.
    QPainter painter(&image);
    QFont font = painter.font();
    // A picture 1080 high gets a 54 pixel font; one 100 high would get 5 and is raised to 10.
    font.setPixelSize(std::max(10, image.height() / 20));
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int margin = font.pixelSize() / 2;
    // Subtracting the text's width makes the caption end one margin before the right edge, 27
    // pixels for a 54 pixel font.
    OutlinedText::draw(&painter, image.width() - margin - metrics.horizontalAdvance(caption),
                       margin + metrics.ascent(), caption);
    return image;
}
