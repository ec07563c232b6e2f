#pragma once

#include <iosfwd>
#include <string>

#include "model/agent.h"
#include "params/paramtypes.h"

// The common base of macrophages (Mac) and microglial cells (Mg): the members
// both keep, the neighbourhood readings their decisions use, the release of
// intracellular bacteria, the move, and every step of their state decisions in
// which the two kinds differ only in parameters. A kind passes its parameter
// names (KindParams) and keeps its own states and statistics counters; the
// shared steps report what happened and the kind sets its next state.
//
// The Moore neighbourhood of a compartment is the 3 x 3 block around it, the
// compartment itself included, clipped at the edges of the grid.
class Phagocyte : public Agent {
public:
    // The parameters of one kind, by name; their values are read at each use.
    struct KindParams {
        ParamDoubleType dCCL2;
        ParamDoubleType dTNF;
        ParamDoubleType thresholdNFkBTNF;
        ParamDoubleType kNFkB;
        ParamDoubleType nrExtMtbUptakeRest;
        ParamDoubleType probKillExtMtbRest;
        ParamDoubleType nrExtMtbNFkB;
        ParamDoubleType nrIntMtbCInf;
        ParamDoubleType nrIntMtbBurstCInf;
        ParamDoubleType probStat1Tgam;
        ParamDoubleType nrExtMtbUptakeAct;
        ParamDoubleType movementBonusFactor;
        ParamIntType maxAgeAct;
        ParamIntType maxTimeReg;
    };
    static const KindParams _MAC_PARAMS;
    static const KindParams _MG_PARAMS;

    // What a shared decision step led to; the kind maps it onto its states.
    enum Outcome {
        OUTCOME_UNCHANGED = 0,  // keeps its state (resting, infected, ...)
        OUTCOME_INFECTED = 1,
        OUTCOME_CINFECTED = 2,
        OUTCOME_ACTIVATED = 3,
        OUTCOME_BURST = 4
    };

    // Before reading a saved state: no bacteria (-1), flags off, times -1.
    Phagocyte();
    Phagocyte(int birthTime, int deathTime, int row, int col, double intMtb, bool NFkB, bool stat1);

    double getIntMtb() const { return _intMtb; }
    void setIntMtb(double intMtb) { _intMtb = intMtb; }
    bool getNFkB() const { return _NFkB; }
    bool getStat1() const { return _stat1; }
    int getActivationTime() const { return _activationTime; }
    int getDeactivationTime() const { return _deactivationTime; }
    bool isDeactivated() const { return _deactivationTime != -1; }

    // What a T cell sharing the compartment acts on (Tgam, Tcyt): the current
    // and the next state as values of the kind's own enumeration (MacState or
    // MgState; dead is 0 in both), and the kind's apoptosis (the next state
    // becomes dead; an infected or chronically infected cell releases half of
    // its bacteria into the neighbourhood).
    virtual int getPhagocyteState() const = 0;
    virtual int getPhagocyteNextState() const = 0;
    virtual void apoptosis(GrGrid& grid) = 0;

    // Agents of type TGAM in the given state in the Moore neighbourhood; both
    // slots of every compartment count.
    int getCountTgam(TgamState state, const GrGrid& grid) const;
    // Extracellular bacteria summed over the Moore neighbourhood, row by row.
    double getExtMtbInMoore(const GrGrid& grid) const;
    // Releases fraction * intracellular bacteria into the Moore neighbourhood:
    // equal shares when there are at least as many bacteria as compartments,
    // otherwise amount / k to each of k = floor(amount) compartments chosen by
    // a shuffle (an amount below 1 is lost). The amount is subtracted from the
    // intracellular bacteria; callers then set them to 0.
    void disperseMtb(GrGrid& grid, double fraction);

    // The "Phagocyte" record around the "Agent" record.
    void serialize(std::ostream& out) const override;
    bool deserialize(std::istream& in) override;

