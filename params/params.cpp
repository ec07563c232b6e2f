#include "params/params.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>
#include <type_traits>

#include "params/modelconstants.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

Params* Params::_pInstance = nullptr;

const ParamNodeInfo Params::_nodeInfo[PARAM_NODE_COUNT] = {
    {-1, "GR", "Lung model parameters", true},
    {PARAM_GR, "Mac", "Macrophage specific parameters", true},
    {PARAM_GR, "Mg", "Microglia specific parameters", true},
    {PARAM_GR, "Tcell", "Tcell specific parameters", true},
    {PARAM_TCELL, "Tgam", "Tgam specific parameters", true},
    {PARAM_TCELL, "Tcyt", "Tcyt specific parameters", true},
    {PARAM_TCELL, "Treg", "Treg specific parameters", true},
    {PARAM_GR, "Mtb", "Mtb specific parameters", true},
    {PARAM_GR, "Init", "Grid initialization", false},
};

const ParamRealInfo Params::_nodeRealInfo[PARAM_DOUBLE_COUNT] = {
    {PARAM_GR, "diffusivityTNF", "TNF diffusivity", "cm^2/s", false, 0.0, false},
    {PARAM_GR, "diffusivityChemokines", "Chemokine diffusivity", "cm^2/s", false, 0.0, false},
    {PARAM_GR, "degRateTNF", "TNF degradation rate (per 6s)", "", false, 0.0, false},
    {PARAM_GR, "degRateChemokines", "Chemokine degradation rate (per 6s)", "", false, 0.0, false},
    {PARAM_GR, "minChemotaxis", "Chemotaxis sensivity range (lower bound)", "#molecules", false,
     0.0, false},
    {PARAM_GR, "maxChemotaxis", "Chemotaxis sensivity range (upper bound)", "#molecules", false,
     0.0, false},
    {PARAM_TGAM, "dTNF", "Secretion rate of TNF", "#molecules/6s", false, 0.0, false},
    {PARAM_TCYT, "dTNF", "Secretion rate of TNF", "#molecules/6s", false, 0.0, false},
    {PARAM_GR, "KD1", "sTNF/TNFR1 dissociation equilibrium constant", "M", false, 0.0, false},
    {PARAM_GR, "kInt1", "sTNF/TNFR1 complex internaliation rate constant", "1/s", false, 0.0,
     false},
    {PARAM_GR, "thresholdApoptosisTNF", "TNF threshold for TNF-induced apoptosis", "fraction",
     false, 0.0, false},
    {PARAM_GR, "kApoptosis", "Rate of apoptosis happening", "1/s", false, 0.0, false},
    {PARAM_GR, "probApoptosisTNF", "Probability of TNF-induced apoptosis", "", false, 0.0, true},
    {PARAM_GR, "effectRecTNF", "Effect of TNF on recruitment", "", true, 1.0, false},
    {PARAM_GR, "effectRecCCL2", "Effect of CCL2 on recruitment", "", true, 0.0, false},
    {PARAM_GR, "effectRecCCL5", "Effect of CCL5 on recruitment", "", true, 0.0, false},
    {PARAM_GR, "effectRecCXCL9", "Effect of CXCL9 on recruitment", "", true, 0.0, false},
    {PARAM_MAC, "dCCL2", "Secretion rate of CCL2", "#molecules/6s", false, 0.0, false},
    {PARAM_MAC, "dCCL5", "Secretion rate of CCL5", "#molecules/6s", false, 0.0, false},
    {PARAM_MAC, "dCXCL9", "Secretion rate of CXCL9", "#molecules/6s", false, 0.0, false},
    {PARAM_MAC, "dTNF", "Secretion rate of TNF", "#molecules/6s", false, 0.0, false},
    {PARAM_MAC, "thresholdNFkBTNF", "TNF threshold for NFkB activation", "fraction", false, 0.0,
     false},
    {PARAM_MAC, "kNFkB", "Rate of NFkB activation", "1/s", false, 0.0, false},
    {PARAM_MAC, "kNFkB_Molecular", "Rate of NFkB activation", "1/s", false, 0.0, false},
    {PARAM_MAC, "nrExtMtbUptakeRest",
     "Number of extracellular bacteria a resting macrophage can uptake/kill", "#bacteria", false,
     0.0, false},
    {PARAM_MAC, "probKillExtMtbRest",
     "Probability of a resting macrophage to kill some extracellular bacteria", "", false, 0.0,
     false},
    {PARAM_MAC, "nrExtMtbNFkB",
     "Number of extracellular bacteria for NFkB activation in an infected macrophage", "#bacteria",
     false, 0.0, false},
    {PARAM_MAC, "nrIntMtbCInf",
     "Number of intracellular bacteria for an infected macrophage to become chronically infected",
     "#bacteria", false, 0.0, false},
    {PARAM_MAC, "nrIntMtbBurstCInf",
     "Number of intracellular bacteria for an chronically infected macrophage to burst",
     "#bacteria", false, 0.0, false},
    {PARAM_MAC, "probStat1Tgam", "Probability of STAT1 activation due to a Tgam cell", "", false,
     0.0, true},
    {PARAM_MAC, "nrExtMtbUptakeAct",
     "Number of extracellular bacteria an active macrophage can uptake and subsequently kill",
     "#bacteria", false, 0.0, false},
    {PARAM_MAC, "thresholdRec", "TNF/chemokine threshold for macrophage recruitment", "", false,
     0.0, false},
    {PARAM_MAC, "probRec", "Probability of recruiting a macrophage", "", false, 0.0, true},
    {PARAM_MAC, "movementBonusFactor",
     "Bonus factor for neighbor compartment with highest chemical concentration", "", true, 1.0,
     false},
    {PARAM_MG, "dCCL2", "Secretion rate of CCL2", "#molecules/6s", false, 0.0, false},
    {PARAM_MG, "dCCL5", "Secretion rate of CCL5", "#molecules/6s", false, 0.0, false},
    {PARAM_MG, "dCXCL9", "Secretion rate of CXCL9", "#molecules/6s", false, 0.0, false},
    {PARAM_MG, "dTNF", "Secretion rate of TNF", "#molecules/6s", false, 0.0, false},
    {PARAM_MG, "thresholdNFkBTNF", "TNF threshold for NFkB activation", "fraction", false, 0.0,
     false},
    {PARAM_MG, "kNFkB", "Rate of NFkB activation", "1/s", false, 0.0, false},
    {PARAM_MG, "kNFkB_Molecular", "Rate of NFkB activation", "1/s", false, 0.0, false},
    {PARAM_MG, "nrExtMtbUptakeRest",
     "Number of extracellular bacteria a resting microglial cell can uptake/kill", "#bacteria",
     false, 0.0, false},
    {PARAM_MG, "probKillExtMtbRest",
     "Probability of a resting microglial cell to kill some extracellular bacteria", "", false, 0.0,
     false},
    {PARAM_MG, "nrExtMtbNFkB",
     "Number of extracellular bacteria for NFkB activation in an infected microglial cell",
     "#bacteria", false, 0.0, false},
    {PARAM_MG, "nrIntMtbCInf",
     "Number of intracellular bacteria for an infected microglial cell to become chronically "
     "infected",
     "#bacteria", false, 0.0, false},
    {PARAM_MG, "nrIntMtbBurstCInf",
     "Number of intracellular bacteria for an chronically infected microglial cell to burst",
     "#bacteria", false, 0.0, false},
    {PARAM_MG, "probStat1Tgam", "Probability of STAT1 activation due to a Tgam cell", "", false,
     0.0, true},
    {PARAM_MG, "nrExtMtbUptakeAct",
     "Number of extracellular bacteria an active microglial cell can uptake and subsequently kill",
     "#bacteria", false, 0.0, false},
    {PARAM_MG, "movementBonusFactor",
     "Bonus factor for neighbor compartment with highest chemical concentration", "", true, 1.0,
     false},
    {PARAM_MG, "thresholdReact",
     "TNF/chemokine threshold for a microglial cell to become reactivated", "#molecules", false,
     0.0, false},
    {PARAM_MG, "thresholdProliferation",
     "TNF/chemokine threshold for a reactivated microglial cell to proliferate", "", false, 0.0,
     false},
    {PARAM_TCELL, "probRec", "Probability of recruiting a T cell", "", false, 0.0, true},
    {PARAM_TCELL, "probMoveToMac",
     "Probability of a T cell moving onto a compartment already containing a macrophage", "", false,
     0.0, true},
    {PARAM_TCELL, "probMoveToMg",
     "Probability of a T cell moving onto a compartment already containing a microglial cell", "",
     false, 0.0, true},
    {PARAM_TCELL, "probMoveToTcell",
     "Probability of a T cell moving onto a compartment already containing another T cell", "",
     false, 0.0, true},
    {PARAM_TCELL, "movementBonusFactor",
     "Bonus factor for neighbor compartment with highest chemical concentration", "", true, 1.0,
     false},
    {PARAM_TGAM, "probApoptosisFasFasL", "Probability of Fas/FasL induced apoptosis by a Tgam cell",
     "", false, 0.0, true},
    {PARAM_TGAM, "thresholdRec", "TNF/chemokine threshold for Tgam recruitment", "", false, 0.0,
     false},
    {PARAM_TGAM, "probRec", "Probability of recruiting a Tgam cell", "", false, 0.0, true},
    {PARAM_TCYT, "thresholdRec", "TNF/chemokine threshold for Tcyt recruitment", "", false, 0.0,
     false},
    {PARAM_TCYT, "probRec", "Probability of recruiting a Tcyt cell", "", false, 0.0, true},
    {PARAM_TCYT, "probKill",
     "Probability of a Tcyt cell killing a (chronically) infected macrophage/microglial cell", "",
     false, 0.0, true},
    {PARAM_TCYT, "probKillCleanly",
     "Probability of a Tcyt cell killing a chronically infected macrophage/microglial cell cleanly",
     "", false, 0.0, true},
    {PARAM_TREG, "thresholdRec", "TNF/chemokine threshold for Treg recruitment", "", false, 0.0,
     false},
    {PARAM_TREG, "probRec", "Probability of recruiting a Treg cell", "", false, 0.0, true},
    {PARAM_MTB, "growthRateIntMtb", "Growth rate of intracellular bacteria", "", false, 0.0, false},
    {PARAM_MTB, "growthRateExtMtb", "Growth rate of extracellular bacteria", "", false, 0.0, false},
    {PARAM_MTB, "growthExtMtbBound",
     "Upper bound on the number of extracellular bacteria used in growth function", "#bacteria",
     false, 0.0, false},
};

