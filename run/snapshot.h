#pragma once

#include <QString>
#include <fstream>

class GrStat;
class QImage;
class Simulation;

// Writes the files of a run into one output directory: one statistics row per
// call, pictures of the view and saved states, named after the time step as
// DDDdHHhMMm. Files that cannot be written are skipped silently.
class Snapshot {
public:
    // An empty statistics file name writes no statistics file.
    Snapshot(const QString& outputDir, const QString& csvFileName);
    ~Snapshot();

    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Whether the statistics file is open and writable.
    bool isCsvGood() const { return _csvFile.good(); }

    void takeSnapshot(int time, const GrStat& stats);
    void takePicture(int time, const QImage& image, int slice, const QString& prefix);
    void takePicture(int time, const QImage& image, const QString& prefix);
    void takeStateSnapshot(int time, const Simulation& simulation);

    // "006d22h40m" for step 1000: days, hours and minutes of 10-minute steps.
    static QString timeText(int time);
    static QString stateFileName(int time);
    // Where takeStateSnapshot writes the state of this step.
    QString stateFilePath(int time) const { return filePath(stateFileName(time)); }
    static QString pictureFileName(int time, int slice, const QString& prefix);

    static const char* const _CSV_COLUMNS[];
    static const int _N_CSV_COLUMNS;

private:
    QString filePath(const QString& name) const;

    std::ofstream _csvFile;
    QString _outputDir;
};
