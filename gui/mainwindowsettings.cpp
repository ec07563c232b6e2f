// The visualization pages of the main window: which drawing methods are on,
// the granuloma border, smoke and isolines, glyphs, the height plot and the
// color mapping. Every control writes straight into the composition.

#include <QFileDialog>
#include <QOpenGLWidget>
#include <iostream>

#include "gui/glwindow.h"
#include "gui/mainwindow.h"
#include "run/simulation.h"
#include "vis/blackwhite.h"
#include "vis/coolwarm.h"
#include "vis/fire.h"
#include "vis/glyph.h"
#include "vis/greenred.h"
#include "vis/maininterface.h"
#include "vis/rainbow.h"
#include "vis/scalardatasetcatalog.h"
#include "vis/vectorgradientdataset.h"

namespace {

// Sliders hold twentieths of the normalized range, the color shifts tenths.
float twentieths(int value) {
    // The division is done in float, so a slider at 13 gives 0.65 and one at 20 gives 1. An
    // integer division would drop the fraction.
    return float(value) / 20.0f;
}

// A slider at 3 gives 0.3. setColorMapSource multiplies by 10 to turn a stored shift back into a
// slider position, so the two factors must change together.
float tenths(int value) {
    return float(value) / 10.0f;
}

}  // namespace

// The setters below test the result before they delete the data set in use, so a name without a
// data set leaves the drawing as it was.
ScalarDataset* MainWindow::getNewScalarDataset(const QString& name) {
    return ScalarDatasetCatalog::create(name);
}

// Translates a gradient's name into the name of the scalar field it is derived from, then wraps a
// new data set of that field. A new gradient needs a branch here as well as an entry in the glyph
// page's box; without the branch setGlyphVectorDataset ignores the choice.
VectorDataset* MainWindow::getNewVectorDataset(const QString& name) {
    QString field;
    if (name == _DATASET_TNF_GRADIENT) {
        field = _DATASET_TNF;
    } else if (name == _DATASET_CCL2_GRADIENT) {
        field = _DATASET_CCL2;
    } else if (name == _DATASET_CCL5_GRADIENT) {
        field = _DATASET_CCL5;
    } else if (name == _DATASET_CXCL9_GRADIENT) {
        field = _DATASET_CXCL9;
    } else {
        return nullptr;
    }
    // The scalar data set is created for this gradient alone: no pointer to it is kept here, and
    // it is not the object that the smoke or glyph colours read.
    return new VectorGradientDataset(getNewScalarDataset(field), false);
}

// ---- Page "Visualization" ----------------------------------------------------

void MainWindow::initVisualizationPage() {
    // The boxes take the composition's flags before the connections below exist. In the other
    // order, each box that changes would run its slot, which refreshes grids and moves the colour
    // bar while the window is still being built.
    MainInterface& mi = *_pMainInterface;
    _ui.checkBoxDrawAgents->setChecked(mi._drawAgents);
    _ui.checkBoxDrawSmoke->setChecked(mi._drawSmoke);
    _ui.checkBoxDrawGlyphs->setChecked(mi._drawGlyphs);
    _ui.checkBoxDrawIsolines->setChecked(mi._drawIsolines);
    _ui.checkBoxDrawHeightPlot->setChecked(mi._drawHeightPlot);
    _ui.checkBoxBlend->setChecked(mi._blend);
    _ui.checkBoxDrawGranulomaBorder->setChecked(mi._drawGranulomaBorder);
    _ui.checkBoxDrawOutcomes->setChecked(_pGLWindow->_printOutcome);
    _ui.checkBoxDrawTime->setChecked(_pGLWindow->_printTime);

    initComboAllScalars(_ui.comboBoxGranulomaDataset);
    // findText gives -1 when the default border data set is not among the box's entries. The
    // program then ends, since the box and the composition have to start with the same data set.
    const int index = _ui.comboBoxGranulomaDataset->findText(ScalarDatasetCatalog::kDefaultBorder,
                                                             Qt::MatchExactly);
    if (index < 0) {
        std::cerr << "Invalid granuloma dataset combo box index encountered." << std::endl;
        std::exit(1);
    }
    // No slot is connected to the box yet, so choosing the entry does not create the data set. The
    // lines below do that by hand and free the previous one first.
    _ui.comboBoxGranulomaDataset->setCurrentIndex(index);
    delete mi._pGranulomaDataset;
    mi._pGranulomaDataset = getNewScalarDataset(ScalarDatasetCatalog::kDefaultBorder);

    connect(_ui.checkBoxDrawAgents, &QCheckBox::toggled, this, &MainWindow::setDrawAgents);
    connect(_ui.checkBoxDrawSmoke, &QCheckBox::toggled, this, &MainWindow::setDrawSmoke);
    connect(_ui.checkBoxDrawGlyphs, &QCheckBox::toggled, this, &MainWindow::setDrawGlyphs);
    connect(_ui.checkBoxDrawIsolines, &QCheckBox::toggled, this, &MainWindow::setDrawIsolines);
    connect(_ui.checkBoxDrawHeightPlot, &QCheckBox::toggled, this, &MainWindow::setDrawHeightPlot);
    connect(_ui.checkBoxBlend, &QCheckBox::toggled, this, &MainWindow::setBlend);
    connect(_ui.checkBoxDrawGranulomaBorder, &QCheckBox::toggled, this,
            &MainWindow::updateGranulomaSettings);
    connect(_ui.comboBoxGranulomaDataset, &QComboBox::currentTextChanged, this,
            &MainWindow::updateGranulomaSettings);
    connect(_ui.horizontalSliderGranulomaBorderThreshold, &QSlider::valueChanged, this,
            &MainWindow::updateGranulomaSettings);
    // Time and outcome are texts of the view window, so these two boxes go straight to it and
    // leave the composition alone.
    connect(_ui.checkBoxDrawTime, &QCheckBox::toggled, _pGLWindow, &GLWindow::setPrintTime);
    connect(_ui.checkBoxDrawOutcomes, &QCheckBox::toggled, _pGLWindow, &GLWindow::setPrintOutcome);
}

