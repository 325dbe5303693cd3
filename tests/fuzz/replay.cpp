// kgw_fuzz_replay TARGET [FILE|FOLDER]...  runs a fuzz target's body on the seeds our writers make and on each input
//                                         given (a folder: its files in name order); a fault aborts.
// kgw_fuzz_replay --seeds TARGET FOLDER    writes those seeds into FOLDER, for a fuzzer's corpus.

#include "fuzzing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

using namespace kgwfuzz;

namespace {

const Target *findTarget(const char *name)
{
    for (const Target &target : targets()) {
        if (std::strcmp(target.name, name) == 0)
            return &target;
    }
    return nullptr;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: kgw_fuzz_replay TARGET [FILE|FOLDER]...\n       kgw_fuzz_replay --seeds TARGET FOLDER\n"
                 "targets:");
    for (const Target &target : targets())
        std::fprintf(stderr, " %s", target.name);
    std::fprintf(stderr, "\n");
    return 2;
}

QStringList inputFiles(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return {path};
    QStringList files;
    const QDir dir(path);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (!name.startsWith(u'.') && name != QLatin1String("README.md"))
            files.append(dir.filePath(name));
    }
    return files;
}

int writeSeeds(const Target &target, const QString &folder)
{
    if (!QDir().mkpath(folder))
        return 1;
    for (const QByteArray &seed : target.seeds()) {
        QFile file(QDir(folder).filePath(
            QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex())));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--seeds") == 0) {
        const Target *target = findTarget(argv[2]);
        return target ? writeSeeds(*target, QString::fromLocal8Bit(argv[3])) : usage();
    }
    const Target *target = argc >= 2 ? findTarget(argv[1]) : nullptr;
    if (!target)
        return usage();
    int count = 0;
    for (const QByteArray &seed : target->seeds()) {
        target->body(seed);
        ++count;
    }
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (!QFileInfo::exists(path))
            continue; // a target without kept regressions has no folder
        for (const QString &file : inputFiles(path)) {
            QFile input(file);
            if (!input.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
                return 1;
            }
            std::fprintf(stderr, "%s: %s\n", target->name, qPrintable(file));
            target->body(input.readAll());
            ++count;
        }
    }
    std::printf("%s: %d inputs, no fault\n", target->name, count);
    return 0;
}
