#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

class Simulation;

// Parameter overrides from a step on (--at DAY:GROUP.attribute=VALUE). Each
// takes effect once its step has been taken and that step's files written,
// as a save, --set of the value and a load would: the state is written to
// memory, the overrides are set and the state is read back under them. One
// that falls on or before the step a run starts from holds from its first
// step. Both run loops apply them through the simulation thread's code, so a
// run with interventions gives the same rows in both programs.
class InterventionSchedule {
public:
    struct Intervention {
        int _day = 0;
        int _step = 0;            // the last step of day _day
        std::string _assignment;  // GROUP.attribute=VALUE
        // DAY:GROUP.attribute=VALUE, as given.
        std::string text() const { return std::to_string(_day) + ":" + _assignment; }
    };

    InterventionSchedule() = default;
    // Sorted by step; those of one step in the order given.
    explicit InterventionSchedule(std::vector<Intervention> interventions)
        : _interventions(std::move(interventions)) {}

    // Applies those whose step is at or before the given one and that have
    // not been applied; the caller holds no lock of the simulation. Returns
    // false, with the reason on err, when one could not be applied.
    bool applyDue(Simulation& simulation, int time, std::ostream& err);
    // Whether one is due at or before this step.
    bool isDue(int time) const {
        return _next < _interventions.size() && _interventions[_next]._step <= time;
    }
    // How many have been applied: the first ones.
    std::size_t applied() const { return _next; }
    bool empty() const { return _interventions.empty(); }

private:
    std::vector<Intervention> _interventions;
    std::size_t _next = 0;
};