const ParamIntInfo Params::_nodeIntInfo[PARAM_INT_COUNT] = {
    {PARAM_GR, "nrSources", "Number of vascular sources on the grid", "", false, 0, true},
    {PARAM_GR, "nrKillingsCaseation", "Number of killings for a compartment to become caseated", "",
     false, 0, true},
    {PARAM_MAC, "maxAge", "Maximal macrophage age", "#timesteps", false, 0, true},
    {PARAM_MAC, "maxAgeAct", "Maximal activated macrophage age", "#timesteps", false, 0, true},
    {PARAM_MAC, "initNumber", "Initial number of resting macrophages on the grid", "", false, 0,
     true},
    {PARAM_MAC, "movementRest",
     "Time required for a resting macrophage to move one micro-compartment", "#timesteps", false, 0,
     true},
    {PARAM_MAC, "movementInf",
     "Time required for an infected macrophage to move one micro-compartment", "#timesteps", false,
     0, true},
    {PARAM_MAC, "movementAct",
     "Time required for an active macrophage to move one micro-compartment", "#timesteps", false, 0,
     true},
    {PARAM_MAC, "maxTimeReg", "Time span during which a macrophage remains down-regulated",
     "#timesteps", false, 0, true},
    {PARAM_MG, "maxAge", "Maximal microglial cell age", "#timesteps", false, 0, true},
    {PARAM_MG, "maxAgeAct", "Maximal activated microglial cell age", "#timesteps", false, 0, true},
    {PARAM_MG, "initNumber", "Initial number of ramified microglial cells on the grid", "", false,
     0, true},
    {PARAM_MG, "movementRest",
     "Time required for a resting microglial cell to move one micro-compartment", "#timesteps",
     false, 0, true},
    {PARAM_MG, "movementInf",
     "Time required for an infected microglial cell to move one micro-compartment", "#timesteps",
     false, 0, true},
    {PARAM_MG, "movementAct",
     "Time required for an active microglial cell to move one micro-compartment", "#timesteps",
     false, 0, true},
    {PARAM_MG, "maxTimeReg", "Time span during which a microglial cell remains down-regulated",
     "#timesteps", false, 0, true},
    {PARAM_MG, "maxTimeNonProliferating",
     "Time span during which a microglial cell cannot proliferate", "#timesteps", false, 0, true},
    {PARAM_MG, "maxProliferations",
     "Maximal number of proliferations a microglial cell can undergo", "", false, 0, true},
    {PARAM_TCELL, "maxAge", "Maximal T cell age", "#timesteps", false, 0, true},
    {PARAM_TCELL, "timeRecEnabled", "Time after which T cell recruitment is enabled", "#timesteps",
     false, 0, true},
    {PARAM_TGAM, "maxTimeReg", "Time span during which a Tgam cell remains down-regulated",
     "#timesteps", false, 0, true},
    {PARAM_TCYT, "maxTimeReg", "Time span during which a Tcyt cell remains down-regulated",
     "#timesteps", false, 0, true},
};
const ParamPosInfo Params::_nodePosInfo[PARAM_POS_SEQUENCE_COUNT] = {
    {PARAM_INIT, "Mac", "Initial position of infected macrophages", true, {{50, 50}}},
    {PARAM_INIT, "Mg", "Initial position of infected microglia", true, {}},
    {PARAM_INIT, "Mtb", "Initial position of extracellular bacteria", true, {}},
};

