/*
 * Collects the numbers of a running simulation, turns them into 24 panel items and saves or
 * restores them as a text record. Agents are counted one at a time into blocks of a total plus one
 * counter per state, while step totals and run-long events go into separate members. Counting
 * changes only the numbers: the value texts stay as they were until updateStatValues() formats
 * them again. Saving and loading walk the same member list in visitCounters(), with a Writer or a
 * Reader as the visitor, so the order of that list is the record format. A record is loaded into a
 * separate object and taken over only once every value and the footer are accepted.
 */
#include "model/grstat.h"

#include <cstdio>
#include <iostream>

#include "model/serialization.h"

// Used for both the header and the footer, on writing and on reading, so changing it changes the
// record format as well as the name.
const std::string GrStat::_ClassName = "GrStat";

namespace {

// The texts of one panel item. Caption and description are copied into the item's label, while the
// explanation is looked up in the table on request. The pointers refer to string literals, so
// nothing here is owned or freed.
struct CaptionDescription {
    const char* caption;
    const char* description;
    const char* explanation;  // every number of the value, in order
};

// Macros, because only literals are joined with their neighbours at compile time; a constant could
// not stand inside the strings below. The order of the states must match the argument order in
// updateStatValue().
#define MAC_STATES "resting, infected, chronically infected, active, dead"
#define MG_STATES "ramified, resting, infected, chronically infected, active, dead"

// Indexed directly by StatEnum, so a row's position is its key: row 10 is "Tgam" because STAT_TGAM
// is 10. A new item needs an enumerator, a row at the same position, a higher _STAT_COUNT and a
// case in updateStatValue(). With a row too few the last entry would hold null pointers, which
// must not be turned into a std::string.
const CaptionDescription STAT_TEXTS[GrStat::_STAT_COUNT] = {
    {"Mac", "Mac (Resting, Infected, Chronically Infected, Active, Dead)",
     "Macrophages in the tissue: all of them - (" MAC_STATES ")"},
    {"Mac (men.)", "Meningeal mac (Resting, Infected, Chronically Infected, Active, Dead)",
     "Macrophages in the meninges: all of them - (" MAC_STATES ")"},
    {"Mac (NFkB)", "NFkB: Mac (Resting, Infected, Chronically Infected, Active, Dead)",
     "Macrophages with NF-kB activated: all of them - (" MAC_STATES ")"},
    {"Mac (stat1)", "stat1: Mac (Resting, Infected, Chronically Infected, Active, Dead)",
     "Macrophages with STAT1 activated (by Tgam): all of them - (" MAC_STATES ")"},
    {"Mac (deact)", "deact: Mac (Resting, Infected, Chronically Infected, Active, Dead)",
     "Macrophages deactivated (by Treg): all of them - (" MAC_STATES ")"},
    {"Mg", "Mg (Ramified, Resting, Infected, Chronically Infected, Active, Dead)",
     "Microglial cells: all of them - (" MG_STATES ")"},
    {"Mg (NFkB)", "NFkB: Mg (Ramified, Resting, Infected, Chronically Infected, Active, Dead)",
     "Microglial cells with NF-kB activated: all of them - (" MG_STATES ")"},
    {"Mg (stat1)", "stat1: Mg (Ramified, Resting, Infected, Chronically Infected, Active, Dead)",
     "Microglial cells with STAT1 activated (by Tgam): all of them - (" MG_STATES ")"},
    {"Mg (deact)", "deact: Mg (Ramified, Resting, Infected, Chronically Infected, Active, Dead)",
     "Microglial cells deactivated (by Treg): all of them - (" MG_STATES ")"},
    {"Mg proliferation", "(Ramified, Reactivated)",
     "Microglial proliferations in this step: (of ramified cells, of reactivated cells)"},
    {"Tgam", "Tgam (Active, Regulated, Dead)",
     "IFN-gamma producing T cells: all of them - (active, down-regulated by Treg, dead)"},
    {"Tcyt", "Tcyt (Resting, Regulated, Dead)",
     "Cytotoxic T cells: all of them - (active, down-regulated by Treg, dead)"},
    {"Treg", "Treg (Resting, Dead)", "Regulatory T cells: all of them - (resting, dead)"},
    {"Mtb.", "(Ext. Mtb, Int. Mtb.)",
     "Bacteria in the tissue: (extracellular, the caseum's included; inside macrophages and "
     "microglia)"},
    {"Mtb. (men.)", "(Ext. Mtb, Int. Mtb.)",
     "Bacteria in the meninges: (extracellular; inside macrophages and microglia)"},
    {"Caseated", "(Caseated compartments, Non-replicating Mtb.)",
     "(caseated compartments; extracellular bacteria held in caseum, which do not replicate)"},
    {"Sources (thold)", "Active (threshold) sources (Mac, Tgam, Tcyt, Treg)",
     "Vascular sources whose chemokines reach the recruitment threshold of each kind in this "
     "step: (macrophages, Tgam, Tcyt, Treg); a caseated source recruits none"},
    {"Apopt", "Apoptosis (TNF, Fas/FasL)",
     "Apoptoses since the start of the run: (macrophages by TNF, cells by Fas/FasL)"},
    {"TNF", "Total TNF", "TNF in the whole tissue (molecules)"},
    {"CCL2", "Total CCL2", "CCL2 in the whole tissue (molecules)"},
    {"CCL5", "Total CCL5", "CCL5 in the whole tissue (molecules)"},
    {"CXCL9", "Total CXCL9", "CXCL9 in the whole tissue (molecules)"},
    {"Gr area", "Granuloma area",
     "Compartments whose CCL2 reaches the area threshold, 0.5 molecules unless the border's "
     "level is moved: the statistics file's AreaTNF"},
    {"Menigitis", "Menigitis",
     "yes: bacteria in a meningeal compartment or inside a phagocyte there in this step"},
};

#undef MAC_STATES
#undef MG_STATES

// A macrophage block: total, resting, infected, chronically infected, active,
// dead.
void countMac(MacState state, int& total, int& resting, int& infected, int& cInfected, int& active,
              int& dead) {
    // The counters come in by reference so that one switch serves all five macrophage blocks. All
    // are plain int references, so the compiler does not notice two swapped arguments; callers
    // must keep the order total, resting, infected, chronically infected, active, dead.
    total++;
    // No default case, so that a compiler which checks enum switches can point out a state added
    // later without a counter.
    switch (state) {
        case MAC_RESTING:
            resting++;
            break;
        case MAC_INFECTED:
            infected++;
            break;
        case MAC_CINFECTED:
            cInfected++;
            break;
        case MAC_ACTIVE:
            active++;
            break;
        case MAC_DEAD:
            dead++;
            break;
    }
}

// A microglia block: total, ramified, resting, infected, chronically
// infected, active, dead.
void countMg(MgState state, int& total, int& ramified, int& resting, int& infected, int& cInfected,
             int& active, int& dead) {
    // Works like countMac(), with the ramified counter directly after the total. A chronically
    // infected cell turns a block of 4 - (1,1,1,0,1,0) into 5 - (1,1,1,1,1,0).
    total++;
    switch (state) {
        case MG_RAMIFIED:
            ramified++;
            break;
        case MG_RESTING:
            resting++;
            break;
        case MG_INFECTED:
            infected++;
            break;
        case MG_CINFECTED:
            cInfected++;
            break;
        case MG_ACTIVE:
            active++;
            break;
        case MG_DEAD:
            dead++;
            break;
    }
}

// The visitor for saving. The overload is picked by the member's type, and each value gets a line
// of its own, which also gives the Reader's >> the whitespace it needs between numbers.
struct Writer {
    std::ostream& out;
    void operator()(const int& value) { out << value << '\n'; }
    // A plain << would by default keep six significant digits and turn 1234567 into 1.23457e+06,
    // so the format of reals is left to Serialization.
    void operator()(const double& value) {
        Serialization::writeReal(out, value);
        out << '\n';
    }
    void operator()(const GrOutcome& value) { out << static_cast<int>(value) << '\n'; }
    // Written as an int, so the text is 0 or 1 even on a stream set to boolalpha, as the Reader
    // expects.
    void operator()(const bool& value) { out << (value ? 1 : 0) << '\n'; }
};

// Reads the counters in the written order. A value that does not parse stops
// the stream and the footer check reports it; a value that parses but cannot
// be an outcome or a flag is reported here, and reading stops.
// Counts lie within what the rest of a run can add to without overflowing,
// totals are amounts; both are named by their place in the record (1 for the
// first value).
struct Reader {
    std::istream& in;
    // Turns false when a value parses but is refused. A value that does not parse leaves this true
    // and shows up only in the state of the stream.
    bool valid = true;
    // Advanced by every overload, even after a failure, so it stays equal to the position in
    // visitCounters(). A bad _totExtMtb is reported as "value 31", after the 30 agent counters.
    int place = 0;
    void operator()(int& value) {
        place++;
        // Testing valid first keeps a refused record from being read any further: the remaining
        // visits then only advance the place. After a failed parse the stream refuses the later
        // reads by itself.
        if (valid && in >> value) {
            valid = Serialization::checkRange("GrStat", "value " + std::to_string(place), value, 0,
                                              Serialization::_MAX_COUNTER);
        }
    }
    void operator()(double& value) {
        place++;
        if (valid && in >> value) {
            valid = Serialization::checkAmount("GrStat", "value " + std::to_string(place), value);
        }
    }
    void operator()(GrOutcome& value) {
        place++;
        // Read as an int, because >> has no overload for the enumeration, and checked before the
        // cast. The check relies on the outcomes being numbered without gaps: 6 is accepted as
        // GR_NONE, 7 is refused.
        int read = 0;
        if (!valid || !(in >> read)) return;
        if (read < GR_CONTAINMENT || read > GR_NONE) {
            std::cerr << "Error deserializing GrStat: the outcome value " << read
                      << " is not an outcome (" << GR_CONTAINMENT << " to " << GR_NONE << ")."
                      << std::endl;
            valid = false;
            return;
        }
        value = static_cast<GrOutcome>(read);
    }
    void operator()(bool& value) {
        place++;
        // Going through an int gives a value such as 2 its own message, where >> into a bool would
        // just fail the stream. The message names meningitis because that is the only bool in the
        // record; a second one would need a way to tell them apart.
        int read = 0;
        if (!valid || !(in >> read)) return;
        if (read != 0 && read != 1) {
            std::cerr << "Error deserializing GrStat: the meningitis value " << read
                      << " is neither 0 nor 1." << std::endl;
            valid = false;
            return;
        }
        value = read == 1;
    }
};

}  // namespace

