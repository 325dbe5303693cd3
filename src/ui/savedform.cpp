/*
 * Pending changes are merged in a scratch copy built from the data, not in the editor's dataset.
 */
#include "savedform.h"

#include "dataset/clientdataset.h"

namespace kgw::ui {

QByteArray savedForm(const ClientDataSet &dataSet)
{
    if (!dataSet.Active())
        return {};
    ClientDataSet copy;
    copy.SetData(dataSet.GetData());
    copy.MergeChangeLog();
    return copy.GetData();
}

} // namespace kgw::ui