// A refresh of the derived grids reads the visible copy, which the thread
// writes under Simulation::lock.
void MainWindow::refreshGrids() {
    // The lock covers just the update. Callers put a new data set into the composition first and
    // read a grid's _min and _max afterwards, because the grids describe the old data until this
    // has run.
    _pMainInterface->_pSimulation->lock();
    _pMainInterface->updateGrids();
    _pMainInterface->_pSimulation->unlock();
}

// Agents are not among the colour bar's sources, so this switch, unlike the ones for smoke,
// glyphs, isolines and height plot, neither refreshes grids nor calls followDrawing.
void MainWindow::setDrawAgents(bool on) {
    _pMainInterface->_drawAgents = on;
    _ui.tabAgents->setEnabled(on);
    emit updateGL();
}

void MainWindow::setDrawSmoke(bool on) {
    _pMainInterface->_drawSmoke = on;
    // Smoke and isolines share this page, so it stays enabled while either is drawn: switching
    // smoke off with the isolines still on leaves it usable. setDrawIsolines applies the same rule
    // from its side.
    _ui.tabSmoke->setEnabled(on || _pMainInterface->_drawIsolines);
    refreshGrids();
    // The flag in the composition must be set by now: followDrawing looks there for a drawing
    // still on, and the caption takes its ", not drawn" from it.
    followDrawing(_COLORMAP_SOURCE_SMOKE, on);
    emit updateGL();
}

void MainWindow::setDrawGlyphs(bool on) {
    _pMainInterface->_drawGlyphs = on;
    _ui.tabGlyphs->setEnabled(on);
    refreshGrids();
    followDrawing(_COLORMAP_SOURCE_GLYPHS, on);
    emit updateGL();
}

void MainWindow::setDrawIsolines(bool on) {
    _pMainInterface->_drawIsolines = on;
    // The isoline controls follow their own switch, while the page around them also depends on the
    // smoke.
    _ui.groupBoxIsoline->setEnabled(on);
    _ui.tabSmoke->setEnabled(on || _pMainInterface->_drawSmoke);
    refreshGrids();
    followDrawing(_COLORMAP_SOURCE_ISOLINES, on);
    emit updateGL();
}

// The height plot is drawn alone with the agents and the border.
void MainWindow::setDrawHeightPlot(bool on) {
    if (on) {
        // Clearing a ticked box runs its slot at once, which clears the flag in the composition
        // and passes the colour bar on. With all three on and the bar at the glyphs, it moves to
        // the smoke, then to the isolines, and stays there until followDrawing below gives it to
        // the height plot.
        _ui.checkBoxDrawGlyphs->setChecked(false);
        _ui.checkBoxDrawSmoke->setChecked(false);
        _ui.checkBoxDrawIsolines->setChecked(false);
    }
    // Switching the height plot off makes the three boxes usable again but does not tick them;
    // what was drawn before has to be chosen anew.
    _ui.checkBoxDrawGlyphs->setEnabled(!on);
    _ui.checkBoxDrawSmoke->setEnabled(!on);
    _ui.checkBoxDrawIsolines->setEnabled(!on);
    _pMainInterface->_drawHeightPlot = on;
    _ui.tabHeightPlot->setEnabled(on);
    refreshGrids();
    followDrawing(_COLORMAP_SOURCE_HEIGHTPLOT, on);
    emit updateGL();
}

// Called by the drawing switches after they have changed their flag. Changing the source box runs
// setColorMapSource, which moves the normalizer, grid and map pointers to the new source and fills
// the page's controls.
void MainWindow::followDrawing(const QString& source, bool on) {
    const QString current = _ui.comboBoxColorMapSource->currentText();
    if (on) {
        if (current != source) {
            _ui.comboBoxColorMapSource->setCurrentText(source);
        }
        // Needed even when the source was already chosen: the box then sends no signal, yet the
        // caption has to lose its ", not drawn".
        showColorMapSource();
        return;
    }
    // A drawing that does not own the colour bar can go off without moving it. If the owner goes
    // off, the first one still on in the order below takes over: with glyphs and isolines left,
    // the glyphs. With none left the source stays, and its caption says that it is not drawn.
    if (current == source) {
        const MainInterface& mi = *_pMainInterface;
        const std::pair<bool, QString> drawings[] = {
            {mi._drawSmoke, _COLORMAP_SOURCE_SMOKE},
            {mi._drawGlyphs, _COLORMAP_SOURCE_GLYPHS},
            {mi._drawIsolines, _COLORMAP_SOURCE_ISOLINES},
            {mi._drawHeightPlot, _COLORMAP_SOURCE_HEIGHTPLOT}};
        for (const auto& [drawn, name] : drawings) {
            if (drawn) {
                _ui.comboBoxColorMapSource->setCurrentText(name);
                break;
            }
        }
    }
    showColorMapSource();
}

