#pragma once

#include <memory>
#include <string>
#include <vector>

#include "params/paramnodeitem.h"
#include "params/paramtypes.h"

// What the parameter window sees of the parameters: the tree, the three value
// vectors and the two file operations.
class ParamItfc {
public:
    ParamItfc(int nrReals, int nrInts, int nrPosSequences);
    virtual ~ParamItfc();

    ParamItfc(const ParamItfc&) = delete;
    ParamItfc& operator=(const ParamItfc&) = delete;

    virtual bool load(const char* fileName) = 0;
    virtual bool save(const char* fileName) const = 0;
    // A set of the same kind holding its defaults. A file the user picks while
    // the model runs is read into such a set first and replaces the working
    // set only when the whole file was accepted, so the model never steps on a
    // mix of old values and the first part of a refused file.
    virtual std::unique_ptr<ParamItfc> createFresh() const = 0;
    // Sets one value, named "GROUP.attribute" as in the file, from its text,
    // with the file's own checks; a refused value is reported and leaves the
    // set as it was.
    virtual bool setParam(const std::string& name, const std::string& value) = 0;
    // Takes over every value of other, a set of the same kind.
    virtual void assign(const ParamItfc& other);
    // A set of the same kind holding this one's values: what an edit is
    // tried on, or what a refused change goes back to.
    std::unique_ptr<ParamItfc> copy() const;

    const ParamNodeItem* getRoot() const { return _pRoot; }

    double getParam(ParamDoubleType param) const { return _realValues[param]; }
    int getParam(ParamIntType param) const { return _intValues[param]; }
    const ParamPosSequence& getParam(ParamPosSequenceType param) const { return _posValues[param]; }

protected:
    ParamNodeItem* _pRoot;
    std::vector<double> _realValues;
    std::vector<int> _intValues;
    std::vector<ParamPosSequence> _posValues;
};