namespace {

constexpr int kGridSize = ModelConstants::kGridRows;
static_assert(ModelConstants::kGridRows == ModelConstants::kGridCols);

// The explicit diffusion scheme: sub-steps of 6 s on compartments of
// 20 x 20 micrometres (dx^2 = 4e-6 cm^2). It is stable while
// D * dt / dx^2 <= 1/4; a tiny tolerance keeps the limit itself stable.
constexpr double kDiffusionSubStep = ModelConstants::kSubStepSeconds;
constexpr double kCompartmentArea = ModelConstants::kCompartmentAreaCm2;
constexpr double kStabilityLimit = 0.25;

// One line on standard error, flushed.
Params::Reporter& reporter() {
    static Params::Reporter receiver = [](const std::string& message) {
        std::cerr << message << std::endl;
    };
    return receiver;
}

void report(const std::string& message) {
    reporter()(message);
}

std::string attributePath(const XMLElement* pElement, const char* attribute) {
    return std::string(pElement->Name()) + "/@" + attribute;
}

// Edits (insertions, deletions, replacements) between two names, letters
// compared without their case.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); j++) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); i++) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); j++) {
            const std::size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A name the file gives that the parameter set does not know is read as
// nothing: the reader says so once, with the known name closest to it.
void warnUnknown(const char* what, const std::string& path, const std::string& name,
                 const std::vector<std::string>& known) {
    std::string message = std::string("Warning: unknown ") + what + " '" + path + "' is ignored";
    const auto best = std::min_element(known.begin(), known.end(),
                                       [&name](const std::string& x, const std::string& y) {
                                           return editDistance(name, x) < editDistance(name, y);
                                       });
    if (best != known.end()) {
        message += "; the closest known name is '" + *best + "'";
    }
    report(message + ".");
}

std::string attributePath(ParamNodeType node, const char* attribute) {
    return std::string(Params::_nodeInfo[node]._name) + "/@" + attribute;
}

// An attribute's number is its whole text, blanks around it aside: a typo
// must not turn into another value. One leading plus sign is taken, as in
// numbers people write; hexadecimal, digit grouping and trailing text are not.
template <typename T>
bool parseWhole(const char* text, T* pValue) {
    const char* first = text;
    const char* last = text + std::char_traits<char>::length(text);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (first < last && blank(*first)) {
        first++;
    }
    while (last > first && blank(last[-1])) {
        last--;
    }
    if (last - first > 1 && *first == '+' && first[1] != '-') {
        first++;
    }
    T value{};
    const std::from_chars_result result = std::from_chars(first, last, value);
    if (first == last || result.ec != std::errc() || result.ptr != last) {
        return false;
    }
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    *pValue = value;
    return true;
}

// Reads an attribute as a whole number of the type: success, no attribute,
// or not a number of that type (an integer out of range and a real that is
// not finite included).
template <typename T>
tinyxml2::XMLError queryWhole(const XMLElement* pElement, const char* name, T* pValue) {
    const char* text = pElement->Attribute(name);
    if (!text) {
        return tinyxml2::XML_NO_ATTRIBUTE;
    }
    return parseWhole(text, pValue) ? tinyxml2::XML_SUCCESS : tinyxml2::XML_WRONG_ATTRIBUTE_TYPE;
}

// A closed or half-open interval of accepted values, written as a reader
// expects it: "[0, 1]", "(0, 3.73e+295]".
struct Range {
    double low;
    bool lowOpen;
    double high;