// Blending off disables the transparency sliders but keeps their positions, so switching it on
// again brings back the same values.
void MainWindow::setBlend() {
    const bool on = _ui.checkBoxBlend->isChecked();
    _pMainInterface->_blend = on;
    _ui.labelTransparency->setEnabled(on);
    _ui.horizontalSliderAlpha->setEnabled(on);
    _ui.labelHeightGridTransparency->setEnabled(on);
    _ui.horizontalSliderHeightAlpha->setEnabled(on);
    emit updateGL();
}

// The border lies where the normalized border dataset crosses the level from
// which the model counts a compartment towards the granuloma area.
void MainWindow::updateGranulomaSettings() {
    // The border's check box, data set box and threshold slider share this slot, so it reads all
    // three and makes the data set anew even when just the threshold moved.
    MainInterface& mi = *_pMainInterface;
    mi._drawGranulomaBorder = _ui.checkBoxDrawGranulomaBorder->isChecked();
    ScalarDataset* pDataset = getNewScalarDataset(_ui.comboBoxGranulomaDataset->currentText());
    // A null result keeps the old data set, so the composition is not left with a deleted one.
    if (pDataset) {
        delete mi._pGranulomaDataset;
        mi._pGranulomaDataset = pDataset;
    }
    const float threshold = twentieths(_ui.horizontalSliderGranulomaBorderThreshold->value());
    // The model and the drawn line get the same number, a slider at 10 giving 0.5 to both;
    // otherwise the border on screen would not match the area the model counts. changeModel takes
    // Simulation::lock itself and has given it back before refreshGrids asks for it.
    changeModel([threshold](GrSimulation& sim) { sim.setAreaThreshold(threshold); });
    mi._granulomaVisualization._isovalues.assign(1, threshold);
    // The border's grid is derived from the visible copy: drawn again at
    // once, running or not.
    refreshGrids();
    emit updateGL();
}

// ---- Page "Scalars / Isolines" -----------------------------------------------

void MainWindow::initSmokePage() {
    // Filled before the connection is made: the first entry added to an empty box becomes its
    // current one and would send the signal, replacing the data set during the start.
    _ui.comboBoxSmokeDataset->addItems({_DATASET_TNF, _DATASET_CCL2, _DATASET_CCL5, _DATASET_CXCL9,
                                        _DATASET_EXTMTB, _DATASET_INTMTB,
                                        _DATASET_TNF_ATTR_EXTMTB});
    connect(_ui.comboBoxSmokeDataset, &QComboBox::currentTextChanged, this,
            &MainWindow::setSmokeDataset);
}

// The order of the steps matters: new data set, refreshed grids, ranges from those grids, then the
// isoline labels and the colour bar, which both show the ranges.
void MainWindow::setSmokeDataset(const QString& name) {
    ScalarDataset* pDataset = getNewScalarDataset(name);
    if (!pDataset) {
        return;
    }
    MainInterface& mi = *_pMainInterface;
    delete mi._pSmokeDataset;
    mi._pSmokeDataset = pDataset;
    refreshGrids();
    // The smoke and the isolines draw the new data set over its own range.
    fitRange(mi._smokeNormalizer, mi._smokeGrid);
    // The isolines are drawn from the smoke's grid but keep their own normalizer. One choice of
    // data set therefore sets two ranges from one grid.
    fitRange(mi._isolinesNormalizer, mi._smokeGrid);
    // The level labels are converted with the isolines' normalizer, so they must be written again
    // once its range has changed, though no slider moved.
    updateIsolinesSettings();
    showColorMapSource();
    emit updateGL();
}

void MainWindow::initIsolinesPage() {
    connect(_ui.horizontalSliderIsolinesMin, &QSlider::valueChanged, this,
            &MainWindow::updateIsolinesSettings);
    connect(_ui.horizontalSliderIsolinesMax, &QSlider::valueChanged, this,
            &MainWindow::updateIsolinesSettings);
    connect(_ui.spinBoxNumberOfIsolines, &QSpinBox::valueChanged, this,
            &MainWindow::updateIsolinesSettings);
    connect(_ui.doubleSpinBoxIsolinesLineWidth, &QDoubleSpinBox::valueChanged, this,
            &MainWindow::updateIsolinesSettings);
    connect(_ui.doubleSpinBoxMin, &QDoubleSpinBox::valueChanged, this,
            &MainWindow::updateIsolinesSettings);
    // The lines the page shows from the start, apart.
    updateIsolinesSettings();
}

// The levels handed to the drawing stay normalized; the normalizer is used just to show them in
// the data's own units on the labels. A new range thus changes the labels while the sliders and
// the levels keep their places.
void MainWindow::updateIsolinesSettings() {
    IsolinesVisualization& isolines = _pMainInterface->_isolinesVisualization;
    const ScalarNormalizer& normalizer = _pMainInterface->_isolinesNormalizer;
    const int count = _ui.spinBoxNumberOfIsolines->value();
    const int a = _ui.horizontalSliderIsolinesMin->value();
    const int b = _ui.horizontalSliderIsolinesMax->value();
    const float lo = twentieths(a);
    const float hi = twentieths(b);
    _ui.labelIsolinesMin->setText(QString::number(normalizer.denormalize(lo), 'f', 4));
    _ui.labelIsolinesMax->setText(QString::number(normalizer.denormalize(hi), 'f', 4));
    isolines._lineWidth = float(_ui.doubleSpinBoxIsolinesLineWidth->value());
    // A single line lies at the lower slider. It needs its own case because the spacing below
    // divides by the count less one, which would be zero.
    if (count == 1) {
        _ui.horizontalSliderIsolinesMax->setEnabled(false);
        // Moving the upper slider runs this method again from inside itself. The inner call finds
        // both sliders equal, so its own setValue changes nothing and sends no signal, which ends
        // the recursion; it has also set the upper label to the lower level.
        _ui.horizontalSliderIsolinesMax->setValue(a);
        isolines._isovalues.assign(1, lo);
    } else {
        _ui.horizontalSliderIsolinesMax->setEnabled(true);
        // The lines include both ends: sliders at 4 and 16 with four lines give levels 0.2, 0.4,
        // 0.6 and 0.8. If the lower slider stands above the upper one, the step is negative and
        // the levels run downwards.
        const float step = (hi - lo) / float(count - 1);
        isolines._isovalues.clear();
        for (int i = 0; i < count; i++) {
            isolines._isovalues.push_back(lo + float(i) * step);
        }
    }
    emit updateGL();
}

