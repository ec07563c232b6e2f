#include "params/paramitfc.h"

ParamItfc::ParamItfc(int nrReals, int nrInts, int nrPosSequences)
    : _pRoot(nullptr),
      _realValues(nrReals, 0.0),
      _intValues(nrInts, 0),
      _posValues(nrPosSequences) {}

ParamItfc::~ParamItfc() {
    delete _pRoot;
}

std::unique_ptr<ParamItfc> ParamItfc::copy() const {
    std::unique_ptr<ParamItfc> pCopy = createFresh();
    pCopy->assign(*this);
    return pCopy;
}

void ParamItfc::assign(const ParamItfc& other) {
    _realValues = other._realValues;
    _intValues = other._intValues;
    _posValues = other._posValues;
}