// Gives every counter a defined value, as the members have no initializers of their own. The two
// reset methods cover the agent blocks and the step values; run-long counters and outcomes are set
// only here, so a new run-long counter must be added to this body.
GrStat::GrStat() : _statLabels(_STAT_COUNT) {
    resetAgentStats();
    reset();
    _nApoptosisFasFasL = 0;
    _nMacApoptosisTNF = _nMrApoptosisTNF = _nMiMciApoptosisTNF = _nMaApoptosisTNF = 0;
    _nMgApoptosisTNF = _nMgrApoptosisTNF = _nMgiMgciApoptosisTNF = _nMgaApoptosisTNF = 0;
    _nMgRamApoptosisTNF = 0;
    _nTcellApoptosisTNF = 0;
    _nMrActivationTNF = _nMiActivationTNF = 0;
    _nMgrActivationTNF = _nMgiActivationTNF = 0;
    _reserved = 0;
    // Neither reset method touches the outcomes, so a verdict stays in its slot from step to step
    // until setOutcome() replaces it.
    _outcome[0] = _outcome[1] = GR_NONE;
    // Has to follow the zeroing above, because updateStatValue() formats the counters. From here
    // on each item has a caption, a description and a value such as "0 - (0,0,0,0,0)".
    for (int i = 0; i < _STAT_COUNT; i++) {
        initStatCaptionDescription(static_cast<StatEnum>(i));
        updateStatValue(static_cast<StatEnum>(i));
    }
}