// ---- Page "Glyphs" -----------------------------------------------------------

void MainWindow::initGlyphsPage() {
    // The boxes are filled before they are connected, so their first entries do not replace data
    // sets or the glyph. The hedgehog must stay first among the types: setGlyph goes back to index
    // 0 when no texture is chosen.
    _ui.comboBoxGlyphScalarDataset->addItems({_DATASET_TNF, _DATASET_CCL2, _DATASET_CCL5,
                                              _DATASET_CXCL9, _DATASET_EXTMTB, _DATASET_INTMTB});
    _ui.comboBoxGlyphVectorDataset->addItems({_DATASET_TNF_GRADIENT, _DATASET_CCL2_GRADIENT,
                                              _DATASET_CCL5_GRADIENT, _DATASET_CXCL9_GRADIENT});
    _ui.comboBoxGlyphType->addItems({_GLYPH_HEDGEHOG, _GLYPH_CONE, _GLYPH_ARROW, _GLYPH_TEXTURE});
    // The drawing starts at its own scaling of 1, at which the gradients of a
    // growing lesion (a tenth of a compartment on average) draw as dots: the
    // box's default makes the mean glyph about a compartment long.
    _pMainInterface->_glyphVisualization._scaling = _ui.spinBoxGlyphScaling->value();
    connect(_ui.spinBoxGlyphScaling, &QSpinBox::valueChanged, this, &MainWindow::setGlyphScaling);
    connect(_ui.comboBoxGlyphVectorDataset, &QComboBox::currentTextChanged, this,
            &MainWindow::setGlyphVectorDataset);
    connect(_ui.comboBoxGlyphScalarDataset, &QComboBox::currentTextChanged, this,
            &MainWindow::setGlyphScalarDataset);
    connect(_ui.comboBoxGlyphType, &QComboBox::currentTextChanged, this, &MainWindow::setGlyph);
    connect(_ui.checkBoxGlyphClamping, &QCheckBox::toggled, this, &MainWindow::setGlyphClamping);
}

// This data set colours the glyphs, so a change needs a new colour range and caption. The vector
// data set has a setter of its own that touches neither.
void MainWindow::setGlyphScalarDataset(const QString& name) {
    ScalarDataset* pDataset = getNewScalarDataset(name);
    if (!pDataset) {
        return;
    }
    MainInterface& mi = *_pMainInterface;
    delete mi._pGlyphScalarDataset;
    mi._pGlyphScalarDataset = pDataset;
    refreshGrids();
    fitRange(mi._glyphNormalizer, mi._glyphScalarGrid);
    showColorMapSource();
    emit updateGL();
}

// The colour bar describes the scalar data set, so a new vector field needs refreshed grids and a
// new frame but no new range or caption.
void MainWindow::setGlyphVectorDataset(const QString& name) {
    VectorDataset* pDataset = getNewVectorDataset(name);
    if (!pDataset) {
        return;
    }
    delete _pMainInterface->_pGlyphVectorDataset;
    _pMainInterface->_pGlyphVectorDataset = pDataset;
    refreshGrids();
    emit updateGL();
}

void MainWindow::setGlyph(const QString& name) {
    QString textureFile;
    if (name == _GLYPH_TEXTURE) {
        // The dialog runs its own event loop, in which the view may repaint, so the file is chosen
        // before the view's context is made current.
        textureFile = QFileDialog::getOpenFileName(this, "Open Texture File", QString(), QString());
        if (textureFile.isEmpty()) {
            // Going back to the first entry sends the box's signal, and that nested call installs
            // the hedgehog. This call then has nothing left to do.
            _ui.comboBoxGlyphType->setCurrentIndex(0);
            return;
        }
    }
    // A texture lives in the view's context: it is made and freed there.
    auto* pView = _pGLWindow->findChild<QOpenGLWidget*>();
    if (pView) {
        pView->makeCurrent();
    }
    Glyph* pGlyph = nullptr;
    if (name == _GLYPH_HEDGEHOG) {
        pGlyph = new GlyphHedgehog();
    } else if (name == _GLYPH_CONE) {
        pGlyph = new GlyphCone();
    } else if (name == _GLYPH_ARROW) {
        pGlyph = new GlyphArrow();
    } else if (name == _GLYPH_TEXTURE) {
        pGlyph = new GlyphTexture(textureFile);
    }
    GlyphVisualization& glyphs = _pMainInterface->_glyphVisualization;
    delete glyphs._pGlyph;
    glyphs._pGlyph = pGlyph;
    // The context is given back after both the old glyph's deletion and the new one's creation, as
    // either may involve a texture.
    if (pView) {
        pView->doneCurrent();
    }
    emit updateGL();
}

