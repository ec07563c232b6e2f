#pragma once

#include <string>

class ParamNodeItem;

// One item of the parameter tree: a group (node) or a parameter (leaf). The
// tree holds no values, only the index of each parameter in its value vector.
class ParamItem {
public:
    ParamItem(ParamNodeItem* pParent, const std::string& name, const std::string& description,
              int index);
    virtual ~ParamItem();

    ParamItem(const ParamItem&) = delete;
    ParamItem& operator=(const ParamItem&) = delete;

    virtual bool isValueItem() const = 0;
    virtual bool isNodeItem() const = 0;

    const ParamNodeItem* getParent() const { return _pParent; }
    const std::string& getName() const { return _name; }
    const std::string& getDescription() const { return _description; }
    int getIndex() const { return _index; }

private:
    ParamNodeItem* _pParent;
    std::string _name;
    std::string _description;
    int _index;
};
