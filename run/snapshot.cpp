#include "run/snapshot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <iostream>
#include <ostream>

#include "model/grstat.h"
#include "run/simulation.h"

const char* const Snapshot::_CSV_COLUMNS[] = {
    "time",
    "Mac",
    "Mr",
    "Mi",
    "Mci",
    "Ma",
    "Md",
    "Mg",
    "Mg,ram",
    "Mg,r",
    "Mg,i",
    "Mg,ci",
    "Mg,a",
    "Mg,d",
    "Tgam",
    "Tgam a",
    "Tgam reg",
    "Tgam d",
    "Tcyt",
    "Tcyt a",
    "Tcyt reg",
    "Tcyt d",
    "Treg",
    "Treg r",
    "Treg d",
    "Int. Mtb.",
    "Ext. Mtb.",
    "Int. Mtb. (men.)",
    "Ext. Mtb. (men.)",
    "TNF",
    "CCL2",
    "CCL5",
    "CXCL9",
    "AreaTNF",
    "AreaCellDensity",
    "Outcome (1)",
    "Outcome (2)",
    "NrSourcesMac",
    "NrSourcesTgam",
    "NrSourcesTcyt",
    "NrSourcesTreg",
    "NrCaseated",
    "NonRepl Ext. Mtb.",
    "MacApoptosisTNF",
    "MrApoptTNF",
    "Mi&MciApoptTNF",
    "MaApoptTNF",
    "TcellApoptTNF",
    "MrActivationTNF",
    "MiActivationTNF",
    "Proliferation Mg,ram",
    "Proliferation Mg,react",
    "Meningitis",
};
const int Snapshot::_N_CSV_COLUMNS = sizeof(_CSV_COLUMNS) / sizeof(_CSV_COLUMNS[0]);

Snapshot::Snapshot(const QString& outputDir, const QString& csvFileName, Reporter reporter)
    : _csvFileName(csvFileName), _outputDir(outputDir), _reporter(std::move(reporter)) {
    if (!_reporter) {
        _reporter = [](const QString& message) {
            std::cerr << message.toStdString() << std::endl;
        };
    }
    if (csvFileName.isEmpty()) {
        _csvFile.setstate(std::ios::failbit);
        return;
    }
    _csvFile.open(QFile::encodeName(csvFileName).constData(), std::ios::out | std::ios::trunc);
    for (int i = 0; i < _N_CSV_COLUMNS; i++) {
        _csvFile << '"' << _CSV_COLUMNS[i] << '"' << (i + 1 < _N_CSV_COLUMNS ? "," : "\n");
    }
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

namespace {

void writeOutcome(std::ostream& out, GrOutcome outcome) {
    const std::string& label = GrStat::getOutcomeText(outcome);
    if (!label.empty()) {
        out << '"' << label << '"';
    }
}

}  // namespace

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
    out << time << ',' << s.getNrMac() << ',' << s.getNrMacResting() << ',' << s.getNrMacInfected()
        << ',' << s.getNrMacCInfected() << ',' << s.getNrMacActive() << ',' << s.getNrMacDead()
        << ',' << s.getNrMg() << ',' << s.getNrMgRamified() << ',' << s.getNrMgResting() << ','
        << s.getNrMgInfected() << ',' << s.getNrMgCInfected() << ',' << s.getNrMgActive() << ','
        << s.getNrMgDead() << ',' << s.getNrTgam() << ',' << s.getNrTgamActive() << ','
        << s.getNrTgamDownRegulated() << ',' << s.getNrTgamDead() << ',' << s.getNrTcyt() << ','
        << s.getNrTcytActive() << ',' << s.getNrTcytDownRegulated() << ',' << s.getNrTcytDead()
        << ',' << s.getNrTreg() << ',' << s.getNrTregResting() << ',' << s.getNrTregDead() << ','
        << s.getTotIntMtb() << ',' << s.getTotExtMtb() << ',' << s.getTotIntMtbMen() << ','
        << s.getTotExtMtbMen() << ',' << s.getTotTNF() << ',' << s.getTotCCL2() << ','
        << s.getTotCCL5() << ',' << s.getTotCXCL9() << ',' << s.getArea() << ','
        << s.getAreaCellDensity() << ',';
    writeOutcome(out, s.getOutcome(0));
    out << ',';
    writeOutcome(out, s.getOutcome(1));
    out << ',' << s.getNrSourcesMac() << ',' << s.getNrSourcesTgam() << ',' << s.getNrSourcesTcyt()
        << ',' << s.getNrSourcesTreg() << ',' << s.getNrCaseated() << ',' << s.getTotNonRepExtMtb()
        << ',' << s.getNrMacApoptosisTNF() << ',' << s.getNrMrApoptosisTNF() << ','
        << s.getNrMiMciApoptosisTNF() << ',' << s.getNrMaApoptosisTNF() << ','
        << s.getNrTcellApoptosisTNF() << ',' << s.getNrMrActivationTNF() << ','
        << s.getNrMiActivationTNF() << ',' << s.getNrMgProliferationRamified() << ','
        << s.getNrMgProliferationReactivated() << ',' << (s.getMeningitis() ? "yes" : "no") << '\n';
    out.flush();
    if (!out.good()) {
        _csvFailed = true;
        report(_csvFileName, "Failed to write to file '" + _csvFileName + "'.");
        return false;
    }
    return true;
}

QString Snapshot::timeText(int time) {
    const int days = time / 144;
    const int hours = time % 144 / 6;
    const int minutes = 10 * (time % 6);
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
        simulation.saveState(out);
        out.flush();
    }
    if (!out) {
        report(path, openFailure(path));
        return false;
    }
    return true;
}