void MainWindow::setGlyphScaling(int scaling) {
    _pMainInterface->_glyphVisualization._scaling = scaling;
    emit updateGL();
}

void MainWindow::setGlyphClamping(bool on) {
    _pMainInterface->_glyphVisualization._clamp = on;
    emit updateGL();
}

// ---- Page "Height plot" ------------------------------------------------------

void MainWindow::initHeightPlotPage() {
    // The height and its colour are chosen separately from the same list, so the surface can show
    // one field and be coloured by another.
    const QStringList names = {_DATASET_TNF,   _DATASET_CCL2,   _DATASET_CCL5,
                               _DATASET_CXCL9, _DATASET_EXTMTB, _DATASET_INTMTB};
    _ui.comboBoxHeightDataset->addItems(names);
    _ui.comboBoxHeightColorDataset->addItems(names);
    _ui.comboBoxHeightMappingMethod->addItems({_MAP_METHOD_CLAMP, _MAP_METHOD_SCALE});
    for (QComboBox* combo : {_ui.comboBoxHeightDataset, _ui.comboBoxHeightColorDataset,
                             _ui.comboBoxHeightMappingMethod}) {
        connect(combo, &QComboBox::currentTextChanged, this, &MainWindow::updateHeightPlotSettings);
    }
    connect(_ui.doubleSpinBoxHeightMaxHeight, &QDoubleSpinBox::valueChanged, this,
            &MainWindow::updateHeightPlotSettings);
    // In spite of the similar names, this box sets the height of the drawn grid, while
    // doubleSpinBoxHeightMin and doubleSpinBoxHeightMax hold the range of the height normalizer.
    connect(_ui.doubleSpinBoxHeightMax_2, &QDoubleSpinBox::valueChanged, this,
            &MainWindow::updateHeightPlotSettings);
    connect(_ui.checkBoxHeightDrawGrid, &QCheckBox::toggled, this,
            &MainWindow::updateHeightPlotSettings);
    connect(_ui.horizontalSliderHeightAlpha, &QSlider::valueChanged, this,
            &MainWindow::updateHeightPlotSettings);
    connect(_ui.pushButtonHeightRescale, &QPushButton::clicked, this,
            &MainWindow::rescaleHeightRequest);
    // After the settings took the new colour data set: its own range.
    connect(_ui.comboBoxHeightColorDataset, &QComboBox::currentTextChanged, this, [this] {
        MainInterface& mi = *_pMainInterface;
        fitRange(mi._heightColorNormalizer, mi._heightColorGrid);
        showColorMapSource();
        emit updateGL();
    });
    connect(_ui.doubleSpinBoxHeightMin, &QDoubleSpinBox::valueChanged, this,
            &MainWindow::updateHeightMinMax);
    connect(_ui.doubleSpinBoxHeightMax, &QDoubleSpinBox::valueChanged, this,
            &MainWindow::updateHeightMinMax);
}

// One slot for most of the page's controls: it reads them together and makes both data sets anew,
// even if just a number changed.
void MainWindow::updateHeightPlotSettings() {
    MainInterface& mi = *_pMainInterface;
    HeightPlotVisualization& height = mi._heightPlotVisualization;
    ScalarDataset* pHeight = getNewScalarDataset(_ui.comboBoxHeightDataset->currentText());
    ScalarDataset* pColor = getNewScalarDataset(_ui.comboBoxHeightColorDataset->currentText());
    if (pHeight) {
        // The gradient reads the height dataset: it goes first.
        delete height._pGradient;
        height._pGradient = nullptr;
        delete mi._pHeightDataset;
        mi._pHeightDataset = pHeight;
        // The gradient reads the very object that _pHeightDataset points to, so the two have to be
        // replaced together. That differs from the glyph gradients, which get a scalar data set
        // made for them.
        height._pGradient = new VectorGradientDataset(pHeight, true);
    }
    if (pColor) {
        delete mi._pHeightColorDataset;
        mi._pHeightColorDataset = pColor;
    }
    // With clamping the user's boxes set the range; with scaling they are locked and show the
    // range taken from the grid, with more decimals. Going back to 3 decimals rounds the value
    // shown: 0.0123456 becomes 0.012.
    const bool clamping = _ui.comboBoxHeightMappingMethod->currentText() == _MAP_METHOD_CLAMP;
    _ui.doubleSpinBoxHeightMin->setEnabled(clamping);
    _ui.doubleSpinBoxHeightMax->setEnabled(clamping);
    _ui.doubleSpinBoxHeightMin->setDecimals(clamping ? 3 : 7);
    _ui.doubleSpinBoxHeightMax->setDecimals(clamping ? 3 : 7);
    _ui.pushButtonHeightRescale->setEnabled(clamping);
    mi._heightNormalizer._clamp = clamping;
    if (clamping) {
        mi._heightNormalizer._min = float(_ui.doubleSpinBoxHeightMin->value());
        mi._heightNormalizer._max = float(_ui.doubleSpinBoxHeightMax->value());
    } else {
        rescaleHeightRequest();
    }
    height._maxHeight = float(_ui.doubleSpinBoxHeightMaxHeight->value());
    height._drawGrid = _ui.checkBoxHeightDrawGrid->isChecked();
    height._gridHeight = float(_ui.doubleSpinBoxHeightMax_2->value());
    height._gridAlpha = twentieths(_ui.horizontalSliderHeightAlpha->value());
    refreshGrids();
    emit updateGL();
}

