#pragma once

#include <string>
#include <vector>

#include "params/paramitem.h"

// A group of the parameter tree (one XML element). Owns its children, kept in
// the order in which they were created: child groups first, then reals,
// integers and position lists.
class ParamNodeItem : public ParamItem {
public:
    ParamNodeItem(ParamNodeItem* pParent, const std::string& name, const std::string& description,
                  int index)
        : ParamItem(pParent, name, description, index) {}
    ~ParamNodeItem() override;

    bool isValueItem() const override { return false; }
    bool isNodeItem() const override { return true; }

    const std::vector<ParamItem*>& getChildren() const { return _children; }

private:
    friend class ParamItem;

    std::vector<ParamItem*> _children;
};
