#pragma once

#include <QString>
#include <string>

#include "vis/scalardataset.h"

// The scalar quantities by the names the user picks them by: the combo boxes
// of the windows and the -g option of both programs.
class ScalarDatasetCatalog {
public:
    static constexpr const char* kTnf = "TNF";
    static constexpr const char* kCcl2 = "CCL2";
    static constexpr const char* kCcl5 = "CCL5";
    static constexpr const char* kCxcl9 = "CXCL9";
    static constexpr const char* kExtMtb = "Ext. Mtb";
    static constexpr const char* kIntMtb = "Int. Mtb";
    static constexpr const char* kTnfAttrExtMtb = "TNF extMtb";
    static constexpr const char* kCellDensity = "Cell Density";

    static constexpr int kCount = 8;
    // In the order of the combo boxes.
    static constexpr const char* kNames[kCount] = {kTnf,    kCcl2,   kCcl5,          kCxcl9,
                                                   kExtMtb, kIntMtb, kTnfAttrExtMtb, kCellDensity};

    // The data set whose border the windows open with.
    static constexpr const char* kDefaultBorder = kCcl2;

    // The position of a name in kNames, whatever its case; -1 for no data set.
    static int indexOf(const std::string& name);

    // The names one per line, quoted where they hold a space, as the usage
    // lists them.
    static std::string listing();

    // A new data set of that exact name (the caller owns it), or nullptr.
    static ScalarDataset* create(const QString& name);

    // What a data set's values count, for the colour bar: "molecules per
    // compartment", ...; empty for no data set.
    static QString unit(const QString& name);
};