// Both ends are read whichever box changed, so the normalizer matches the page after each edit.
void MainWindow::updateHeightMinMax() {
    _pMainInterface->_heightNormalizer._min = float(_ui.doubleSpinBoxHeightMin->value());
    _pMainInterface->_heightNormalizer._max = float(_ui.doubleSpinBoxHeightMax->value());
    emit updateGL();
}

// The normalizer is not written here: a box whose value changes sends its signal, and
// updateHeightMinMax copies both boxes into it. After the first call it may briefly pair the new
// minimum with the old maximum; the second settles it.
void MainWindow::rescaleHeightRequest() {
    _ui.doubleSpinBoxHeightMin->setValue(_pMainInterface->_heightGrid._min);
    _ui.doubleSpinBoxHeightMax->setValue(_pMainInterface->_heightGrid._max);
    emit updateGL();
}

// ---- Page "Color mapping" ----------------------------------------------------

void MainWindow::initColorMappingPage() {
    // The order of these entries is relied on elsewhere: selectColorMap0 to selectColorMap4 choose
    // a map by its index. The rainbow, at index 1, is chosen before the connection is made, so no
    // map is built here.
    _ui.comboBoxScalarColoring->addItems({_COLORMAP_GRAYSCALE, _COLORMAP_RAINBOW, _COLORMAP_FIRE,
                                          _COLORMAP_COOLWARM, _COLORMAP_GREENRED});
    _ui.comboBoxScalarColoring->setCurrentIndex(1);
    // setColorMapSource shows clamping as index 0 and scaling as index 1, so the order of the two
    // is fixed.
    _ui.comboBoxMappingMethod->addItems({_MAP_METHOD_CLAMP, _MAP_METHOD_SCALE});
    // selectSmokeColorMap and its siblings choose a source by index 0 to 3, in this order.
    _ui.comboBoxColorMapSource->addItems({_COLORMAP_SOURCE_SMOKE, _COLORMAP_SOURCE_GLYPHS,
                                          _COLORMAP_SOURCE_ISOLINES, _COLORMAP_SOURCE_HEIGHTPLOT});
    connect(_ui.comboBoxScalarColoring, &QComboBox::currentTextChanged, this,
            &MainWindow::setColorMap);
    // updateColorMap names both a slot without arguments and a signal that carries a map, so
    // qOverload has to pick one. The box's number is dropped; the slot reads the controls itself.
    connect(_ui.spinBoxNumberOfColors, &QSpinBox::valueChanged, this,
            qOverload<>(&MainWindow::updateColorMap));
    for (QSlider* slider : {_ui.horizontalSliderHue, _ui.horizontalSliderSat,
                            _ui.horizontalSliderVal, _ui.horizontalSliderAlpha}) {
        connect(slider, &QSlider::valueChanged, this, qOverload<>(&MainWindow::updateColorMap));
    }
    connect(_ui.checkBoxReverseColorMap, &QCheckBox::toggled, this,
            qOverload<>(&MainWindow::updateColorMap));
    connect(_ui.comboBoxMappingMethod, &QComboBox::currentTextChanged, this,
            &MainWindow::setMappingMethod);
    connect(_ui.doubleSpinBoxMin, &QDoubleSpinBox::valueChanged, this,
            qOverload<>(&MainWindow::updateColorMapLabels));
    connect(_ui.doubleSpinBoxMax, &QDoubleSpinBox::valueChanged, this,
            qOverload<>(&MainWindow::updateColorMapLabels));
    connect(_ui.pushButtonRescale, &QPushButton::clicked, this, &MainWindow::rescaleRequest);
    connect(_ui.comboBoxColorMapSource, &QComboBox::currentTextChanged, this,
            &MainWindow::setColorMapSource);
    // Here the overload with the argument is meant, the signal that hands a newly built map to the
    // view.
    connect(this, qOverload<ColorMap*>(&MainWindow::updateColorMap), _pGLWindow,
            &GLWindow::setColorMap);
    connect(this, qOverload<float, float>(&MainWindow::updateColorMapLabels), _pGLWindow,
            &GLWindow::updateColorMapLabels);
    connect(this, &MainWindow::updateColorMapCaption, _pGLWindow, &GLWindow::setColorMapCaption);
}

// The line has the form "source: data set (unit), not drawn", without the brackets when there is
// no unit and without the ending while the drawing is on. It is put together from the boxes'
// current texts, so a box must already show the new choice.
QString MainWindow::colorMapCaption() const {
    const MainInterface& mi = *_pMainInterface;
    const QString source = _ui.comboBoxColorMapSource->currentText();
    QString dataset;
    bool drawn = false;
    if (source == _COLORMAP_SOURCE_SMOKE) {
        dataset = _ui.comboBoxSmokeDataset->currentText();
        drawn = mi._drawSmoke;
    } else if (source == _COLORMAP_SOURCE_GLYPHS) {
        dataset = _ui.comboBoxGlyphScalarDataset->currentText();
        drawn = mi._drawGlyphs;
    } else if (source == _COLORMAP_SOURCE_ISOLINES) {
        // The isolines have no data set box of their own; they draw the one chosen for the smoke.
        dataset = _ui.comboBoxSmokeDataset->currentText();
        drawn = mi._drawIsolines;
    } else if (source == _COLORMAP_SOURCE_HEIGHTPLOT) {
        dataset = _ui.comboBoxHeightColorDataset->currentText();
        drawn = mi._drawHeightPlot;
    }
    const QString unit = ScalarDatasetCatalog::unit(dataset);
    return source + ": " + dataset + (unit.isEmpty() ? QString() : " (" + unit + ")") +
           (drawn ? QString() : QString(", not drawn"));
}

