#include "params/paramitem.h"

#include <algorithm>

#include "params/paramnodeitem.h"

ParamItem::ParamItem(ParamNodeItem* pParent, const std::string& name,
                     const std::string& description, int index)
    : _pParent(pParent), _name(name), _description(description), _index(index) {
    if (_pParent) {
        _pParent->_children.push_back(this);
    }
}

ParamItem::~ParamItem() {
    if (_pParent) {
        auto& siblings = _pParent->_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

ParamNodeItem::~ParamNodeItem() {
    // Each child removes itself from _children as it goes; last child first.
    while (!_children.empty()) {
        delete _children.back();
    }
}
