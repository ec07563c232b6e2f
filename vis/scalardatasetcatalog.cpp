/*
 * Connects the dataset names to their position, unit and implementing class. A typed name goes
 * through indexOf, which ignores case, while unit and create compare exactly, so they need the
 * spelling from kNames at the index found. A new dataset needs its entry in kNames and kCount as
 * well as a branch in create and, if it has a unit, in unit.
 */
#include "vis/scalardatasetcatalog.h"

#include "vis/scalardatasets.h"

int ScalarDatasetCatalog::indexOf(const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    for (int i = 0; i < kCount; i++) {
        if (wanted.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

std::string ScalarDatasetCatalog::listing() {
    std::string names;
    for (const char* name : kNames) {
        const std::string text = name;
        // The quotes let a name with a space be pasted as one command-line argument: "Ext. Mtb" is
        // listed quoted, TNF bare.
        names += text.find(' ') != std::string::npos ? "\"" + text + "\"\n" : text + "\n";
    }
    return names;
}

QString ScalarDatasetCatalog::unit(const QString& name) {
    if (name == kTnf || name == kCcl2 || name == kCcl5 || name == kCxcl9) {
        return "molecules per compartment";
    }
    if (name == kExtMtb) {
        return "bacteria in the compartment";
    }
    if (name == kIntMtb) {
        return "bacteria inside its phagocytes";
    }
    if (name == kTnfAttrExtMtb) {
        return "TNF molecules + extracellular bacteria";
    }
    if (name == kCellDensity) {
        return "occupied share of the 3 x 3 block";
    }
    return QString();
}

ScalarDataset* ScalarDatasetCatalog::create(const QString& name) {
    // Compares the text, not the pointers; each successful call allocates a separate object.
    if (name == kTnf) {
        return new ScalarTnfDataset();
    }
    if (name == kCcl2) {
        return new ScalarCcl2Dataset();
    }
    if (name == kCcl5) {
        return new ScalarCcl5Dataset();
    }
    if (name == kCxcl9) {
        return new ScalarCxcl9Dataset();
    }
    if (name == kExtMtb) {
        return new ScalarExtMtbDataset();
    }
    if (name == kIntMtb) {
        return new ScalarIntMtbDataset();
    }
    if (name == kTnfAttrExtMtb) {
        return new ScalarTnfAttrExtMtb();
    }
    if (name == kCellDensity) {
        return new ScalarCellDensityDataset();
    }
    return nullptr;
}
