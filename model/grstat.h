#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "model/agenttypes.h"
#include "model/statitfc.h"

// The verdict of an outcome test, as kept in the two outcome slots.
enum GrOutcome {
    GR_CONTAINMENT = 0,
    GR_CONTAINMENT_UNCERTAIN = 1,
    GR_CLEARANCE = 2,
    GR_DISSEMINATION = 3,
    GR_DISSEMINATION_UNCERTAIN = 4,
    GR_UNKNOWN = 5,
    GR_NONE = 6
};

// The statistics of one simulation: agent counts by kind and state, totals of
// bacteria and chemicals, the counts of the current time step and run-long
// event counters. Counters cleared by reset() or resetAgentStats() describe the
// step just finished; the others accumulate over the whole run and are saved
// with it. Chemical totals are molecules summed over all compartments.
class GrStat : public StatItfc {
public:
    enum StatEnum {
        STAT_MAC = 0,
        STAT_MAC_MENINGEAL,
        STAT_MAC_NFKB,
        STAT_MAC_STAT1,
        STAT_MAC_DEACT,
        STAT_MG,
        STAT_MG_NFKB,
        STAT_MG_STAT1,
        STAT_MG_DEACT,
        STAT_MG_PROLIFERATION,
        STAT_TGAM,
        STAT_TCYT,
        STAT_TREG,
        STAT_MTB,
        STAT_MTB_MENINGEAL,
        STAT_CASEATED,
        STAT_SOURCES,
        STAT_APOPTOSIS,
        STAT_TNF,
        STAT_CCL2,
        STAT_CCL5,
        STAT_CXCL9,
        STAT_AREA,
        STAT_MENINGITIS
    };
    static constexpr int _STAT_COUNT = 24;

    GrStat();

    // Clears the counters of one time step (totals, sources, areas, caseation,
    // proliferation, meningitis); the engine calls it at the start of a step.
    void reset();
    // Clears every agent counter block; the engine calls it after recruitment.
    void resetAgentStats();

    // One agent of the given state: one to the block's total and one to the
    // counter of that state. A value outside the enumeration adds to the
    // total only.
    void updateMacStatistics(MacState state);
    void updateMacMeningealStatistics(MacState state);
    void updateMacNFkBStatistics(MacState state);
    void updateMacStat1Statistics(MacState state);
    void updateMacDeactStatistics(MacState state);
    void updateMgStatistics(MgState state);
    void updateMgNFkBStatistics(MgState state);
    void updateMgStat1Statistics(MgState state);
    void updateMgDeactStatistics(MgState state);
    void updateTgamStatistics(TgamState state);
    void updateTcytStatistics(TcytState state);
    void updateTregStatistics(TregState state);

    // Events, counted when they happen; the state is that of the dying cell.
    void incMacApoptosisTNF(MacState state);
    void incMgApoptosisTNF(MgState state);
    void incTcellApoptosisTNF() { _nTcellApoptosisTNF++; }
    void incApoptosisFasFasL() { _nApoptosisFasFasL++; }
    void incMrActivationTNF() { _nMrActivationTNF++; }
    void incMiActivationTNF() { _nMiActivationTNF++; }
    void incMgrActivationTNF() { _nMgrActivationTNF++; }
    void incMgiActivationTNF() { _nMgiActivationTNF++; }

    // Totals and counts of the step, summed by the engine and recruitment.
    void addTotExtMtb(double amount) { _totExtMtb += amount; }
    void addTotNonRepExtMtb(double amount) { _totNonRepExtMtb += amount; }
    void addTotIntMtb(double amount) { _totIntMtb += amount; }
    void addTotExtMtbMen(double amount) { _totExtMtbMen += amount; }
    void addTotIntMtbMen(double amount) { _totIntMtbMen += amount; }
    void addTotTNF(double amount) { _totTNF += amount; }
    void addTotCCL2(double amount) { _totCCL2 += amount; }
    void addTotCCL5(double amount) { _totCCL5 += amount; }
    void addTotCXCL9(double amount) { _totCXCL9 += amount; }
    void incNrSourcesMac() { _nSourcesMac++; }
    void incNrSourcesTgam() { _nSourcesTgam++; }
    void incNrSourcesTcyt() { _nSourcesTcyt++; }
    void incNrSourcesTreg() { _nSourcesTreg++; }
    void incArea() { _area++; }
    void incAreaCellDensity() { _areaCellDensity++; }
    void incNrCaseated() { _nCaseated++; }
    void addArea(int compartments) { _area += compartments; }
    void addAreaCellDensity(int compartments) { _areaCellDensity += compartments; }
    void addNrCaseated(int compartments) { _nCaseated += compartments; }
    void incMgProliferationRamified() { _nMgProliferationRamified++; }
    void incMgProliferationReactivated() { _nMgProliferationReactivated++; }
    void setMeningitis(bool meningitis) { _meningitis = meningitis; }