    static const std::string _ClassName;

protected:
    // The phagocyte move: chemotaxis on CCL2 and CCL5 with the kind's bonus
    // factor; leaving the grid kills the cell; with keepInMeninges a cell on a
    // meningeal compartment does not step off the meninges; a target that
    // refuses the cell (full, caseated, holding a phagocyte, or the own
    // compartment) keeps it in place.
    void movePhagocyte(GrGrid& grid, const KindParams& params, bool keepInMeninges);

    // Old age (step 1 of the decision): when time has reached the death time
    // the intracellular bacteria go to the compartment and an active cell
    // counts a killing; returns true, and the kind's next state is dead.
    bool dieOfAge(int time, GrGrid& grid, bool active);
    // Down-regulation by a Treg lasts maxTimeReg steps from the down-
    // regulation; returns true while it lasts (the decision stops there) and
    // clears it once it is over.
    bool isStillDownRegulated(int time, const KindParams& params);
    // NFkB: activated by TNF (occupancy f, one draw when f exceeds the
    // threshold), always on for chronically infected and active cells, or by
    // more bacteria around than nrExtMtbNFkB.
    void updateNFkB(const GrGrid& grid, double f, bool chronicOrActive, const KindParams& params);
    // STAT1 from nearby active Tgam cells: one draw u, set when
    // n * probStat1Tgam > u; never cleared here.
    void updateStat1(const GrGrid& grid, const KindParams& params);
    // Activation at the given time: the cell kills its bacteria and gets the
    // shorter life of an active cell.
    void activate(int time, const KindParams& params);

    // A resting cell: STAT1, then up to nrExtMtbUptakeRest bacteria of its
    // compartment are killed or infect it, then activation with STAT1 and
    // NFkB (which overrides an infection of the same step).
    // Returns OUTCOME_UNCHANGED, OUTCOME_INFECTED or OUTCOME_ACTIVATED.
    Outcome handleRestingPhagocyte(int time, GrGrid& grid, const KindParams& params);
    // An infected cell: growth, further uptake, chronic infection, STAT1 and
    // activation. Returns OUTCOME_UNCHANGED, OUTCOME_CINFECTED or OUTCOME_ACTIVATED.
    Outcome handleInfectedPhagocyte(int time, GrGrid& grid, const KindParams& params);
    // A chronically infected cell: growth; at nrIntMtbBurstCInf it bursts,
    // releasing all its bacteria and counting a killing.
    // Returns OUTCOME_UNCHANGED or OUTCOME_BURST (the cell dies).
    Outcome handleChronicallyInfectedPhagocyte(GrGrid& grid, const KindParams& params);
    // An active cell kills up to nrExtMtbUptakeAct bacteria of its compartment.
    void handleActivatedPhagocyte(GrGrid& grid, const KindParams& params);
    // Apoptosis releases half of the bacteria of an infected or chronically
    // infected cell; the other half dies with it.
    void releaseOnApoptosis(GrGrid& grid, bool infected);
    // Down-regulation by a Treg (for the states the kind allows it in).
    void deactivatePhagocyte(int time);
    // Secretion into the secretion grid: none while down-regulated; with
    // NFkB half rates when resting and full rates otherwise; without NFkB
    // half rates when infected and none otherwise. Every secretion counts on
    // the compartment of the secretion grid.
    void secretePhagocyte(GrGrid& grid, bool resting, bool infected,
                          const KindParams& params) const;
    // The line print writes on standard output: "<kind> - <birth time> - ", the
    // state text, "NFkB, " and "stat1, " when set, then the intracellular
    // bacteria.
    void printPhagocyte(const std::string& className, const char* stateText) const;
    // Reads a kind's current and next state, each of which must lie in 0 to
    // lastState; a value outside is reported on one line and refused.
    static bool readStates(std::istream& in, const std::string& className, int lastState,
                           int& state, int& nextState);

    double _intMtb;
    bool _NFkB;
    bool _stat1;
    int _activationTime;
    int _deactivationTime;
};
