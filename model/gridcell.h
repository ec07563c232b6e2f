#pragma once

#include <iosfwd>
#include <string>

#include "params/params.h"

class Agent;
class GrGrid;

// One compartment of the tissue, 20 micrometres wide. It holds at most two
// agents (never two phagocytes), its extracellular bacteria and its killing
// count; the chemical fields live in the grid and are read through it, so a
// compartment of one grid can read or write the fields of another grid of the
// same shape (agents of the current grid secrete into the secretion grid).
class GridCell {
public:
    GridCell();

    int getRow() const { return _row; }
    int getCol() const { return _col; }

    bool isSource() const { return _source; }
    void setSource(bool source) { _source = source; }
    bool isMeninges() const { return _meninges; }
    void setMeninges(bool meninges) { _meninges = meninges; }

    int getNrKillings() const { return _nrKillings; }
    void incNrKillings() { _nrKillings++; }
    // Caseated once GR.nrKillingsCaseation killings happened here. A pass
    // over many compartments reads the parameter once and gives it.
    bool isCaseated() const {
        return isCaseated(Params::getInstance()->getParam(PARAM_GR_NR_KILLINGS_CASEATION));
    }
    bool isCaseated(int killingsForCaseation) const { return _nrKillings >= killingsForCaseation; }

    int getNrRecruitments() const { return _nrRecruitments; }
    void incNrRecruitments() { _nrRecruitments++; }
    int getNrSecretions() const { return _nrSecretions; }
    void incNrSecretions() { _nrSecretions++; }

    double getExtMtb() const { return _extMtb; }
    void setExtMtb(double extMtb) { _extMtb = extMtb; }
    void incExtMtb(double amount) { _extMtb += amount; }

    // The agent in slot 0 or 1, or null. The compartment does not own it.
    Agent* getAgent(int slot) const { return _agent[slot]; }
    int getNumberOfAgents() const { return (_agent[0] != nullptr) + (_agent[1] != nullptr); }
    // Places the agent if the compartment takes it: not full, not caseated and
    // at most one phagocyte. Neither checks for the agent already being here
    // nor changes the agent's own position.
    bool addAgent(Agent* pAgent);
    void removeAgent(const Agent* pAgent);
    // Restores a saved slot layout: the agents already in the compartment,
    // each in its saved slot (an empty slot 0 is kept empty).
    void setSlots(Agent* pSlot0, Agent* pSlot1) {
        _agent[0] = pSlot0;
        _agent[1] = pSlot1;
    }

    // Caseated, holding an agent, or holding bacteria that are above 0 in
    // single precision.
    bool isOccupied() const {
        return isOccupied(Params::getInstance()->getParam(PARAM_GR_NR_KILLINGS_CASEATION));
    }
    bool isOccupied(int killingsForCaseation) const {
        return isCaseated(killingsForCaseation) || getNumberOfAgents() > 0 ||
               static_cast<float>(_extMtb) > 0.0f;
    }
    // Occupied compartments of the 3 x 3 block around this one, itself
    // included, clipped at the edges of the grid.
    int getOccupiedNeighborCount(const GrGrid& grid) const;
    // The occupied neighbour count over 9, also at the edges.
    float getCellDensity(const GrGrid& grid) const;

    // The ratio of a chemokine's secretion rate (CCL5, CXCL9) to that of
    // CCL2, which gives its amount from the CCL2 field; 0 when no CCL2 is
    // secreted, so that a zero rate never divides.
    static double ratioToCCL2(ParamDoubleType rate) {
        const Params* pParams = Params::getInstance();
        const double dCCL2 = pParams->getParam(PARAM_MAC_D_CCL2);
        return dCCL2 == 0.0 ? 0.0 : pParams->getParam(rate) / dCCL2;
    }

    // Molecules per compartment in the given grid's fields.
    double getTNF(const GrGrid& grid) const;
    double getCCL2(const GrGrid& grid) const;
    // CCL5 and CXCL9 are not stored: they are fixed multiples of the chemokine
    // field, in the ratio of their secretion rates to that of CCL2 (0 when
    // macrophages secrete no CCL2).
    double getCCL5(const GrGrid& grid) const;
    double getCXCL9(const GrGrid& grid) const;
    void incTNF(GrGrid& grid, double amount) const;
    void incCCL2(GrGrid& grid, double amount) const;

    void serialize(std::ostream& out) const;
    // Reads the record and empties both slots. Refuses (and changes nothing)
    // a record with a bad frame, a row or column outside the grid, a flag
    // other than 0 or 1, or a negative count.
    bool deserialize(std::istream& in);

    static const std::string _ClassName;

private:
    friend class GrGrid;

    int _row;
    int _col;
    bool _source;
    bool _meninges;
    int _nrKillings;
    int _nrRecruitments;
    int _nrSecretions;
    double _extMtb;
    Agent* _agent[2];
};