// Uses the normalizer of the source chosen last, so setColorMapSource must have pointed it at one
// before the first call.
void MainWindow::showColorMapSource() {
    emit updateColorMapLabels(_pScalarNormalizer->_min, _pScalarNormalizer->_max);
    emit updateColorMapCaption(colorMapCaption());
}

// Compares addresses to find out whether the colour map page is showing this normalizer. If so,
// its boxes have to change too; otherwise the two numbers are enough, as setColorMapSource reads
// them when that source is chosen.
void MainWindow::fitRange(ScalarNormalizer& normalizer, const ScalarGrid& grid) {
    if (&normalizer == _pScalarNormalizer) {
        // Through the page's boxes, as Rescale does.
        rescaleRequest();
        return;
    }
    normalizer._min = grid._min;
    normalizer._max = grid._max;
}

// Map, normalizer and grid move together, since the page's controls write through these pointers.
// An unknown name returns before the controls are touched and leaves the previous source in place.
void MainWindow::setColorMapSource(const QString& name) {
    MainInterface& mi = *_pMainInterface;
    if (name == _COLORMAP_SOURCE_SMOKE) {
        _pColorMap = mi._pSmokeColorMap;
        _pScalarNormalizer = &mi._smokeNormalizer;
        _pScalarGrid = &mi._smokeGrid;
    } else if (name == _COLORMAP_SOURCE_GLYPHS) {
        _pColorMap = mi._pGlyphColorMap;
        _pScalarNormalizer = &mi._glyphNormalizer;
        _pScalarGrid = &mi._glyphScalarGrid;
    } else if (name == _COLORMAP_SOURCE_ISOLINES) {
        _pColorMap = mi._pIsolinesColorMap;
        _pScalarNormalizer = &mi._isolinesNormalizer;
        _pScalarGrid = &mi._smokeGrid;
    } else if (name == _COLORMAP_SOURCE_HEIGHTPLOT) {
        _pColorMap = mi._pHeightPlotColorMap;
        _pScalarNormalizer = &mi._heightColorNormalizer;
        _pScalarGrid = &mi._heightColorGrid;
    } else {
        return;
    }
    // Copied first because filling the boxes writes back: setting the minimum runs
    // updateColorMapLabels, which puts the previous source's maximum, still in the other box, into
    // this normalizer. The copy lets the second setValue restore the right one.
    const bool clamp = _pScalarNormalizer->_clamp;
    const float min = _pScalarNormalizer->_min;
    const float max = _pScalarNormalizer->_max;
    _ui.comboBoxMappingMethod->setCurrentIndex(clamp ? 0 : 1);
    _ui.doubleSpinBoxMin->setValue(min);
    _ui.doubleSpinBoxMax->setValue(max);

    // Read everything before the first control change rebuilds the map.
    const float hue = _pColorMap->_deltaHue;
    // A moved slider runs setColorMap, which deletes the map these values come from and builds one
    // from controls that are only partly filled. Reading a field after that would give a mixture
    // of two sources.
    const float saturation = _pColorMap->_deltaSaturation;
    const float value = _pColorMap->_deltaValue;
    const float alpha = _pColorMap->_alpha;
    const QString mapName = _pColorMap->getName();
    const bool reverse = _pColorMap->_reverse;
    const int colors = _pColorMap->_nColors;
    // The inverse of tenths and twentieths: a shift of 0.3 puts the slider at 3, an alpha of 0.75
    // puts it at 15.
    _ui.horizontalSliderHue->setValue(int(hue * 10));
    _ui.horizontalSliderSat->setValue(int(saturation * 10));
    _ui.horizontalSliderVal->setValue(int(value * 10));
    _ui.horizontalSliderAlpha->setValue(int(alpha * 20));
    const int mapIndex = _ui.comboBoxScalarColoring->findText(mapName, Qt::MatchExactly);
    if (mapIndex >= 0) {
        _ui.comboBoxScalarColoring->setCurrentIndex(mapIndex);
    }
    _ui.checkBoxReverseColorMap->setChecked(reverse);
    _ui.spinBoxNumberOfColors->setValue(colors);
    // If the controls already stood at these values, no signal was sent and the view would keep
    // the previous source's map. This call builds the map once more from the finished controls and
    // hands it over.
    setColorMap(mapName);
    showColorMapSource();
}

