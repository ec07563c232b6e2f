#pragma once

// The kinds of agent and the states of each kind. The dead state is 0 in every
// enumeration.

enum AgentType { MAC = 0, MG = 1, TGAM = 2, TCYT = 3, TREG = 4 };

enum MacState {
    MAC_DEAD = 0,
    MAC_RESTING = 1,
    MAC_INFECTED = 2,
    MAC_CINFECTED = 3,
    MAC_ACTIVE = 4
};

enum MgState {
    MG_DEAD = 0,
    MG_RAMIFIED = 1,
    MG_RESTING = 2,
    MG_INFECTED = 3,
    MG_CINFECTED = 4,
    MG_ACTIVE = 5
};

enum TgamState { TGAM_DEAD = 0, TGAM_ACTIVE = 1, TGAM_DOWN_REGULATED = 2 };

enum TcytState { TCYT_DEAD = 0, TCYT_ACTIVE = 1, TCYT_DOWN_REGULATED = 2 };

enum TregState { TREG_DEAD = 0, TREG_RESTING = 1 };
