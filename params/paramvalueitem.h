/*
 * Adds a unit and a value kind to a tree item; both are fixed at construction, and no method here
 * changes them.
 */
#pragma once

#include <string>

#include "params/paramitem.h"

// A leaf of the parameter tree: one real, integer or position-list parameter.
class ParamValueItem : public ParamItem {
public:
    enum ParamValueType { PARAM_INT = 0, PARAM_DOUBLE = 1, PARAM_POS_SEQUENCE = 2 };

    ParamValueItem(ParamNodeItem* pParent, const std::string& name, const std::string& description,
                   int index, const std::string& unit, ParamValueType type)
        : ParamItem(pParent, name, description, index), _unit(unit), _type(type) {}

    // Answers opposite to isNodeItem, so code holding a plain ParamItem can tell a leaf from a
    // group.
    bool isValueItem() const override { return true; }
    bool isNodeItem() const override { return false; }

    // The reference is valid only while this item lives.
    const std::string& getUnit() const { return _unit; }
    ParamValueType getType() const { return _type; }

private:
    std::string _unit;
    ParamValueType _type;
};
