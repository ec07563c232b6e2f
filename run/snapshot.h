#pragma once

#include <QString>
#include <fstream>
#include <functional>
#include <set>

class GrStat;
class QImage;
class Simulation;

// Writes the files of a run into one output directory: one statistics row per
// call, pictures of the view and saved states, named after the time step as
// DDDdHHhMMm. A file that cannot be created or written is reported once, the
// first time, and the run goes on without it. Paths are the user's own: they
// reach the file system in its encoding, unchanged.
class Snapshot {
public:
    // Hears of a file that cannot be written, once for each file.
    using Reporter = std::function<void(const QString& message)>;

    // An empty statistics file name writes no statistics file. Without a
    // reporter the messages go to standard error.
    Snapshot(const QString& outputDir, const QString& csvFileName, Reporter reporter = {});
    ~Snapshot();

    // Who hears of the files that fail from now on.
    void setReporter(Reporter reporter) { _reporter = std::move(reporter); }

    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Whether the statistics file is open and writable.
    bool isCsvGood() const { return _csvFile.good(); }
    // Whether a statistics file was asked for and could not be created, or a
    // row of it could not be written: the run's table is incomplete.
    bool csvFailed() const { return _csvFailed; }
    const QString& csvFileName() const { return _csvFileName; }
    const QString& outputDir() const { return _outputDir; }

    // Each returns whether its file was written.
    bool takeSnapshot(int time, const GrStat& stats);
    bool takePicture(int time, const QImage& image, int slice, const QString& prefix);
    bool takePicture(int time, const QImage& image, const QString& prefix);
    bool takeStateSnapshot(int time, const Simulation& simulation);

    // "006d22h40m" for step 1000: days, hours and minutes of 10-minute steps.
    static QString timeText(int time);
    static QString stateFileName(int time);
    // Where takeStateSnapshot writes the state of this step.
    QString stateFilePath(int time) const { return filePath(stateFileName(time)); }
    static QString pictureFileName(int time, int slice, const QString& prefix);

    // "Failed to open/create file '...' for writing."
    static QString openFailure(const QString& fileName);

private:
    QString filePath(const QString& name) const;
    void report(const QString& fileName, const QString& message);

    std::ofstream _csvFile;
    QString _csvFileName;
    QString _outputDir;
    bool _csvFailed = false;
    Reporter _reporter;
    std::set<QString> _reported;
};