    bool contains(double value) const {
        return (lowOpen ? value > low : value >= low) && value <= high;
    }
    std::string text(bool integral) const {
        std::ostringstream out;
        out << (lowOpen ? '(' : '[') << number(low, integral) << ", " << number(high, integral)
            << ']';
        return out.str();
    }
    // Integers in full, reals in default stream formatting.
    static std::string number(double value, bool integral) {
        std::ostringstream out;
        if (integral) {
            out << static_cast<long long>(value);
        } else {
            out << value;
        }
        return out.str();
    }
};

constexpr double kLargest = std::numeric_limits<double>::max();
using ModelConstants::kMolarToMolecules;
// The larger of the two TNF uptakes of a sub-step, per unit of GR.kInt1 at
// full occupancy: the 1500 receptors of a phagocyte, or the 800 of each of up
// to two other cells, times 6 s, times the scale 0.4. An uptake x * T / (K + T)
// leaves T >= 0 for every T >= 0 exactly when x <= K.
constexpr double kUptakePerKInt1 =
    2 * ModelConstants::kCellReceptors * kDiffusionSubStep * ModelConstants::kReceptorScale;

}  // namespace

Params* Params::createInstance() {
    _pInstance = new Params();
    return _pInstance;
}

Params::Params()
    : ParamItfc(PARAM_DOUBLE_COUNT, PARAM_INT_COUNT, PARAM_POS_SEQUENCE_COUNT),
      _nodeItems(PARAM_NODE_COUNT, nullptr),
      _realItems(PARAM_DOUBLE_COUNT, nullptr),
      _intItems(PARAM_INT_COUNT, nullptr),
      _posItems(PARAM_POS_SEQUENCE_COUNT, nullptr) {
    _pRoot = new ParamNodeItem(nullptr, _nodeInfo[PARAM_GR]._name, _nodeInfo[PARAM_GR]._description,
                               PARAM_GR);
    _nodeItems[PARAM_GR] = _pRoot;
    for (int i = 1; i < PARAM_NODE_COUNT; i++) {
        const ParamNodeInfo& info = _nodeInfo[i];
        _nodeItems[i] =
            new ParamNodeItem(_nodeItems[info._parent], info._name, info._description, i);
    }
    for (int i = 0; i < PARAM_DOUBLE_COUNT; i++) {
        const ParamRealInfo& info = _nodeRealInfo[i];
        _realItems[i] = new ParamValueItem(_nodeItems[info._node], info._name, info._description, i,
                                           info._unit, ParamValueItem::PARAM_DOUBLE);
    }
    for (int i = 0; i < PARAM_INT_COUNT; i++) {
        const ParamIntInfo& info = _nodeIntInfo[i];
        _intItems[i] = new ParamValueItem(_nodeItems[info._node], info._name, info._description, i,
                                          info._unit, ParamValueItem::PARAM_INT);
    }
    for (int i = 0; i < PARAM_POS_SEQUENCE_COUNT; i++) {
        const ParamPosInfo& info = _nodePosInfo[i];
        _posItems[i] = new ParamValueItem(_nodeItems[info._node], info._name, info._description, i,
                                          "", ParamValueItem::PARAM_POS_SEQUENCE);
    }
    setDefaults();
}

std::unique_ptr<ParamItfc> Params::createFresh() const {
    return std::unique_ptr<ParamItfc>(new Params());
}

void Params::assign(const ParamItfc& other) {
    ParamItfc::assign(other);
    if (const auto* pOther = dynamic_cast<const Params*>(&other)) {
        _realGiven = pOther->_realGiven;
        _intGiven = pOther->_intGiven;
        _posGiven = pOther->_posGiven;
    }
}

Params::~Params() {
    if (_pInstance == this) {
        _pInstance = nullptr;
    }
}

void Params::setDefaults() {
    for (int i = 0; i < PARAM_DOUBLE_COUNT; i++) {
        _realValues[i] = _nodeRealInfo[i]._defaultValue;
    }
    for (int i = 0; i < PARAM_INT_COUNT; i++) {
        _intValues[i] = _nodeIntInfo[i]._defaultValue;
    }
    for (int i = 0; i < PARAM_POS_SEQUENCE_COUNT; i++) {
        _posValues[i] = _nodePosInfo[i]._defaultValue;
    }
    _realGiven.reset();
    _intGiven.reset();
    _posGiven.reset();
}

