#include "sentrel/DesktopEditor.h"

#include <QProcess>
#include <QString>

namespace kesto {

bool OpenInTextEditor(const std::string& fileName) {
    // xdg-open hands the file to the editor the user chose for text files on this desktop.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(fileName)});
}

} // namespace kesto
