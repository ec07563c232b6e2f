#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include "ui_glwindow.h"

class Agent;
class ColorMap;
class MainInterface;

// The view window ("Visualization"): the OpenGL view in which the composition
// draws, the color bar with five value labels, and the overlay text: elapsed
// times, the outcome of the tests and the details of the selected
// compartment.
class GLWindow : public QWidget {
    Q_OBJECT

public:
    GLWindow(MainInterface* pMainInterface, QWidget* pParent = nullptr);

    // The scene as the view shows it, overlay included.
    QImage grabFrameBuffer();
    // The picture of the asked --res size: the view as shown (the overlay's
    // text included) when the view has that size, else the scene drawn at
    // that size (GLWidget::pictureAt).
    QImage picture();
    QSize pictureSize() const { return _pictureSize; }
    // Resizes the window so that the view becomes width by height pixels.
    // Asks for a view of width x height (the pictures' size); the window
    // shows it scaled to fit the screen, at least kLeastView pixels on its
    // shorter side.
    void resizeGLWidget(int width, int height);
    static constexpr int kLeastView = 256;
    QString getAgentStr(const Agent* pAgent) const;

    int getSelRow() const { return _selRow; }
    int getSelCol() const { return _selCol; }

    // The results of outcome tests 1 and 2 as the main window last handed
    // them (GrOutcome values).
    int _outcome[2];
    bool _printTime;
    bool _printOutcome;

    // The overlay text of an outcome value; empty for values it has none for.
    static QString outcomeText(int outcome);
    // A time in steps of 10 minutes as days (3 digits), hours and minutes.
    static QString stepTimeText(int steps);

    // The tooltips of the overlay's lines: every item named, in order.
    static const char* const kTimeExplanation;
    static const char* const kOutcomeExplanation;
    static const char* const kMeningitisExplanation;
    static const char* const kCompartmentExplanation;
    static const char* const kChemokineExplanation;
    static const char* const kAgentExplanation;

signals:
    void updateSelection(int row, int col);
    void set2DView();
    void set3DView();

public slots:
    void setColorMap(ColorMap* pColorMap);
    void updateWindow();
    void updateColorMapLabels(float min, float max);
    // The line under the colour bar: which drawing it colours, its data set
    // and unit.
    void setColorMapCaption(const QString& caption);

    // Full screen shows only the view; toggleColorBar brings the color bar
    // and its labels back there (and hides them in a normal window).
    void toggleFullScreen();
    void toggleColorBar();
    void updateSelectedCellStats();
    void selectCell(int row, int col);
    void moveSelectionLeft();
    void moveSelectionRight();
    void moveSelectionUp();
    void moveSelectionDown();
    void visualize();
    void printText();
    void setPrintTime(bool on);
    void setPrintOutcome(bool on);

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    QSize _pictureSize{512, 512};
    void setLegendVisible(bool visible);

    Ui_GLWindowClass _ui;
    MainInterface* _pMainInterface;
    int _selRow;
    int _selCol;
};
