#pragma once

// The fuzz targets: one body per reader of outside input. The fuzz build (KGW_FUZZ=ON, clang) links each body with
// libFuzzer as an executable of its own; the normal build links all of them into kgw_fuzz_replay, which runs the
// inputs a fuzzer once crashed on (tests/fuzz/regressions/<target>/) as an ordinary test.
//
// A body returns normally for input that reads, and for input the reader refuses with its documented error. Anything
// else is a fault: a crash or sanitizer report, an unexpected exception, or a wrong result (what was read, written
// and read again differs), which fault() reports before it aborts, so that libFuzzer keeps the input.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace kgwfuzz {

using Body = void (*)(const QByteArray &input);
// Inputs made by our own writers, added to the corpus beside the fixtures.
using SeedMaker = QList<QByteArray> (*)();

struct Target {
    const char *name;
    Body body;
    SeedMaker seeds;
};

// The targets linked into this executable.
std::vector<Target> &targets();

struct Registration {
    Registration(const char *name, Body body, SeedMaker seeds);
};

// Prints what went wrong and aborts.
[[noreturn]] void fault(const QString &what);

// Runs `read`; returns false when it threw a std::runtime_error whose message starts with one of `refusals` (the
// reader's documented ways of refusing input). Any other exception is a fault.
template <typename Read>
bool readsOrRefuses(Read &&read, std::initializer_list<const char *> refusals, const char *what)
{
    try {
        read();
        return true;
    } catch (const std::runtime_error &e) {
        for (const char *refusal : refusals) {
            if (QByteArray(e.what()).startsWith(refusal))
                return false;
        }
        fault(QStringLiteral("%1 failed with an unexpected error: %2")
                  .arg(QLatin1String(what), QString::fromUtf8(e.what())));
    } catch (const std::exception &e) {
        fault(QStringLiteral("%1 threw %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
    }
}

// Whether a writer's error is one of the limits it states (a width or length it cannot write) rather than a fault.
bool isWriterLimit(const char *message);

// Runs `write`; returns false when the writer declined with one of its stated limits. Any other exception is a fault.
template <typename Write> bool writesOrDeclines(Write &&write)
{
    try {
        write();
        return true;
    } catch (const std::exception &e) {
        if (isWriterLimit(e.what()))
            return false;
        fault(QStringLiteral("the writer failed on what the reader accepted: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace kgwfuzz

#ifdef KGW_FUZZ_ENGINE
// The seeds are written by kgw_fuzz_replay; the fuzzer executable only names them.
#define KGW_FUZZ_TARGET(name, body, seeds)                                                                             \
    [[maybe_unused]] static const kgwfuzz::SeedMaker seedsOf_##name = seeds;                                           \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)                                            \
    {                                                                                                                  \
        body(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));                          \
        return 0;                                                                                                      \
    }
#else
#define KGW_FUZZ_TARGET(name, body, seeds) static const kgwfuzz::Registration registration_##name(#name, body, seeds);
#endif
