// Params::setParam: one value from outside a parameter file (the command
// line's --set). It goes through the same per-attribute readers as a file, on
// a one-attribute element of the group, so the checks and messages are the
// file's own.
#include <tinyxml2.h>

#include "params/params.h"

bool Params::setParam(const std::string& name, const std::string& value) {
    const std::string::size_type dot = name.find('.');
    const std::string group = dot == std::string::npos ? std::string() : name.substr(0, dot);
    const std::string attribute = dot == std::string::npos ? std::string() : name.substr(dot + 1);

    int node = -1;
    for (int i = 0; i < PARAM_NODE_COUNT; i++) {
        if (group == _nodeInfo[i]._name) {
            node = i;
        }
    }
    int real = -1;
    int integer = -1;
    bool position = false;
    for (int i = 0; node >= 0 && i < PARAM_DOUBLE_COUNT; i++) {
        if (_nodeRealInfo[i]._node == node && attribute == _nodeRealInfo[i]._name) {
            real = i;
        }
    }
    for (int i = 0; node >= 0 && i < PARAM_INT_COUNT; i++) {
        if (_nodeIntInfo[i]._node == node && attribute == _nodeIntInfo[i]._name) {
            integer = i;
        }
    }
    for (int i = 0; node >= 0 && i < PARAM_POS_SEQUENCE_COUNT; i++) {
        position |= _nodePosInfo[i]._node == node && attribute == _nodePosInfo[i]._name;
    }
    if (position) {
        report("The positions '" + name + "' can only be given in a parameter file.");
        return false;
    }
    if (real < 0 && integer < 0) {
        report("Unknown parameter '" + name + "'");
        return false;
    }

    const std::vector<double> savedReals = _realValues;
    const std::vector<int> savedInts = _intValues;
    const auto savedRealGiven = _realGiven;
    const auto savedIntGiven = _intGiven;

    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pElement = doc.NewElement(group.c_str());
    doc.InsertEndChild(pElement);
    pElement->SetAttribute(attribute.c_str(), value.c_str());

    const bool read = real >= 0 ? readParam(pElement, static_cast<ParamDoubleType>(real))
                                : readParam(pElement, static_cast<ParamIntType>(integer));
    // The loaded file passed checkParams, so only this value can fail it.
    bool accepted = read;
    if (read) {
        computeParams();
        accepted = checkParams();
    }
    if (!accepted) {
        _realValues = savedReals;
        _intValues = savedInts;
        _realGiven = savedRealGiven;
        _intGiven = savedIntGiven;
        return false;
    }
    if (real == PARAM_GR_DIFFUSIVITY_TNF || real == PARAM_GR_DIFFUSIVITY_CHEMOKINES) {
        warnUnstableDiffusion(static_cast<ParamDoubleType>(real));
    }
    return true;
}
