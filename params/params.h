#pragma once

#include <bitset>
#include <climits>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "params/paramitfc.h"
#include "params/paramtypes.h"
#include "params/paramvalueitem.h"

namespace tinyxml2 {
class XMLElement;
}

struct ParamNodeInfo {
    int _parent;  // ParamNodeType of the enclosing group, -1 for the root
    const char* _name;
    const char* _description;
    bool _required;
};

struct ParamRealInfo {
    ParamNodeType _node;
    const char* _name;
    const char* _description;
    const char* _unit;
    bool _hasDefault;
    double _defaultValue;
    bool _checkUnitRange;
};

struct ParamIntInfo {
    ParamNodeType _node;
    const char* _name;
    const char* _description;
    const char* _unit;
    bool _hasDefault;
    int _defaultValue;
    bool _checkNonNegative;
};

struct ParamPosInfo {
    ParamNodeType _node;
    const char* _name;
    const char* _description;
    bool _hasDefault;
    ParamPosSequence _defaultValue;
};

// The single parameter set of the model. Values come from an XML file whose
// layout mirrors the parameter tree; every problem in a file is reported as
// one line on standard error and a rejected file leaves the previous values.
class Params : public ParamItfc {
public:
    // The one parameter set, created on first use. Inline: model code reads
    // parameters at the point of use, many times per step.
    static Params* getInstance() { return _pInstance ? _pInstance : createInstance(); }

    // Where the reader's messages go, one line each (by default standard
    // error, with an end of line); returns the previous receiver.
    using Reporter = std::function<void(const std::string&)>;
    static Reporter setReporter(Reporter reporter);
    // Sends one line to that receiver.
    static void report(const std::string& line);
    ~Params() override;

    void setDefaults();
    void computeParams();
    void defineRecruitmentWeight(ParamDoubleType target, ParamDoubleType divisor);

    bool load(const char* fileName) override;
    bool save(const char* fileName) const override;
    // A parameter set apart from the singleton, with the defaults.
    std::unique_ptr<ParamItfc> createFresh() const override;
    // Also takes which values the other set's file gave.
    void assign(const ParamItfc& other) override;
    // Writes the file's text to a stream (what save writes).
    void save(std::ostream& out) const;

    // Sets one parameter, named "GROUP.attribute" as in the file, from its text,
    // with the checks and messages a parameter file applies to that attribute,
    // then derives the values as after a load. Position lists cannot be set this
    // way. A refused value is reported on standard error and leaves every value
    // and given-bit as it was.
    bool setParam(const std::string& name, const std::string& value) override;

    // Whether the last load took a valid value for the parameter from the file.
    // The largest diffusivity (cm^2/s) the explicit diffusion scheme takes
    // without oscillating.
    static double maxStableDiffusivity();

    bool isGiven(ParamDoubleType param) const { return _realGiven[param]; }
    bool isGiven(ParamIntType param) const { return _intGiven[param]; }
    bool isGiven(ParamPosSequenceType param) const { return _posGiven[param]; }

    const ParamNodeItem* getNodeItem(ParamNodeType node) const { return _nodeItems[node]; }
    const ParamValueItem* getItem(ParamDoubleType param) const { return _realItems[param]; }
    const ParamValueItem* getItem(ParamIntType param) const { return _intItems[param]; }
    const ParamValueItem* getItem(ParamPosSequenceType param) const { return _posItems[param]; }

    // The last time step a run can reach (2^26 steps of 10 minutes, about
    // 1270 years), and the longest agent lifetime or timer the model adds to
    // a time step without overflowing an int.
    static constexpr int _MAX_TIME = 1 << 26;
    static constexpr int _MAX_PERIOD = INT_MAX - _MAX_TIME;

    static const ParamNodeInfo _nodeInfo[PARAM_NODE_COUNT];
    static const ParamRealInfo _nodeRealInfo[PARAM_DOUBLE_COUNT];
    static const ParamIntInfo _nodeIntInfo[PARAM_INT_COUNT];
    static const ParamPosInfo _nodePosInfo[PARAM_POS_SEQUENCE_COUNT];

protected:
    virtual bool readParam(const tinyxml2::XMLElement* pElement, ParamDoubleType param);
    virtual bool readParam(const tinyxml2::XMLElement* pElement, ParamIntType param);
    virtual bool readParam(const tinyxml2::XMLElement* pElement, ParamPosSequenceType param);
    virtual bool readParam(const tinyxml2::XMLElement* pElement, ParamNodeType node);
    virtual bool checkParams() const;
    virtual void writeParam(std::ostream& out, int depth, ParamDoubleType param) const;
    virtual void writeParam(std::ostream& out, int depth, ParamIntType param) const;
    virtual void writeParam(std::ostream& out, int depth, ParamPosSequenceType param) const;
    virtual void writeParam(std::ostream& out, int depth, ParamNodeType node) const;

    bool readParam(const tinyxml2::XMLElement* pElement, const char* attributeName, int* pValue);
    // Warns of each attribute and child element of a node's element that
    // the parameter set does not know; the load goes on.
    void warnUnknownNames(const tinyxml2::XMLElement* pElement, ParamNodeType node) const;
    bool movementBonusFactorCheck(ParamDoubleType param, const std::string& who) const;
    bool checkArithmetic() const;
    // Warns, without refusing the file, when a diffusivity is beyond what the
    // explicit scheme with 6-second sub-steps can take.
    void warnUnstableDiffusion(ParamDoubleType param) const;
    static void doIndentation(std::ostream& out, int count);

private:
    Params();
    static Params* createInstance();

    static Params* _pInstance;

    std::vector<ParamNodeItem*> _nodeItems;
    std::vector<ParamValueItem*> _realItems;
    std::vector<ParamValueItem*> _intItems;
    std::vector<ParamValueItem*> _posItems;

    std::bitset<PARAM_DOUBLE_COUNT> _realGiven;
    std::bitset<PARAM_INT_COUNT> _intGiven;
    std::bitset<PARAM_POS_SEQUENCE_COUNT> _posGiven;
};