void Params::computeParams() {
    // Chemokines count in TNF-equivalent units for recruitment: a macrophage's
    // TNF secretion rate over its secretion rate of that chemokine.
    defineRecruitmentWeight(PARAM_GR_EFFECT_REC_CCL2, PARAM_MAC_D_CCL2);
    defineRecruitmentWeight(PARAM_GR_EFFECT_REC_CCL5, PARAM_MAC_D_CCL5);
    defineRecruitmentWeight(PARAM_GR_EFFECT_REC_CXCL9, PARAM_MAC_D_CXCL9);
}

void Params::defineRecruitmentWeight(ParamDoubleType target, ParamDoubleType divisor) {
    if (_realGiven[target]) {
        return;
    }
    _realValues[target] = _realValues[PARAM_MAC_D_TNF] / _realValues[divisor];
}

void Params::report(const std::string& line) {
    reporter()(line);
}

Params::Reporter Params::setReporter(Reporter receiver) {
    Reporter previous = std::move(reporter());
    reporter() = std::move(receiver);
    return previous;
}

namespace {

// A plain sentence on what tinyxml2 could not read and on which line,
// before the parser's own words.
std::string xmlFaultText(const XMLDocument& doc) {
    const tinyxml2::XMLError error = doc.ErrorID();
    if (error == tinyxml2::XML_ERROR_FILE_NOT_FOUND ||
        error == tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED ||
        error == tinyxml2::XML_ERROR_FILE_READ_ERROR) {
        return "The file cannot be opened or read (does it exist, may it be read?). ";
    }
    if (error == tinyxml2::XML_ERROR_EMPTY_DOCUMENT) {
        return "The file is empty. ";
    }
    std::string what;
    switch (error) {
        case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE:
            what = "an attribute cannot be read (is a quote or an '=' missing?)";
            break;
        case tinyxml2::XML_ERROR_PARSING_ELEMENT:
            what =
                "an element cannot be read (is a '>', a '/' or a quote missing, here or in "
                "the attribute before it?)";
            break;
        case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT:
            what =
                "an element is not closed before its parent's end tag (is a '/>' or an end "
                "tag missing?)";
            break;
        case tinyxml2::XML_ERROR_PARSING_COMMENT:
            what = "a comment is not closed with '-->'";
            break;
        default:
            what = "the text cannot be read as XML";
            break;
    }
    return "The file is not well-formed XML: on line " + std::to_string(doc.ErrorLineNum()) + " " +
           what + ". ";
}

}  // namespace

bool Params::load(const char* fileName) {
    const std::vector<double> savedReals = _realValues;
    const std::vector<int> savedInts = _intValues;
    const std::vector<ParamPosSequence> savedPos = _posValues;

    XMLDocument doc;
    if (doc.LoadFile(fileName) != tinyxml2::XML_SUCCESS) {
        report(xmlFaultText(doc) + doc.ErrorStr() + " '" + fileName + "'");
        return false;
    }

    const XMLElement* pRoot = doc.FirstChildElement();
    if (!pRoot || std::string(pRoot->Name()) != _nodeInfo[PARAM_GR]._name) {
        report(std::string("Expected root element with name '") + _nodeInfo[PARAM_GR]._name + "'.");
        return false;
    }

    setDefaults();
    bool read = readParam(pRoot, PARAM_GR);
    computeParams();
    bool checked = checkParams();

    if (!read || !checked) {
        _realValues = savedReals;
        _intValues = savedInts;
        _posValues = savedPos;
        return false;
    }
    warnUnstableDiffusion(PARAM_GR_DIFFUSIVITY_TNF);
    warnUnstableDiffusion(PARAM_GR_DIFFUSIVITY_CHEMOKINES);
    return true;
}

double Params::maxStableDiffusivity() {
    return kStabilityLimit * kCompartmentArea / kDiffusionSubStep;
}

void Params::warnUnstableDiffusion(ParamDoubleType param) const {
    const double value = _realValues[param];
    if (value * kDiffusionSubStep / kCompartmentArea <= kStabilityLimit * (1.0 + 1e-12)) {
        return;
    }
    const ParamRealInfo& info = _nodeRealInfo[param];
    std::ostringstream message;
    message << "Warning: " << _nodeInfo[info._node]._name << "/@" << info._name << " = " << value
            << " " << info._unit << " is above " << maxStableDiffusivity() << " " << info._unit
            << ", the limit of the explicit diffusion (D * 6 s / 4e-6 cm^2 <= 0.25); the field "
               "will oscillate.";
    report(message.str());
}

bool Params::readParam(const XMLElement* pElement, ParamNodeType node) {
    warnUnknownNames(pElement, node);
    bool result = true;
    for (const ParamItem* pItem : _nodeItems[node]->getChildren()) {
        if (pItem->isNodeItem()) {
            const ParamNodeInfo& info = _nodeInfo[pItem->getIndex()];
            const XMLElement* pChild = pElement->FirstChildElement(info._name);
            if (pChild) {
                result &= readParam(pChild, static_cast<ParamNodeType>(pItem->getIndex()));
            } else if (info._required) {
                report(std::string("Expected element with name '") + info._name +
                       "' as a child of '" + pElement->Name() + "'.");
                result = false;
            }
            continue;
        }
        const auto* pValueItem = static_cast<const ParamValueItem*>(pItem);
        switch (pValueItem->getType()) {
            case ParamValueItem::PARAM_DOUBLE:
                result &= readParam(pElement, static_cast<ParamDoubleType>(pItem->getIndex()));
                break;
            case ParamValueItem::PARAM_INT:
                result &= readParam(pElement, static_cast<ParamIntType>(pItem->getIndex()));
                break;
            case ParamValueItem::PARAM_POS_SEQUENCE:
                result &= readParam(pElement, static_cast<ParamPosSequenceType>(pItem->getIndex()));
                break;
        }
    }
    return result;
}