// Leaves the agent blocks, the run-long counters and the outcomes alone. The panel keeps showing
// the old texts until the next updateStatValues().
void GrStat::reset() {
    _totExtMtb = _totNonRepExtMtb = _totIntMtb = _totExtMtbMen = _totIntMtbMen = 0.0;
    _totTNF = _totCCL2 = _totCCL5 = _totCXCL9 = 0.0;
    _nSourcesMac = _nSourcesTgam = _nSourcesTcyt = _nSourcesTreg = 0;
    _area = _areaCellDensity = _nCaseated = 0;
    for (int& value : _reservedStep) {
        value = 0;
    }
    _nMgProliferationRamified = _nMgProliferationReactivated = 0;
    _meningitis = false;
}

// Needed before every recount, since the update methods only ever add: 100 cells counted twice
// without it would show as 200. Totals and state counters are cleared together so that each total
// remains the sum of its states.
void GrStat::resetAgentStats() {
    _nMac = _nMacResting = _nMacInfected = _nMacCInfected = _nMacActive = _nMacDead = 0;
    _nMacMen = _nMacMenResting = _nMacMenInfected = _nMacMenCInfected = _nMacMenActive =
        _nMacMenDead = 0;
    _nMg = _nMgRamified = _nMgResting = _nMgInfected = _nMgCInfected = _nMgActive = _nMgDead = 0;
    _nTgam = _nTgamActive = _nTgamDownRegulated = _nTgamDead = 0;
    _nTcyt = _nTcytActive = _nTcytDownRegulated = _nTcytDead = 0;
    _nTreg = _nTregResting = _nTregDead = 0;
    _nMacNFkB = _nMacNFkBResting = _nMacNFkBInfected = _nMacNFkBCInfected = _nMacNFkBActive =
        _nMacNFkBDead = 0;
    _nMgNFkB = _nMgNFkBRamified = _nMgNFkBResting = _nMgNFkBInfected = _nMgNFkBCInfected =
        _nMgNFkBActive = _nMgNFkBDead = 0;
    _nMacStat1 = _nMacStat1Resting = _nMacStat1Infected = _nMacStat1CInfected = _nMacStat1Active =
        _nMacStat1Dead = 0;
    _nMacDeact = _nMacDeactResting = _nMacDeactInfected = _nMacDeactCInfected = _nMacDeactActive =
        _nMacDeactDead = 0;
    _nMgStat1 = _nMgStat1Ramified = _nMgStat1Resting = _nMgStat1Infected = _nMgStat1CInfected =
        _nMgStat1Active = _nMgStat1Dead = 0;
    _nMgDeact = _nMgDeactRamified = _nMgDeactResting = _nMgDeactInfected = _nMgDeactCInfected =
        _nMgDeactActive = _nMgDeactDead = 0;
}

