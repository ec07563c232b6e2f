#pragma once

#include <QFileInfo>
#include <QString>

// The name a save dialog's answer stands for: the name as typed, with the
// dialog's own extension when it has none, so that the file shows again
// under the filter it was saved with ("*.png", "*.xml", "*.csv").
inline QString savedFileName(const QString& chosen, const QString& extension) {
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + "." + extension : chosen;
}
