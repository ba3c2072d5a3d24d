// Feeds arbitrary files to the EXE.xml editor: a check, an add (which rewrites
// a file that parses), then a remove of the entry just added. Whatever the
// input, the result must parse again and hold the entry between add and remove.
#include "installer/ExeXml.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // In memory where there is such a folder: every rewrite is synced to disk.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz_exexml-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz_exexml-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("EXE.xml"));
    static const QString name = QStringLiteral("Velmora Plugin for Lockheed Martin Prepar3D v5");
    static const QString program = QStringLiteral("C:/Velmora/1.0/win64/VePluginP3D5.exe");

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    const bool present = Installer::updateExeXml(path, name, program, Installer::ExeXmlCheck);
    QString error;
    if (Installer::updateExeXml(path, name, program, Installer::ExeXmlAdd, &error)) {
        // A list that took the entry reads back with it.
        if (!Installer::updateExeXml(path, name, program, Installer::ExeXmlCheck))
            std::abort();
        if (!present && !Installer::updateExeXml(path, name, program, Installer::ExeXmlRemove))
            std::abort();
    }
    return 0;
}