// Adds to the general block only. The blocks for meninges, NF-kB, STAT1 and deactivation are
// independent of it, so a cell that belongs in several blocks needs one call for each.
void GrStat::updateMacStatistics(MacState state) {
    countMac(state, _nMac, _nMacResting, _nMacInfected, _nMacCInfected, _nMacActive, _nMacDead);
}

// Does not raise _nMac: a meningeal macrophage enters the general block through its own call of
// updateMacStatistics().
void GrStat::updateMacMeningealStatistics(MacState state) {
    countMac(state, _nMacMen, _nMacMenResting, _nMacMenInfected, _nMacMenCInfected, _nMacMenActive,
             _nMacMenDead);
}

void GrStat::updateMacNFkBStatistics(MacState state) {
    countMac(state, _nMacNFkB, _nMacNFkBResting, _nMacNFkBInfected, _nMacNFkBCInfected,
             _nMacNFkBActive, _nMacNFkBDead);
}

void GrStat::updateMacStat1Statistics(MacState state) {
    countMac(state, _nMacStat1, _nMacStat1Resting, _nMacStat1Infected, _nMacStat1CInfected,
             _nMacStat1Active, _nMacStat1Dead);
}

// A deactivated cell is still sorted by its MacState, because deactivation is not a state of its
// own but a separate block.
void GrStat::updateMacDeactStatistics(MacState state) {
    countMac(state, _nMacDeact, _nMacDeactResting, _nMacDeactInfected, _nMacDeactCInfected,
             _nMacDeactActive, _nMacDeactDead);
}

// The general microglia block, which the three microglia methods below do not feed.
void GrStat::updateMgStatistics(MgState state) {
    countMg(state, _nMg, _nMgRamified, _nMgResting, _nMgInfected, _nMgCInfected, _nMgActive,
            _nMgDead);
}

void GrStat::updateMgNFkBStatistics(MgState state) {
    countMg(state, _nMgNFkB, _nMgNFkBRamified, _nMgNFkBResting, _nMgNFkBInfected, _nMgNFkBCInfected,
            _nMgNFkBActive, _nMgNFkBDead);
}

