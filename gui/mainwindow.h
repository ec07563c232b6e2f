#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "run/outputschedule.h"
#include "run/statseries.h"
#include "ui_mainwindow.h"
#include "vis/maininterface.h"

class ColorMap;
class GLWindow;
class GrSimulation;
class PlotWidget;
class QCloseEvent;
class QComboBox;
class QDockWidget;
class QTimerEvent;
class ScalarDataset;
class ScalarGrid;
class ScalarNormalizer;
class Snapshot;
class StatWidget;
class VectorDataset;

// The run status of the main window. Paused: the window holds
// Simulation::lock, so the thread blocks before its next copy.
enum SimStatus { SIM_RUNNING = 0, SIM_PAUSED = 1, SIM_STOPPED = 2 };

// The control window ("Zedev OVU"): starts, pauses, continues and stops the
// simulation thread; its timer (40 ms, slower while frames cost more; see
// paceFrames) takes every new visible state into the
// composition, the panels, the view and the live plots, and writes the output
// files due at that step. The pages below the run control set what the view
// draws; every setting lives in the composition.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(MainInterface* pMainInterface, GLWindow* pGLWindow, QWidget* pParamWindow,
               StatWidget* pStatWidget, QWidget* pAgentsWidget, QWidget* parent = nullptr);
    ~MainWindow() override;

    void switchStatus(SimStatus status);
    bool isTimeForAction(int period, int time) const;
    void updateWindowStatus();
    // One tick of the main loop; the event is not read and may be null.
    void timerEvent(QTimerEvent* event) override;
    // A tick: takes the visible copy when the thread has made a new one,
    // shows it (a frame of the view when asked), writes the output due at
    // its step and releases a thread held for it. Returns whether there was
    // a new copy.
    bool takeVisibleCopy(bool frame = true);
    // Draws the series' new points into the plots: at once when asked (a
    // paused or stopped run), otherwise at most once a second.
    void refreshPlots(bool now);
    // Sets the tick interval after a frame (see there).
    void paceFrames();
    void showScalingRanges();
    // Sizes the window for its screen (tall enough for the settings pages,
    // with the plots) and places the view window beside it.
    void fitToScreen();
    // Moves a window whose title bar or left edge lies off the screen back
    // onto it, once the window manager has framed it; tries again later
    // while no frame is known.
    void keepFramesOnScreen(int triesLeft);
    // Loads a saved state and shows it; whether it was loaded. The path is
    // the file system's own, as the user gave it.
    bool loadState(const std::string& path);
    // The files of the end of a run that the main loop has not written for
    // its last step yet: a picture, a statistics row and a state file, each
    // when asked for (the scripting mode asks for those whose interval on
    // the command line is not 0).
    void writeFinalOutput(bool picture, bool row, bool state);
    // Whether a file of this kind is due for the visible copy of this step:
    // output is on, and the step is a multiple of its period (or the run has
    // stopped there) and has not got one yet.
    bool isOutputDue(OutputSchedule::Output output, int time) const;
    // Output into the directory, replacing the window's Snapshot; an empty
    // statistics file name writes no statistics. A file that cannot be
    // written is reported on standard error and, in the windows, once in a
    // box. The caller checks whether the statistics file could be created.
    Snapshot* createSnapshot(const QString& outputDir, const QString& csvFileName);
    // Shows the visible copy in the view and the statistics panel without
    // writing output, and marks it taken: the state before a run starts.
    void showVisibleState();
    // The grid dump into the given file; whether it was written.
    bool dumpGridsTo(const QString& fileName);
    // The data sets chosen for the dumped grids on the pages.
    MainInterface::GridNames gridNames() const;

    SimStatus getStatus() const { return _status; }
    // Which files were due and which of them were lost.
    const OutputSchedule& getSchedule() const { return _schedule; }
    const StatSeries& getSeries() const { return _series; }
    PlotWidget* getPlotWidget() const { return _pPlotWidget; }
    Ui_MainWindowClass& getUi() { return _ui; }

    // A new dataset of the given name that the caller owns, or null.
    static ScalarDataset* getNewScalarDataset(const QString& name);
    static VectorDataset* getNewVectorDataset(const QString& name);
    static void initComboAllScalars(QComboBox* comboBox);

    static MainWindow* _pMainWindow;

    static const QString _COLORMAP_GRAYSCALE, _COLORMAP_RAINBOW, _COLORMAP_FIRE, _COLORMAP_COOLWARM,
        _COLORMAP_GREENRED;
    static const QString _MAP_METHOD_CLAMP, _MAP_METHOD_SCALE;
    static const QString _DATASET_TNF, _DATASET_CCL2, _DATASET_CCL5, _DATASET_CXCL9;
    static const QString _DATASET_TNF_GRADIENT, _DATASET_CCL2_GRADIENT, _DATASET_CCL5_GRADIENT,
        _DATASET_CXCL9_GRADIENT;
    static const QString _DATASET_EXTMTB, _DATASET_INTMTB, _DATASET_TNF_ATTR_EXTMTB,
        _DATASET_CELL_DENSITY;
    static const QString _COLORMAP_SOURCE_SMOKE, _COLORMAP_SOURCE_GLYPHS, _COLORMAP_SOURCE_ISOLINES,
        _COLORMAP_SOURCE_HEIGHTPLOT;
    static const QString _GLYPH_HEDGEHOG, _GLYPH_CONE, _GLYPH_ARROW, _GLYPH_TEXTURE;
    static const QString _DIFF_FTCS, _DIFF_SOR_CORRECT, _DIFF_SOR_WRONG, _DIFF_FTCS_SWAP;
    static const QString _OUTCOME_NONE, _OUTCOME_AREA, _OUTCOME_MTB;
    static const QString _OUTCOME_METHOD_1, _OUTCOME_METHOD_2;

    // The application quits when the run stops (the scripting mode).
    bool _quitOnStop;
    // Nobody watches (the scripting mode): errors go to standard error
    // instead of a box that nobody would answer.
    bool _unattended;
    // Owned; non-null exactly while output is enabled.
    Snapshot* _pSnapshot;