void Params::warnUnknownNames(const XMLElement* pElement, ParamNodeType node) const {
    std::vector<std::string> attributes;
    std::vector<std::string> elements;
    for (const ParamItem* pItem : _nodeItems[node]->getChildren()) {
        if (pItem->isNodeItem()) {
            elements.emplace_back(_nodeInfo[pItem->getIndex()]._name);
            continue;
        }
        switch (static_cast<const ParamValueItem*>(pItem)->getType()) {
            case ParamValueItem::PARAM_DOUBLE:
                attributes.emplace_back(_nodeRealInfo[pItem->getIndex()]._name);
                break;
            case ParamValueItem::PARAM_INT:
                attributes.emplace_back(_nodeIntInfo[pItem->getIndex()]._name);
                break;
            case ParamValueItem::PARAM_POS_SEQUENCE:
                elements.emplace_back(_nodePosInfo[pItem->getIndex()]._name);
                break;
        }
    }
    const auto known = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const tinyxml2::XMLAttribute* pAttribute = pElement->FirstAttribute(); pAttribute;
         pAttribute = pAttribute->Next()) {
        if (!known(attributes, pAttribute->Name())) {
            warnUnknown("attribute", attributePath(pElement, pAttribute->Name()),
                        pAttribute->Name(), attributes);
        }
    }
    std::set<std::string> warned;
    for (const XMLElement* pChild = pElement->FirstChildElement(); pChild;
         pChild = pChild->NextSiblingElement()) {
        if (!known(elements, pChild->Name()) && warned.insert(pChild->Name()).second) {
            warnUnknown("element", std::string(pElement->Name()) + "/" + pChild->Name(),
                        pChild->Name(), elements);
        }
    }
}

bool Params::readParam(const XMLElement* pElement, ParamDoubleType param) {
    const ParamRealInfo& info = _nodeRealInfo[param];
    _realGiven[param] = true;

    switch (queryWhole(pElement, info._name, &_realValues[param])) {
        case tinyxml2::XML_SUCCESS:
            break;
        case tinyxml2::XML_NO_ATTRIBUTE:
            if (info._hasDefault) {
                _realValues[param] = info._defaultValue;
                _realGiven[param] = false;
                break;
            }
            report("Expected attribute '" + attributePath(pElement, info._name) + "'");
            _realGiven[param] = false;
            return false;
        default:
            report("Value of attribute '" + attributePath(pElement, info._name) +
                   "' must be a double");
            _realGiven[param] = false;
            return false;
    }

    const double value = _realValues[param];
    if (info._checkUnitRange && !(value >= 0.0 && value <= 1.0)) {
        report("Value of attribute '" + attributePath(pElement, info._name) +
               "' must be in the range [0,1]");
        _realGiven[param] = false;
        return false;
    }
    return true;
}

bool Params::readParam(const XMLElement* pElement, ParamIntType param) {
    const ParamIntInfo& info = _nodeIntInfo[param];
    _intGiven[param] = true;

    switch (queryWhole(pElement, info._name, &_intValues[param])) {
        case tinyxml2::XML_SUCCESS:
            break;
        case tinyxml2::XML_NO_ATTRIBUTE:
            if (info._hasDefault) {
                _intValues[param] = info._defaultValue;
                _intGiven[param] = false;
                break;
            }
            report("Expected attribute '" + attributePath(pElement, info._name) + "'");
            _intGiven[param] = false;
            return false;
        default:
            report("Value of attribute '" + attributePath(pElement, info._name) +
                   "' must be an integer");
            _intGiven[param] = false;
            return false;
    }

    if (info._checkNonNegative && _intValues[param] < 0) {
        report("Value of attribute '" + attributePath(pElement, info._name) +
               "' must be a positive integer");
        _intGiven[param] = false;
        return false;
    }
    return true;
}

bool Params::readParam(const XMLElement* pElement, const char* attributeName, int* pValue) {
    switch (queryWhole(pElement, attributeName, pValue)) {
        case tinyxml2::XML_SUCCESS:
            return true;
        case tinyxml2::XML_NO_ATTRIBUTE:
            report("Expected attribute '" + attributePath(pElement, attributeName) + "'");
            return false;
        default:
            report("Value of attribute '" + attributePath(pElement, attributeName) +
                   "' must be an integer");
            return false;
    }
}

bool Params::readParam(const XMLElement* pElement, ParamPosSequenceType param) {
    const ParamPosInfo& info = _nodePosInfo[param];
    bool result = true;
    bool taken = false;

    for (const XMLElement* pChild = pElement->FirstChildElement(info._name); pChild;
         pChild = pChild->NextSiblingElement(info._name)) {
        int row = 0;
        int col = 0;
        const bool rowRead = readParam(pChild, "row", &row);
        const bool colRead = readParam(pChild, "col", &col);

        if (row < 0 || row >= kGridSize || col < 0 || col >= kGridSize) {
            std::ostringstream message;
            message << "Position (" << row << "," << col << ") is out of range";
            report(message.str());
            result = false;
            continue;
        }

        result = result && rowRead && colRead;
        if (!taken) {
            _posValues[param].clear();
            taken = true;
        }
        _posValues[param].emplace_back(row, col);
    }

    _posGiven[param] = taken && result;
    return result;
}

