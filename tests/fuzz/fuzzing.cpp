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
    const QByteArray text(message);
    // A text longer than its field's length prefix can count (the XML form does not hold a value to its width), a
    // name longer than the binary form's 255 bytes (the message may end early at a NUL in the name), and a param
    // name given twice, which the XML form cannot hold.
    return text.endsWith("is too long for the packet") || text.startsWith("Field name '") ||
           text.endsWith("the XML form holds each name once");
}

void fault(const QString &what)
{
    std::fprintf(stderr, "FAULT: %s\n", what.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace kgwfuzz