signals:
    void updateGL();
    void updateSelectedCellStats();
    void updateColorMap(ColorMap* pColorMap);
    void updateColorMapLabels(float min, float max);
    void updateColorMapCaption(const QString& caption);

public slots:
    void updateTimeBox(int days);
    void toggleAnimation();
    void setBlend();
    void setDrawAgents(bool on);
    void setDrawSmoke(bool on);
    void setDrawGlyphs(bool on);
    void setDrawIsolines(bool on);
    void setDrawHeightPlot(bool on);
    void setGlyphScaling(int scaling);
    void setColorMap(const QString& name);
    void setMappingMethod(const QString& name);
    void setSmokeDataset(const QString& name);
    void setColorMapSource(const QString& name);
    void updateDelay(int delay);
    void updateSeed(int seed);
    void updateColorMap();
    void updateColorMapLabels();
    void updateHeightMinMax();
    void updateDiffusionMethod(const QString& name);
    void updateStopCriteria();
    void rescaleRequest();
    void rescaleHeightRequest();
    void updateIsolinesSettings();
    void updateHeightPlotSettings();
    void setGlyphVectorDataset(const QString& name);
    void setGlyphScalarDataset(const QString& name);
    void setGlyph(const QString& name);
    void setGlyphClamping(bool on);
    void dumpGrids();
    void showParams();
    void selectSmokeColorMap();
    void selectGlyphsColorMap();
    void selectIsolinesColorMap();
    void selectHeightPlotColorMap();
    void selectColorMap0();
    void selectColorMap1();
    void selectColorMap2();
    void selectColorMap3();
    void selectColorMap4();
    void setEnableOutput(bool on);
    void updateGranulomaSettings();
    void updateOutcomeSettings();
    void updateOutcomeParameters();
    void stop();
    void loadState();
    void saveState();
    void takePictureSnapshot();
    // Beyond the window's own pages: the live plots.
    void savePlots();
    void updateOutputHold();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void initSimulationPage();
    void initVisualizationPage();
    void initOutcomePage();
    void initOutputPage();
    void initColorMappingPage();
    void initSmokePage();
    void initGlyphsPage();
    void initIsolinesPage();
    void initHeightPlotPage();
    void initShortcuts();
    void initPlots();
    void initWheel();
    // The stopped status names a reached time limit and what to change to go
    // on; a raised limit gives the plain stopped status back.
    void showTimeLimitStatus();
    // Holds Simulation::lock and then the model lock for a change of the
    // working model's settings, between two steps.
    void changeModel(const std::function<void(GrSimulation&)>& change);
    void refreshGrids();
    void showError(const QString& message);
    // A box shown once the current slot has returned: the caller may hold
    // the simulation's locks, which a modal box must not keep.
    void showErrorLater(const QString& message);
    void reportOutputFailure(const QString& message);
    void installColorMap(ColorMap* pColorMap);
    // The colour bar's line: the drawing the colour map page shows, its
    // data set and unit, "not drawn" while that drawing is off.
    QString colorMapCaption() const;
    // The colour bar's range and line, of the colour map page's source.
    void showColorMapSource();
    // A drawing switched on takes the colour bar; one switched off gives it
    // to the first drawing still on.
    void followDrawing(const QString& source, bool on);
    // A new data set brings its own range: the normalizer takes the grid's.
    void fitRange(ScalarNormalizer& normalizer, const ScalarGrid& grid);
    // Writes the files asked for of the visible copy of this step and marks
    // them written.
    void writeDueOutput(int time, const GrStat& stats, bool picture, bool row, bool state);

    Ui_MainWindowClass _ui;
    MainInterface* _pMainInterface;
    GLWindow* _pGLWindow;
    QWidget* _pParamWindow;
    StatWidget* _pStatWidget;
    QWidget* _pAgentsWidget;
    ColorMap* _pColorMap;
    ScalarNormalizer* _pScalarNormalizer;
    ScalarGrid* _pScalarGrid;
    int _timerId;
    int _tickInterval = 0;
    // Frame pacing: the mean interval that keeps the window's share of the
    // processor (ms; -1: none yet) and the program's and the steps'
    // processor times at the last frame (-1: none since the run started).
    double _frameInterval = -1.0;
    std::int64_t _frameProcessTime = -1;
    std::int64_t _frameStepTime = 0;
    QElapsedTimer _frameClock;
    bool _paramWindowSized = false;
    // Which files are due at a step and which a step has got already (the
    // periods of the Output page); the end of a run writes only what its last
    // step lacks.
    OutputSchedule _schedule;
    // An output file that could not be written has been shown in a box.
    bool _outputFailureShown;
    // The tissue is still the initial one of the seed: no step taken, no
    // state loaded. A new seed then builds the initial tissue anew.
    bool _initialTissue;
    SimStatus _status;
    QElapsedTimer _runTime;

    StatSeries _series;
    PlotWidget* _pPlotWidget;
    QDockWidget* _pPlotDock;
    // The series holds points that the plots do not show yet.
    bool _plotsBehind = false;
    QElapsedTimer _plotClock;  // since the plots were drawn last
    bool _atTimeLimit = false;
};
