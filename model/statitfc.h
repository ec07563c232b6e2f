#pragma once

#include <string>
#include <vector>

// What the statistics panel shows: a fixed list of items, each a caption, a
// description (the tooltip) and a value text built from the counters.
class StatItfc {
public:
    struct StatItem {
        std::string _caption;
        std::string _description;
        std::string _value;
    };

    virtual ~StatItfc() = default;

    virtual const std::vector<StatItem>& getStatLabels() const = 0;
    virtual const StatItem& getStat(int index) const = 0;
    virtual const std::string& getStatCaption(int index) const = 0;
    virtual const std::string& getStatDescription(int index) const = 0;
    // Every number of the row's value named in order, in plain words (the
    // row's tooltip, after its description); empty where there is none.
    virtual std::string getStatExplanation(int /*index*/) const { return {}; }
    virtual const std::string& getStatValue(int index) const = 0;
    virtual int getStatCount() const = 0;
    // Rebuilds the value text of every item from the counters.
    virtual void updateStatValues() const = 0;
};
