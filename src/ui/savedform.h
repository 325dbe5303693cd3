#pragma once

#include <QByteArray>

namespace kgw {
class ClientDataSet;
}

namespace kgw::ui {

// The rows of an editor's dataset as the file would hold them, pending changes merged, so that rows changed and
// changed back compare equal to the rows as loaded. Empty for a closed dataset.
QByteArray savedForm(const kgw::ClientDataSet &dataSet);

} // namespace kgw::ui