void GrStat::updateMgStat1Statistics(MgState state) {
    countMg(state, _nMgStat1, _nMgStat1Ramified, _nMgStat1Resting, _nMgStat1Infected,
            _nMgStat1CInfected, _nMgStat1Active, _nMgStat1Dead);
}

void GrStat::updateMgDeactStatistics(MgState state) {
    countMg(state, _nMgDeact, _nMgDeactRamified, _nMgDeactResting, _nMgDeactInfected,
            _nMgDeactCInfected, _nMgDeactActive, _nMgDeactDead);
}

// T cells have state sets of their own and one block per kind, so they are counted directly
// without a shared helper.
void GrStat::updateTgamStatistics(TgamState state) {
    _nTgam++;
    switch (state) {
        case TGAM_ACTIVE:
            _nTgamActive++;
            break;
        case TGAM_DOWN_REGULATED:
            _nTgamDownRegulated++;
            break;
        case TGAM_DEAD:
            _nTgamDead++;
            break;
    }
}

void GrStat::updateTcytStatistics(TcytState state) {
    _nTcyt++;
    switch (state) {
        case TCYT_ACTIVE:
            _nTcytActive++;
            break;
        case TCYT_DOWN_REGULATED:
            _nTcytDownRegulated++;
            break;
        case TCYT_DEAD:
            _nTcytDead++;
            break;
    }
}

// Regulatory T cells have no down-regulated state, which is why their text shows two states where
// Tgam and Tcyt show three.
void GrStat::updateTregStatistics(TregState state) {
    _nTreg++;
    switch (state) {
        case TREG_RESTING:
            _nTregResting++;
            break;
        case TREG_DEAD:
            _nTregDead++;
            break;
    }
}

// Counts over the whole run, as no reset clears these members. The state must be the one before
// death, since that picks the counter. Infected and chronically infected share one: a resting, an
// infected, a chronically infected and an active cell give a total of 4, split 1, 2 and 1.
void GrStat::incMacApoptosisTNF(MacState state) {
    _nMacApoptosisTNF++;
    switch (state) {
        case MAC_RESTING:
            _nMrApoptosisTNF++;
            break;
        case MAC_INFECTED:
        case MAC_CINFECTED:
            _nMiMciApoptosisTNF++;
            break;
        case MAC_ACTIVE:
            _nMaApoptosisTNF++;
            break;
        // Listed to keep the switch complete; a cell passed in as dead is in the total but in none
        // of the parts.
        case MAC_DEAD:
            break;
    }
}

// Follows the macrophage version, with a separate counter for ramified cells. These numbers are
// saved in the record but appear in no panel item.
void GrStat::incMgApoptosisTNF(MgState state) {
    _nMgApoptosisTNF++;
    switch (state) {
        case MG_RAMIFIED:
            _nMgRamApoptosisTNF++;
            break;
        case MG_RESTING:
            _nMgrApoptosisTNF++;
            break;
        case MG_INFECTED:
        case MG_CINFECTED:
            _nMgiMgciApoptosisTNF++;
            break;
        case MG_ACTIVE:
            _nMgaApoptosisTNF++;
            break;
        case MG_DEAD:
            break;
    }
}

const std::string& GrStat::getOutcomeText(GrOutcome outcome) {
    // Listed in the order of GrOutcome, whose value is the index. Both statics live until the
    // program ends, so the returned reference stays valid.
    static const std::string texts[] = {"Containment",   "Containment?",   "Clearance",
                                        "Dissemination", "Dissemination?", "Unknown",
                                        "None"};
    static const std::string none;
    // Guards the array index, as a cast can produce a value outside the enumeration; such a value
    // gives an empty text.
    if (outcome < GR_CONTAINMENT || outcome > GR_NONE) {
        return none;
    }
    return texts[outcome];
}

void GrStat::initStatCaptionDescription(StatEnum item) {
    // The constructor casts a loop index to StatEnum and other callers may cast too, so the range
    // is checked before it indexes the table and the labels.
    if (item < 0 || item >= _STAT_COUNT) {
        return;
    }
    _statLabels[item]._caption = STAT_TEXTS[item].caption;
    _statLabels[item]._description = STAT_TEXTS[item].description;
}

