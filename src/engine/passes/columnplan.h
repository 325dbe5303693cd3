#pragma once

// How the values of one transfer go into the receiving rows, for both directions: for each field mapping, the column
// it writes, the column its value comes from, and the fixed track values that may replace it, worked out once for all
// the rows of the transfer (the field mappings and the fields of both row sets are the same for every row). Every
// value goes in through PutExactly, so none is rounded, cut or converted on its way.
//
//   towards the gateway   writes targetFieldName from srcFieldName when Async is "N", empty or NULL; the track rows
//                         are TransferTrackData; a numeric track value must be a whole number
//   back into Kovra       writes srcFieldName from targetFieldName when Async (trimmed) is "Y"; the track rows are
//                         AsyncTrackData; a blank numeric track value writes 0
//
// A field mapping that cannot be read, or a column a table lacks, fails each row alike with a ColumnError naming the
// column, in the order of the field mappings.

#include "config/error.h"
#include "dataset/clientdataset.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace kgw {

// A field mapping's copy or fixed value that failed, with the column it was writing.
class ColumnError : public RecordError {
public:
    ColumnError(const QString &column, const QString &message) : RecordError(message, QString(), column) {}
};

enum class ValueFlow { TowardsGateway, BackIntoKovra };

class ColumnPlan {
public:
    // From the field mappings alone; the track rows count only with `useTracks`.
    ColumnPlan(ClientDataSet &fieldMappings, ValueFlow flow, bool useTracks);
    ~ColumnPlan();
    ColumnPlan(ColumnPlan &&) noexcept;

    // The columns' fields in one transfer's two row sets (-1 where a set lacks the field).
    struct Binding {
        std::vector<int> into;
        std::vector<int> from;
    };
    // `sendingRows` and `receivingRows` give the fields; their rows are not read.
    Binding bind(ClientDataSet &sendingRows, ClientDataSet &receivingRows) const;

    // Writes the current row of `sending` into the current row of `receiving` (in Edit or Insert state), with the
    // track values of `eventType`.
    void write(const Binding &binding, ClientDataSet &sending, ClientDataSet &receiving,
               const QString &eventType) const;

    // The fields of the receiving rows that the plan writes (those the rows have).
    QList<int> writtenFields(const Binding &binding) const;

private:
    struct Column;
    void prepare(ClientDataSet &fieldMappings, bool useTracks);

    ValueFlow m_flow;
    QString m_planError; // the field mappings themselves could not be read
    std::vector<Column> m_columns;
};

} // namespace kgw
