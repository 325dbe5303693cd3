#pragma once

// Seed inputs made by our own writers, so that each target starts from every kind of value and from change logs
// even where no fixture has them.

#include "dataset/clientdataset.h"

#include <QByteArray>
#include <QList>

namespace kgwfuzz {

// A table with a field of every kind the dataset creates, as stored rows, with pending changes (a change log) and
// the mapping store of tests/fixtures/mapping/lab_mapping.json; in the given form.
QList<QByteArray> samplePackets(kgw::PacketFormat format);

// Change packets (binary and XML) with inserts, modifications (also to null) and deletes.
QList<QByteArray> sampleChangePackets();

// A file of the source tree (path relative to its root); empty when it cannot be read.
QByteArray sourceFile(const QString &relative);

} // namespace kgwfuzz