std::string GrStat::getStatExplanation(int index) const {
    // Returned by value because the table holds character pointers, not strings. An index outside
    // 0 to 23 gives an empty text.
    return index >= 0 && index < _STAT_COUNT ? STAT_TEXTS[index].explanation : std::string();
}

// Must run after counting and before the texts are shown, because getStatValue() returns the
// stored text. Although const, it writes the mutable labels, so two threads must not call it on
// the same object at once.
void GrStat::updateStatValues() const {
    for (int i = 0; i < _STAT_COUNT; i++) {
        updateStatValue(static_cast<StatEnum>(i));
    }
}

void GrStat::updateStatValue(StatEnum item) const {
    // Large enough for the longest text: a double printed with %.2f takes at most 313 characters,
    // sign included, so a pair with brackets and comma stays below 640. snprintf would cut off
    // anything longer and still end the text.
    char buffer[1024];
    const std::size_t size = sizeof buffer;
    // Total first, then the states in the order the description names them: "12 - (5,3,2,1,1)" is
    // 12 cells, 5 of them resting and 1 dead. The arguments are not converted to fit the format,
    // so counters need %d and amounts %.2f.
    const char* macFormat = "%d - (%d,%d,%d,%d,%d)";
    const char* mgFormat = "%d - (%d,%d,%d,%d,%d,%d)";
    switch (item) {
        case STAT_MAC:
            std::snprintf(buffer, size, macFormat, _nMac, _nMacResting, _nMacInfected,
                          _nMacCInfected, _nMacActive, _nMacDead);
            break;
        case STAT_MAC_MENINGEAL:
            std::snprintf(buffer, size, macFormat, _nMacMen, _nMacMenResting, _nMacMenInfected,
                          _nMacMenCInfected, _nMacMenActive, _nMacMenDead);
            break;
        case STAT_MAC_NFKB:
            std::snprintf(buffer, size, macFormat, _nMacNFkB, _nMacNFkBResting, _nMacNFkBInfected,
                          _nMacNFkBCInfected, _nMacNFkBActive, _nMacNFkBDead);
            break;
        case STAT_MAC_STAT1:
            std::snprintf(buffer, size, macFormat, _nMacStat1, _nMacStat1Resting,
                          _nMacStat1Infected, _nMacStat1CInfected, _nMacStat1Active,
                          _nMacStat1Dead);
            break;
        case STAT_MAC_DEACT:
            std::snprintf(buffer, size, macFormat, _nMacDeact, _nMacDeactResting,
                          _nMacDeactInfected, _nMacDeactCInfected, _nMacDeactActive,
                          _nMacDeactDead);
            break;
        case STAT_MG:
            std::snprintf(buffer, size, mgFormat, _nMg, _nMgRamified, _nMgResting, _nMgInfected,
                          _nMgCInfected, _nMgActive, _nMgDead);
            break;
        case STAT_MG_NFKB:
            std::snprintf(buffer, size, mgFormat, _nMgNFkB, _nMgNFkBRamified, _nMgNFkBResting,
                          _nMgNFkBInfected, _nMgNFkBCInfected, _nMgNFkBActive, _nMgNFkBDead);
            break;
        case STAT_MG_STAT1:
            std::snprintf(buffer, size, mgFormat, _nMgStat1, _nMgStat1Ramified, _nMgStat1Resting,
                          _nMgStat1Infected, _nMgStat1CInfected, _nMgStat1Active, _nMgStat1Dead);
            break;
        case STAT_MG_DEACT:
            std::snprintf(buffer, size, mgFormat, _nMgDeact, _nMgDeactRamified, _nMgDeactResting,
                          _nMgDeactInfected, _nMgDeactCInfected, _nMgDeactActive, _nMgDeactDead);
            break;
        case STAT_MG_PROLIFERATION:
            std::snprintf(buffer, size, "(%d,%d)", _nMgProliferationRamified,
                          _nMgProliferationReactivated);
            break;
        case STAT_TGAM:
            std::snprintf(buffer, size, "%d - (%d,%d,%d)", _nTgam, _nTgamActive,
                          _nTgamDownRegulated, _nTgamDead);
            break;
        case STAT_TCYT:
            std::snprintf(buffer, size, "%d - (%d,%d,%d)", _nTcyt, _nTcytActive,
                          _nTcytDownRegulated, _nTcytDead);
            break;
        case STAT_TREG:
            std::snprintf(buffer, size, "%d - (%d,%d)", _nTreg, _nTregResting, _nTregDead);
            break;
        case STAT_MTB:
            // Two decimals are for display only: an amount of 0.004 appears as 0.00 although it is
            // not zero. The record keeps the number itself.
            std::snprintf(buffer, size, "(%.2f,%.2f)", _totExtMtb, _totIntMtb);
            break;
        case STAT_MTB_MENINGEAL:
            std::snprintf(buffer, size, "(%.2f,%.2f)", _totExtMtbMen, _totIntMtbMen);
            break;
        case STAT_CASEATED:
            // Mixes units: a count of compartments, then an amount of bacteria.
            std::snprintf(buffer, size, "(%d,%.2f)", _nCaseated, _totNonRepExtMtb);
            break;
        case STAT_SOURCES:
            std::snprintf(buffer, size, "(%d,%d,%d,%d)", _nSourcesMac, _nSourcesTgam, _nSourcesTcyt,
                          _nSourcesTreg);
            break;
        case STAT_APOPTOSIS:
            // Both numbers run since the start, unlike the step values around them. TNF deaths of
            // microglia and T cells are counted elsewhere and not included.
            std::snprintf(buffer, size, "(%d,%d)", _nMacApoptosisTNF, _nApoptosisFasFasL);
            break;
        case STAT_TNF:
            std::snprintf(buffer, size, "%.2f", _totTNF);
            break;
        case STAT_CCL2:
            std::snprintf(buffer, size, "%.2f", _totCCL2);
            break;
        case STAT_CCL5:
            std::snprintf(buffer, size, "%.2f", _totCCL5);
            break;
        case STAT_CXCL9:
            std::snprintf(buffer, size, "%.2f", _totCXCL9);
            break;
        case STAT_AREA:
            // Only the area from the chemokine field is shown; _areaCellDensity has no panel item
            // and is read through its getter.
            std::snprintf(buffer, size, "%d", _area);
            break;
        case STAT_MENINGITIS:
            std::snprintf(buffer, size, "%s", _meningitis ? "yes" : "no");
            break;
        default:
            // Leaves before the assignment below, since for an unknown item the buffer is unset
            // and the index may lie outside the labels.
            return;
    }
    _statLabels[item]._value = buffer;
}