bool Params::checkParams() const {
    bool result = movementBonusFactorCheck(PARAM_MAC_MOVEMENT_BONUS_FACTOR, "macrophage");
    result &= movementBonusFactorCheck(PARAM_MG_MOVEMENT_BONUS_FACTOR, "microglial cell");
    result &= movementBonusFactorCheck(PARAM_TCELL_MOVEMENT_BONUS_FACTOR, "T cell");
    result &= checkArithmetic();
    return result;
}

// Values of the right type that the model's arithmetic cannot take: they would
// make it compute NaN or an infinity, or overflow a time step. Each range is
// what the formula that uses the parameter needs (listed in data/README.md).
// Only values read from the file are checked; one that was refused already
// has its message.
bool Params::checkArithmetic() const {
    const Range nonNegative{0.0, false, kLargest};
    const Range positive{0.0, true, kLargest};
    const Range fraction{0.0, false, 1.0};
    // Agent lifetimes and timers are added to time steps up to _MAX_TIME.
    const Range period{0.0, false, static_cast<double>(_MAX_PERIOD)};
    // A birth time is drawn from [-maxAge, -2] for the initial cells and from
    // [1, maxAge - 1] steps ago for recruited T cells: both need maxAge >= 2.
    const Range age{2.0, false, static_cast<double>(_MAX_PERIOD)};

    const std::pair<ParamDoubleType, Range> reals[] = {
        // The diffusion number D * 6 s / 4e-6 cm^2 of a negative D makes the
        // explicit scheme diverge; it must also be a finite number.
        {PARAM_GR_DIFFUSIVITY_TNF, {0.0, false, kLargest / (kDiffusionSubStep / kCompartmentArea)}},
        {PARAM_GR_DIFFUSIVITY_CHEMOKINES,
         {0.0, false, kLargest / (kDiffusionSubStep / kCompartmentArea)}},
        // The fraction of a field kept per sub-step: above 1 it grows without
        // bound over 100 sub-steps a step, below 0 it flips sign.
        {PARAM_GR_DEG_RATE_TNF, fraction},
        {PARAM_GR_DEG_RATE_CHEMOKINES, fraction},
        // The receptor occupancy x / (KD1 * kMolarToMolecules + x) is 0/0 at KD1 = 0.
        {PARAM_GR_KD1, {0.0, true, kLargest / kMolarToMolecules}},
        // Negative secretion empties a compartment below 0, where the
        // occupancy's denominator can reach 0.
        {PARAM_TGAM_D_TNF, nonNegative},
        {PARAM_TCYT_D_TNF, nonNegative},
        {PARAM_MAC_D_CCL2, nonNegative},
        {PARAM_MAC_D_CCL5, nonNegative},
        {PARAM_MAC_D_CXCL9, nonNegative},
        {PARAM_MAC_D_TNF, nonNegative},
        {PARAM_MG_D_CCL2, nonNegative},
        {PARAM_MG_D_CCL5, nonNegative},
        {PARAM_MG_D_CXCL9, nonNegative},
        {PARAM_MG_D_TNF, nonNegative},
        // Taking up a negative number of bacteria makes negative bacteria.
        {PARAM_MAC_NR_EXT_MTB_UPTAKE_REST, nonNegative},
        {PARAM_MAC_NR_EXT_MTB_UPTAKE_ACT, nonNegative},
        {PARAM_MG_NR_EXT_MTB_UPTAKE_REST, nonNegative},
        {PARAM_MG_NR_EXT_MTB_UPTAKE_ACT, nonNegative},
        {PARAM_MTB_GROWTH_RATE_INT_MTB, nonNegative},
        // Extracellular growth e + (r - 1) e (1 - e / bound): for r in [0, 4]
        // it keeps e within [0, bound * r / (r - 1)] (within [0, bound] for
        // r <= 1); beyond, e turns negative and runs to minus infinity.
        {PARAM_MTB_GROWTH_RATE_EXT_MTB, {0.0, false, 4.0}},
        {PARAM_MTB_GROWTH_EXT_MTB_BOUND, positive},
    };
    const std::pair<ParamIntType, Range> ints[] = {
        {PARAM_MAC_MAX_AGE, age},          {PARAM_MG_MAX_AGE, age},
        {PARAM_TCELL_MAX_AGE, age},        {PARAM_MAC_MAX_AGE_ACT, period},
        {PARAM_MG_MAX_AGE_ACT, period},    {PARAM_MAC_MAX_TIME_REG, period},
        {PARAM_MG_MAX_TIME_REG, period},   {PARAM_TGAM_MAX_TIME_REG, period},
        {PARAM_TCYT_MAX_TIME_REG, period}, {PARAM_MG_MAX_TIME_NON_PROLIFERATING, period},
    };

    bool result = true;
    auto check = [&result](const std::string& path, double value, const Range& range,
                           bool integral) {
        if (range.contains(value)) {
            return true;
        }
        std::ostringstream message;
        message << "Value of attribute '" << path << "' is " << Range::number(value, integral)
                << ", outside the accepted range " << range.text(integral);
        report(message.str());
        result = false;
        return false;
    };
    bool kd1Valid = false;
    for (const auto& [param, range] : reals) {
        if (_realGiven[param]) {
            const ParamRealInfo& info = _nodeRealInfo[param];
            const bool valid =
                check(attributePath(info._node, info._name), _realValues[param], range, false);
            kd1Valid |= param == PARAM_GR_KD1 && valid;
        }
    }
    // TNF uptake in a sub-step must not take more than the compartment holds.
    if (_realGiven[PARAM_GR_K_INT1] && kd1Valid) {
        const double limit = _realValues[PARAM_GR_KD1] * kMolarToMolecules / kUptakePerKInt1;
        check("GR/@kInt1", _realValues[PARAM_GR_K_INT1], {0.0, false, limit}, false);
    }
    for (const auto& [param, range] : ints) {
        if (_intGiven[param]) {
            const ParamIntInfo& info = _nodeIntInfo[param];
            check(attributePath(info._node, info._name), _intValues[param], range, true);
        }
    }

    // A derived recruitment weight divides by a secretion rate.
    const std::pair<ParamDoubleType, ParamDoubleType> weights[] = {
        {PARAM_GR_EFFECT_REC_CCL2, PARAM_MAC_D_CCL2},
        {PARAM_GR_EFFECT_REC_CCL5, PARAM_MAC_D_CCL5},
        {PARAM_GR_EFFECT_REC_CXCL9, PARAM_MAC_D_CXCL9},
    };
    for (const auto& [weight, divisor] : weights) {
        if (_realGiven[weight] || std::isfinite(_realValues[weight]) ||
            !_realGiven[PARAM_MAC_D_TNF] || !_realGiven[divisor]) {
            continue;
        }
        std::ostringstream message;
        message << "Value of attribute 'GR/@" << _nodeRealInfo[weight]._name << "', derived as "
                << "Mac/@dTNF / Mac/@" << _nodeRealInfo[divisor]._name << " = "
                << _realValues[PARAM_MAC_D_TNF] << " / " << _realValues[divisor]
                << ", is not finite: give it in the file";
        report(message.str());
        result = false;
    }
    return result;
}