    // Slot 0 or 1: the verdict of outcome test 1 or 2.
    void setOutcome(int slot, GrOutcome outcome) { _outcome[slot] = outcome; }
    GrOutcome getOutcome(int slot) const { return _outcome[slot]; }
    // "Containment", "Containment?", ... as the statistics file writes them.
    static const std::string& getOutcomeText(GrOutcome outcome);

    int getNrMac() const { return _nMac; }
    int getNrMacResting() const { return _nMacResting; }
    int getNrMacInfected() const { return _nMacInfected; }
    int getNrMacCInfected() const { return _nMacCInfected; }
    int getNrMacActive() const { return _nMacActive; }
    int getNrMacDead() const { return _nMacDead; }
    int getNrMacMeningeal() const { return _nMacMen; }
    int getNrMg() const { return _nMg; }
    int getNrMgRamified() const { return _nMgRamified; }
    int getNrMgResting() const { return _nMgResting; }
    int getNrMgInfected() const { return _nMgInfected; }
    int getNrMgCInfected() const { return _nMgCInfected; }
    int getNrMgActive() const { return _nMgActive; }
    int getNrMgDead() const { return _nMgDead; }
    int getNrTgam() const { return _nTgam; }
    int getNrTgamActive() const { return _nTgamActive; }
    int getNrTgamDownRegulated() const { return _nTgamDownRegulated; }
    int getNrTgamDead() const { return _nTgamDead; }
    int getNrTcyt() const { return _nTcyt; }
    int getNrTcytActive() const { return _nTcytActive; }
    int getNrTcytDownRegulated() const { return _nTcytDownRegulated; }
    int getNrTcytDead() const { return _nTcytDead; }
    int getNrTreg() const { return _nTreg; }
    int getNrTregResting() const { return _nTregResting; }
    int getNrTregDead() const { return _nTregDead; }
    double getTotExtMtb() const { return _totExtMtb; }
    double getTotNonRepExtMtb() const { return _totNonRepExtMtb; }
    double getTotIntMtb() const { return _totIntMtb; }
    double getTotExtMtbMen() const { return _totExtMtbMen; }
    double getTotIntMtbMen() const { return _totIntMtbMen; }
    double getTotTNF() const { return _totTNF; }
    double getTotCCL2() const { return _totCCL2; }
    double getTotCCL5() const { return _totCCL5; }
    double getTotCXCL9() const { return _totCXCL9; }
    int getNrApoptosisFasFasL() const { return _nApoptosisFasFasL; }
    int getNrMacApoptosisTNF() const { return _nMacApoptosisTNF; }
    int getNrMrApoptosisTNF() const { return _nMrApoptosisTNF; }
    int getNrMiMciApoptosisTNF() const { return _nMiMciApoptosisTNF; }
    int getNrMaApoptosisTNF() const { return _nMaApoptosisTNF; }
    int getNrMgApoptosisTNF() const { return _nMgApoptosisTNF; }
    int getNrTcellApoptosisTNF() const { return _nTcellApoptosisTNF; }
    int getNrMrActivationTNF() const { return _nMrActivationTNF; }
    int getNrMiActivationTNF() const { return _nMiActivationTNF; }
    int getNrMgrActivationTNF() const { return _nMgrActivationTNF; }
    int getNrMgiActivationTNF() const { return _nMgiActivationTNF; }
    int getNrSourcesMac() const { return _nSourcesMac; }
    int getNrSourcesTgam() const { return _nSourcesTgam; }
    int getNrSourcesTcyt() const { return _nSourcesTcyt; }
    int getNrSourcesTreg() const { return _nSourcesTreg; }
    int getArea() const { return _area; }
    int getAreaCellDensity() const { return _areaCellDensity; }
    int getNrCaseated() const { return _nCaseated; }
    int getNrMgProliferationRamified() const { return _nMgProliferationRamified; }
    int getNrMgProliferationReactivated() const { return _nMgProliferationReactivated; }
    bool getMeningitis() const { return _meningitis; }