// A map is not edited in place: a new object is made and takes its settings from the page's
// controls. The composition then owns it, through installColorMap.
void MainWindow::setColorMap(const QString& name) {
    ColorMap* pColorMap = nullptr;
    if (name == _COLORMAP_GRAYSCALE) {
        pColorMap = new ColorMapBlackWhite();
    } else if (name == _COLORMAP_RAINBOW) {
        pColorMap = new ColorMapRainbow();
    } else if (name == _COLORMAP_FIRE) {
        pColorMap = new ColorMapFire();
    } else if (name == _COLORMAP_COOLWARM) {
        pColorMap = new ColorMapCoolWarm();
    } else if (name == _COLORMAP_GREENRED) {
        pColorMap = new ColorMapGreenRed();
    } else {
        // Another name keeps the source's map.
        return;
    }
    pColorMap->_deltaHue = tenths(_ui.horizontalSliderHue->value());
    pColorMap->_deltaSaturation = tenths(_ui.horizontalSliderSat->value());
    pColorMap->_deltaValue = tenths(_ui.horizontalSliderVal->value());
    pColorMap->_alpha = twentieths(_ui.horizontalSliderAlpha->value());
    pColorMap->_nColors = _ui.spinBoxNumberOfColors->value();
    pColorMap->_reverse = _ui.checkBoxReverseColorMap->isChecked();
    installColorMap(pColorMap);
    // Sent after the installation, when _pColorMap is the new map; the one the view was given
    // before may just have been deleted.
    emit updateColorMap(_pColorMap);
    emit updateGL();
}

// Replaces the color map of the current source in the composition.
void MainWindow::installColorMap(ColorMap* pColorMap) {
    // The target is the composition's own pointer for the source in the box, the smoke's unless
    // another name matches. Its address is taken so that the old map can be freed and the new one
    // stored in the same place.
    MainInterface& mi = *_pMainInterface;
    const QString source = _ui.comboBoxColorMapSource->currentText();
    ColorMap** ppTarget = &mi._pSmokeColorMap;
    if (source == _COLORMAP_SOURCE_GLYPHS) {
        ppTarget = &mi._pGlyphColorMap;
    } else if (source == _COLORMAP_SOURCE_ISOLINES) {
        ppTarget = &mi._pIsolinesColorMap;
    } else if (source == _COLORMAP_SOURCE_HEIGHTPLOT) {
        ppTarget = &mi._pHeightPlotColorMap;
    }
    delete *ppTarget;
    *ppTarget = pColorMap;
    // The window's pointer may still refer to the map deleted above, so it has to follow at once.
    _pColorMap = pColorMap;
}

// Serves the sliders, the number of colours and the reverse box: the kind of map stays, and
// setColorMap reads the changed control along with the rest.
void MainWindow::updateColorMap() {
    setColorMap(_ui.comboBoxScalarColoring->currentText());
}

// Applies to the normalizer of the source shown, so one drawing can clamp while another scales.
void MainWindow::setMappingMethod(const QString& name) {
    bool clamping;
    if (name == _MAP_METHOD_CLAMP) {
        clamping = true;
    } else if (name == _MAP_METHOD_SCALE) {
        clamping = false;
    } else {
        return;
    }
    _ui.doubleSpinBoxMax->setEnabled(clamping);
    _ui.doubleSpinBoxMin->setEnabled(clamping);
    _ui.doubleSpinBoxMax->setDecimals(clamping ? 3 : 7);
    _ui.doubleSpinBoxMin->setDecimals(clamping ? 3 : 7);
    _ui.pushButtonRescale->setEnabled(clamping);
    _pScalarNormalizer->_clamp = clamping;
    // Scaling takes the grid's range at once. Going back to clamping keeps the numbers in the
    // boxes as the fixed range, rounded to 3 decimals.
    if (!clamping) {
        rescaleRequest();
    }
}

// Also runs when code fills the boxes, so the normalizer ends up with the numbers as shown,
// rounded to the boxes' decimals.
void MainWindow::updateColorMapLabels() {
    _pScalarNormalizer->_min = float(_ui.doubleSpinBoxMin->value());
    _pScalarNormalizer->_max = float(_ui.doubleSpinBoxMax->value());
    emit updateColorMapLabels(_pScalarNormalizer->_min, _pScalarNormalizer->_max);
    emit updateGL();
}

void MainWindow::rescaleRequest() {
    const float min = _pScalarGrid->_min;
    const float max = _pScalarGrid->_max;
    // Written directly as well as through the boxes, because a box that already shows the value
    // sends no signal. When a box does change, updateColorMapLabels overwrites both ends with the
    // rounded numbers: at 3 decimals, 0.01234 becomes 0.012.
    _pScalarNormalizer->_min = min;
    _pScalarNormalizer->_max = max;
    _ui.doubleSpinBoxMin->setValue(min);
    _ui.doubleSpinBoxMax->setValue(max);
    emit updateGL();
}

// The source box does the work through setColorMapSource; choosing the source already shown sends
// no signal and changes nothing.
void MainWindow::selectSmokeColorMap() {
    _ui.comboBoxColorMapSource->setCurrentIndex(0);
}

void MainWindow::selectGlyphsColorMap() {
    _ui.comboBoxColorMapSource->setCurrentIndex(1);
}

void MainWindow::selectIsolinesColorMap() {
    _ui.comboBoxColorMapSource->setCurrentIndex(2);
}

void MainWindow::selectHeightPlotColorMap() {
    _ui.comboBoxColorMapSource->setCurrentIndex(3);
}

// Changes the map of the source shown on the page, through the box's signal and setColorMap; the
// other sources keep theirs.
void MainWindow::selectColorMap0() {
    _ui.comboBoxScalarColoring->setCurrentIndex(0);
}

void MainWindow::selectColorMap1() {
    _ui.comboBoxScalarColoring->setCurrentIndex(1);
}

void MainWindow::selectColorMap2() {
    _ui.comboBoxScalarColoring->setCurrentIndex(2);
}

void MainWindow::selectColorMap3() {
    _ui.comboBoxScalarColoring->setCurrentIndex(3);
}

void MainWindow::selectColorMap4() {
    _ui.comboBoxScalarColoring->setCurrentIndex(4);
}