bool Params::movementBonusFactorCheck(ParamDoubleType param, const std::string& who) const {
    const double value = _realValues[param];
    if (value < 1.0) {
        std::ostringstream message;
        message << "The " << who << " movement bonus factor of " << value << " is < 1.0.";
        report(message.str());
        return false;
    }
    return true;
}

bool Params::save(const char* fileName) const {
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    if (!out) {
        return false;
    }
    save(out);
    return true;
}

void Params::save(std::ostream& out) const {
    writeParam(out, 0, PARAM_GR);
}

void Params::doIndentation(std::ostream& out, int count) {
    for (int i = 0; i < count; i++) {
        out << '\t';
    }
}

void Params::writeParam(std::ostream& out, int depth, ParamDoubleType param) const {
    if (!_realGiven[param]) {
        return;
    }
    doIndentation(out, depth);
    out << _nodeRealInfo[param]._name << " = \"" << _realValues[param] << "\"\n";
}

void Params::writeParam(std::ostream& out, int depth, ParamIntType param) const {
    if (!_intGiven[param]) {
        return;
    }
    doIndentation(out, depth);
    out << _nodeIntInfo[param]._name << " = \"" << _intValues[param] << "\"\n";
}

void Params::writeParam(std::ostream& out, int depth, ParamPosSequenceType param) const {
    if (!_posGiven[param]) {
        return;
    }
    for (const ParamPosition& pos : _posValues[param]) {
        doIndentation(out, depth);
        out << "<" << _nodePosInfo[param]._name << " row = \"" << pos.first << "\" col = \""
            << pos.second << "\"/>\n";
    }
}

void Params::writeParam(std::ostream& out, int depth, ParamNodeType node) const {
    const ParamNodeItem* pNode = _nodeItems[node];
    const std::vector<ParamItem*>& children = pNode->getChildren();
    // The kind of a child item: -1 for a group, else its ParamValueType.
    auto kind = [](const ParamItem* pItem) {
        return pItem->isNodeItem() ? -1 : static_cast<const ParamValueItem*>(pItem)->getType();
    };

    doIndentation(out, depth);
    out << "<" << pNode->getName() << "\n";
    for (const ParamItem* pItem : children) {
        if (kind(pItem) == ParamValueItem::PARAM_DOUBLE) {
            writeParam(out, depth + 1, static_cast<ParamDoubleType>(pItem->getIndex()));
        }
    }
    for (const ParamItem* pItem : children) {
        if (kind(pItem) == ParamValueItem::PARAM_INT) {
            writeParam(out, depth + 1, static_cast<ParamIntType>(pItem->getIndex()));
        }
    }

    // Elements with child elements or positions close with an end tag, even
    // when nothing is written between the tags.
    bool hasNested = false;
    for (const ParamItem* pItem : children) {
        hasNested |= kind(pItem) == -1 || kind(pItem) == ParamValueItem::PARAM_POS_SEQUENCE;
    }
    doIndentation(out, depth + 1);
    if (!hasNested) {
        out << "/>\n";
        return;
    }
    out << ">\n";
    for (const ParamItem* pItem : children) {
        if (kind(pItem) == -1) {
            writeParam(out, depth + 1, static_cast<ParamNodeType>(pItem->getIndex()));
        }
    }
    for (const ParamItem* pItem : children) {
        if (kind(pItem) == ParamValueItem::PARAM_POS_SEQUENCE) {
            writeParam(out, depth + 1, static_cast<ParamPosSequenceType>(pItem->getIndex()));
        }
    }
    doIndentation(out, depth);
    out << "</" << pNode->getName() << ">\n";
}
