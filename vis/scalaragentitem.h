/*
 * Holds what one compartment contributes to a picture: a mask of flags, pointers to up to two
 * agents, and plain counts and readings. A fresh item is all zero and null; hasBit and setBit take
 * a bit position, not a mask, and there is no call to clear a single bit.
 */
#pragma once

#include <cstdint>

class Agent;

// One compartment's summary for drawing and for the selected compartment.
// Only bits 0 to 31 of _bitMask are used; ScalarAgentItem::BIT_* names them.
class ScalarAgentItem {
public:
    enum Bit {
        BIT_SOURCE = 0,
        BIT_CASEATED = 1,
        BIT_MAC = 2,
        BIT_TGAM = 3,
        BIT_TCYT = 4,
        BIT_TREG = 5,
        BIT_MAC_RESTING = 6,
        BIT_MAC_ACTIVE = 7,
        BIT_MAC_INFECTED = 8,
        BIT_MAC_CINFECTED = 9,
        BIT_TGAM_ACTIVE = 10,
        BIT_TGAM_DOWN_REGULATED = 11,
        BIT_TCYT_ACTIVE = 12,
        BIT_TCYT_DOWN_REGULATED = 13,
        BIT_SOURCE_MAC = 14,
        BIT_SOURCE_TGAM = 15,
        BIT_SOURCE_TCYT = 16,
        BIT_SOURCE_TREG = 17,
        BIT_MAC_NFKB = 18,
        BIT_MAC_STAT1 = 19,
        BIT_EXT_MTB = 20,
        BIT_MENINGES = 21,
        BIT_MG_RAMIFIED = 22,
        BIT_MG_RESTING = 23,
        BIT_MG_ACTIVE = 24,
        BIT_MG_INFECTED = 25,
        BIT_MG_CINFECTED = 26,
        BIT_MG_NFKB = 27,
        BIT_MG_STAT1 = 28,
        BIT_MG = 29,
        BIT_MG_PROLIFERATION = 30,
        BIT_MG_REACTIVATION = 31
    };

    bool hasBit(int bit) const { return (_bitMask >> bit) & 1u; }
    // The one is widened before the shift: as a plain int, shifted by 31, it would turn negative
    // and fill bits 32 to 63 as well.
    void setBit(int bit) { _bitMask |= uint64_t(1) << bit; }

    uint64_t _bitMask = 0;
    // Not owned; the agents must outlive the item or be replaced together with it.
    const Agent* _pAgent[2] = {nullptr, nullptr};
    int _nrKillings = 0;
    int _nrRecruitments = 0;
    int _nrSecretions = 0;
    double _tnf = 0.0;
    double _ccl2 = 0.0;
    double _ccl5 = 0.0;
    double _cxcl9 = 0.0;
    double _extMtb = 0.0;
};
