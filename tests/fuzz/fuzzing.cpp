#include "fuzzing.h"

#include <cstdio>
#include <cstdlib>

namespace kgwfuzz {

std::vector<Target> &targets()
{
    static std::vector<Target> all;
    return all;
}

Registration::Registration(const char *name, Body body, SeedMaker seeds)
{
    targets().push_back(Target{name, body, seeds});
}

bool isWriterLimit(const char *message)
{
    Q_UNUSED(message);
    return false;
}

void fault(const QString &what)
{
    std::fprintf(stderr, "FAULT: %s\n", what.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace kgwfuzz