    const std::vector<StatItem>& getStatLabels() const override { return _statLabels; }
    const StatItem& getStat(int index) const override { return _statLabels[index]; }
    const std::string& getStatCaption(int index) const override {
        return _statLabels[index]._caption;
    }
    std::string getStatExplanation(int index) const override;
    const std::string& getStatDescription(int index) const override {
        return _statLabels[index]._description;
    }
    const std::string& getStatValue(int index) const override { return _statLabels[index]._value; }
    int getStatCount() const override { return _STAT_COUNT; }
    void updateStatValues() const override;

    void initStatCaptionDescription(StatEnum item);
    void updateStatValue(StatEnum item) const;

    void serialize(std::ostream& out) const;
    // Reads a "GrStat" record. A frame mismatch or a value that cannot be a
    // counter's is reported on standard error; the record then stays as it was.
    bool deserialize(std::istream& in);

    static const std::string _ClassName;

private:
    // Calls visit on every saved member, in the order of the record.
    template <typename Self, typename Visitor>
    static void visitCounters(Self& self, Visitor& visit);

    // The value texts are rebuilt by const readers of the panel.
    mutable std::vector<StatItem> _statLabels;

    int _nMac, _nMacResting, _nMacInfected, _nMacCInfected, _nMacActive, _nMacDead;
    // Macrophages standing in meningeal compartments.
    int _nMacMen, _nMacMenResting, _nMacMenInfected, _nMacMenCInfected, _nMacMenActive,
        _nMacMenDead;
    int _nMg, _nMgRamified, _nMgResting, _nMgInfected, _nMgCInfected, _nMgActive, _nMgDead;
    int _nTgam, _nTgamActive, _nTgamDownRegulated, _nTgamDead;
    int _nTcyt, _nTcytActive, _nTcytDownRegulated, _nTcytDead;
    int _nTreg, _nTregResting, _nTregDead;

    double _totExtMtb;
    // Extracellular bacteria in caseated compartments, which do not replicate.
    double _totNonRepExtMtb;
    double _totIntMtb;
    double _totExtMtbMen;
    // Inside phagocytes in meningeal compartments, dead ones included.
    double _totIntMtbMen;
    double _totTNF, _totCCL2, _totCCL5, _totCXCL9;

    int _nApoptosisFasFasL;
    int _nMacApoptosisTNF, _nMrApoptosisTNF, _nMiMciApoptosisTNF, _nMaApoptosisTNF;
    int _nMgApoptosisTNF, _nMgrApoptosisTNF, _nMgiMgciApoptosisTNF, _nMgaApoptosisTNF,
        _nMgRamApoptosisTNF;
    int _nTcellApoptosisTNF;
    int _nMrActivationTNF, _nMiActivationTNF;
    int _nMacNFkB, _nMacNFkBResting, _nMacNFkBInfected, _nMacNFkBCInfected, _nMacNFkBActive,
        _nMacNFkBDead;
    int _nMgrActivationTNF, _nMgiActivationTNF;
    int _nMgNFkB, _nMgNFkBRamified, _nMgNFkBResting, _nMgNFkBInfected, _nMgNFkBCInfected,
        _nMgNFkBActive, _nMgNFkBDead;
    // Sources whose chemical signal reached the recruitment threshold of the
    // cell kind this step.
    int _nSourcesMac, _nSourcesTgam, _nSourcesTcyt, _nSourcesTreg;
    int _nMacStat1, _nMacStat1Resting, _nMacStat1Infected, _nMacStat1CInfected, _nMacStat1Active,
        _nMacStat1Dead;
    int _nMacDeact, _nMacDeactResting, _nMacDeactInfected, _nMacDeactCInfected, _nMacDeactActive,
        _nMacDeactDead;
    int _nMgStat1, _nMgStat1Ramified, _nMgStat1Resting, _nMgStat1Infected, _nMgStat1CInfected,
        _nMgStat1Active, _nMgStat1Dead;
    int _nMgDeact, _nMgDeactRamified, _nMgDeactResting, _nMgDeactInfected, _nMgDeactCInfected,
        _nMgDeactActive, _nMgDeactDead;
    // Kept in the record for its layout; nothing counts into it.
    int _reserved;
    // Compartments at or above the area threshold of the chemokine field and
    // of the cell density.
    int _area;
    int _areaCellDensity;
    int _nCaseated;
    GrOutcome _outcome[2];
    // Kept in the record for its layout; cleared every step, never counted.
    int _reservedStep[4];
    int _nMgProliferationRamified, _nMgProliferationReactivated;
    // Some bacteria, extracellular or inside a phagocyte, stand in a meningeal
    // compartment this step.
    bool _meningitis;
};
