/*
 * Writes a step's statistics, picture or saved state to disk and tells the caller whether it got
 * there. The statistics stream stays open from constructor to destructor, and its error bits carry
 * a failure over to the later rows; a picture or a state goes to a file of its own each time.
 * Failure messages pass through one function that remembers the names already reported, so a file
 * that keeps failing gives one message.
 */
#include "run/snapshot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <iostream>
#include <ostream>

#include "model/grstat.h"
#include "model/statcolumns.h"
#include "params/modelconstants.h"
#include "run/simulation.h"

Snapshot::Snapshot(const QString& outputDir, const QString& csvFileName, Reporter reporter)
    : _csvFileName(csvFileName), _outputDir(outputDir), _reporter(std::move(reporter)) {
    if (!_reporter) {
        _reporter = [](const QString& message) { std::cerr << message.toStdString() << std::endl; };
    }
    if (csvFileName.isEmpty()) {
        // With the fail bit set, good() is false and the destructor leaves the stream alone, while
        // _csvFailed stays false: no table was asked for, so none is incomplete.
        _csvFile.setstate(std::ios::failbit);
        return;
    }
    _csvFile.open(QFile::encodeName(csvFileName).constData(), std::ios::out | std::ios::trunc);
    StatColumns::writeHeader(_csvFile);
    // The flush brings a failed write of the header to light here instead of at the first row.
    _csvFile.flush();
    if (!_csvFile.good()) {
        _csvFailed = true;
        report(csvFileName, openFailure(csvFileName));
    }
}

QString Snapshot::openFailure(const QString& fileName) {
    return "Failed to open/create file '" + fileName + "' for writing.";
}

void Snapshot::report(const QString& fileName, const QString& message) {
    if (_reported.insert(fileName).second) {
        _reporter(message);
    }
}

Snapshot::~Snapshot() {
    if (_csvFile.good()) {
        _csvFile.flush();
        _csvFile.close();
    }
}

bool Snapshot::takeSnapshot(int time, const GrStat& s) {
    if (_csvFileName.isEmpty()) {
        return false;
    }
    if (!_csvFile.good()) {
        // Reported when it failed; later rows are lost with it.
        _csvFailed = true;
        return false;
    }
    std::ostream& out = _csvFile;
    StatColumns::writeRow(out, time, s);
    out.flush();
    if (!out.good()) {
        _csvFailed = true;
        report(_csvFileName, "Failed to write to file '" + _csvFileName + "'.");
        return false;
    }
    return true;
}

QString Snapshot::timeText(int time) {
    using namespace ModelConstants;
    // Step 151, with 144 steps a day and 6 an hour: 151 / 144 = 1 day, 7 / 6 = 1 hour, 151 % 6 = 1
    // step of 10 minutes, so 001d01h10m.
    const int days = time / kStepsPerDay;
    const int hours = time % kStepsPerDay / kStepsPerHour;
    const int minutes = kMinutesPerStep * (time % kStepsPerHour);
    return QString("%1d%2h%3m")
        .arg(days, 3, 10, QChar('0'))
        .arg(hours, 2, 10, QChar('0'))
        .arg(minutes, 2, 10, QChar('0'));
}

QString Snapshot::stateFileName(int time) {
    return timeText(time) + ".state";
}

QString Snapshot::pictureFileName(int time, int slice, const QString& prefix) {
    QString name = prefix + timeText(time);
    // A negative slice means a picture without one; slice 7 adds -slice007 to the name.
    if (slice < 0) {
        return name + ".png";
    }
    return name + QString("-slice%1.png").arg(slice, 3, 10, QChar('0'));
}

QString Snapshot::filePath(const QString& name) const {
    if (_outputDir.endsWith(QDir::separator()) || _outputDir.endsWith('/')) {
        return _outputDir + name;
    }
    return _outputDir + QDir::separator() + name;
}

bool Snapshot::takePicture(int time, const QImage& image, int slice, const QString& prefix) {
    const QString path = filePath(pictureFileName(time, slice, prefix));
    if (!image.save(path, "png")) {
        report(path, "Failed to save picture '" + path + "'.");
        return false;
    }
    return true;
}

bool Snapshot::takePicture(int time, const QImage& image, const QString& prefix) {
    return takePicture(time, image, -1, prefix);
}

bool Snapshot::takeStateSnapshot(int time, const Simulation& simulation) {
    const QString path = filePath(stateFileName(time));
    std::ofstream out(QFile::encodeName(path).constData(), std::ios::out | std::ios::trunc);
    if (out) {
        // saveState takes the model lock and writes the working model; time only names the file,
        // so it must be the step that model stands at.
        simulation.saveState(out);
        out.flush();
    }
    if (!out) {
        report(path, openFailure(path));
        return false;
    }
    return true;
}