// The single definition of the record: 110 values without names, known only by position. Moving,
// adding or removing a member shifts the meaning of every later value in records already saved.
// Self is const GrStat when saving and GrStat when loading, so the same list yields read-only or
// writable members. The labels are left out because they can be rebuilt from the counters.
template <typename Self, typename Visitor>
void GrStat::visitCounters(Self& self, Visitor& visit) {
    // Values 1 to 30, the basic agent blocks. A braced list needs elements of one type, which is
    // why counters and amounts go through separate loops.
    for (auto* member : {&self._nMac,
                         &self._nMacResting,
                         &self._nMacInfected,
                         &self._nMacCInfected,
                         &self._nMacActive,
                         &self._nMacDead,
                         &self._nMacMen,
                         &self._nMacMenResting,
                         &self._nMacMenInfected,
                         &self._nMacMenCInfected,
                         &self._nMacMenActive,
                         &self._nMacMenDead,
                         &self._nMg,
                         &self._nMgRamified,
                         &self._nMgResting,
                         &self._nMgInfected,
                         &self._nMgCInfected,
                         &self._nMgActive,
                         &self._nMgDead,
                         &self._nTgam,
                         &self._nTgamActive,
                         &self._nTgamDownRegulated,
                         &self._nTgamDead,
                         &self._nTcyt,
                         &self._nTcytActive,
                         &self._nTcytDownRegulated,
                         &self._nTcytDead,
                         &self._nTreg,
                         &self._nTregResting,
                         &self._nTregDead}) {
        visit(*member);
    }
    // Values 31 to 39, the amounts, which reach the visitor's double overload.
    for (auto* member :
         {&self._totExtMtb, &self._totNonRepExtMtb, &self._totIntMtb, &self._totExtMtbMen,
          &self._totIntMtbMen, &self._totTNF, &self._totCCL2, &self._totCCL5, &self._totCXCL9}) {
        visit(*member);
    }
    // Values 40 to 101. Run-long counters and step counters alternate here, so the order says
    // nothing about when a member is cleared.
    for (auto* member : {&self._nApoptosisFasFasL,  &self._nMacApoptosisTNF,
                         &self._nMrApoptosisTNF,    &self._nMiMciApoptosisTNF,
                         &self._nMaApoptosisTNF,    &self._nMgApoptosisTNF,
                         &self._nMgrApoptosisTNF,   &self._nMgiMgciApoptosisTNF,
                         &self._nMgaApoptosisTNF,   &self._nMgRamApoptosisTNF,
                         &self._nTcellApoptosisTNF, &self._nMrActivationTNF,
                         &self._nMiActivationTNF,   &self._nMacNFkB,
                         &self._nMacNFkBResting,    &self._nMacNFkBInfected,
                         &self._nMacNFkBCInfected,  &self._nMacNFkBActive,
                         &self._nMacNFkBDead,       &self._nMgrActivationTNF,
                         &self._nMgiActivationTNF,  &self._nMgNFkB,
                         &self._nMgNFkBRamified,    &self._nMgNFkBResting,
                         &self._nMgNFkBInfected,    &self._nMgNFkBCInfected,
                         &self._nMgNFkBActive,      &self._nMgNFkBDead,
                         &self._nSourcesMac,        &self._nSourcesTgam,
                         &self._nSourcesTcyt,       &self._nSourcesTreg,
                         &self._nMacStat1,          &self._nMacStat1Resting,
                         &self._nMacStat1Infected,  &self._nMacStat1CInfected,
                         &self._nMacStat1Active,    &self._nMacStat1Dead,
                         &self._nMacDeact,          &self._nMacDeactResting,
                         &self._nMacDeactInfected,  &self._nMacDeactCInfected,
                         &self._nMacDeactActive,    &self._nMacDeactDead,
                         &self._nMgStat1,           &self._nMgStat1Ramified,
                         &self._nMgStat1Resting,    &self._nMgStat1Infected,
                         &self._nMgStat1CInfected,  &self._nMgStat1Active,
                         &self._nMgStat1Dead,       &self._nMgDeact,
                         &self._nMgDeactRamified,   &self._nMgDeactResting,
                         &self._nMgDeactInfected,   &self._nMgDeactCInfected,
                         &self._nMgDeactActive,     &self._nMgDeactDead,
                         &self._reserved,           &self._area,
                         &self._areaCellDensity,    &self._nCaseated}) {
        visit(*member);
    }
    // Values 102 and 103, visited as GrOutcome so that the Reader applies its outcome check and
    // not the counter range.
    visit(self._outcome[0]);
    visit(self._outcome[1]);
    // Values 104 to 109. The four reserved slots must stay in the list even though they hold
    // zeros, or the proliferation counts would be read from the wrong place.
    for (auto* member : {&self._reservedStep[0], &self._reservedStep[1], &self._reservedStep[2],
                         &self._reservedStep[3], &self._nMgProliferationRamified,
                         &self._nMgProliferationReactivated}) {
        visit(*member);
    }
    visit(self._meningitis);
}

// Returns no result; whether the writing worked has to be seen from the state of the stream.
void GrStat::serialize(std::ostream& out) const {
    Serialization::writeHeader(out, _ClassName);
    Writer writer{out};
    visitCounters(*this, writer);
    Serialization::writeFooter(out, _ClassName);
}

bool GrStat::deserialize(std::istream& in) {
    if (!Serialization::readHeader(in, _ClassName)) {
        return false;
    }
    // Read into a fresh record so that a refused record leaves this one as it was.
    GrStat loaded;
    // Only the stream is given; valid and place start from their member defaults, so places count
    // from the first value after the header.
    Reader reader{in};
    visitCounters(loaded, reader);
    // A refused value ends the load before the footer is looked at, and a value that did not parse
    // is caught by the footer check. In both cases the stream is left somewhere inside the record,
    // so the caller cannot simply read on from there.
    if (!reader.valid || !Serialization::readFooter(in, _ClassName)) {
        return false;
    }
    *this = loaded;
    // The assignment also copied the labels of the fresh object, whose texts were made while its
    // counters were zero. Without this call the panel would show zeros beside the loaded numbers.
    updateStatValues();
    return true;
}
