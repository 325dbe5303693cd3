/*
 * Describes the three stored layouts of the mapping store (table mappings, field mappings and
 * track rows) as constant field lists, and turns them into FieldDef lists for a ClientDataSet.
 * Each list is built with small helpers that fix the type and width, and toDefs copies it entry by
 * entry, adding a subtype for memos and blobs. DefineMappingLayout puts one list into a closed
 * dataset. NestedLayoutOf says which layout a blob field holds, so callers can walk from tables to
 * fields to tracks. The remaining functions return fixed choice lists.
 */
#include "mappingstore.h"

#include <initializer_list>

namespace kgw {

namespace {

// The name is kept as a raw UTF-16 pointer so the arrays below can be constexpr; toDefs turns it
// into a QString.
struct LayoutField {
    const char16_t *name;
    FieldType type;
    int width; // characters of a single-byte text field; 0 otherwise
};

// Single-byte text of at most `width` characters.
constexpr LayoutField text(const char16_t *name, int width)
{
    return {name, FieldType::String, width};
}
// Width stays 0 for every non-text field, so FieldDef.size is 0 for it.
constexpr LayoutField integer(const char16_t *name)
{
    return {name, FieldType::Integer, 0};
}
// toDefs gives memos the "Text" subtype, keyed on this type alone.
constexpr LayoutField memo(const char16_t *name)
{
    return {name, FieldType::Memo, 0};
}
// A nested table: the whole binary packet of that table inside a binary blob.
constexpr LayoutField nested(const char16_t *name)
{
    return {name, FieldType::Blob, 0};
}

// The field lists in packet order. Files written by earlier versions of the program carry exactly these, so the
// order, types and widths must not change.
constexpr LayoutField tableMappingFields[] = {
    integer(u"id"),           text(u"table_src_name", 200), text(u"table_target_name", 200),
    text(u"activate", 1),     nested(u"mapping_fields"),    memo(u"srcCondition"),
    memo(u"targetCondition"), text(u"SyncType", 100),
};

// The 21 fields of a field mapping row; TransferTrackData and AsyncTrackData are its two blobs,
// and NestedLayoutOf maps both to the Tracks layout.
constexpr LayoutField fieldMappingFields[] = {
    integer(u"id"),
    text(u"srcFieldName", 200),
    text(u"targetFieldName", 200),
    text(u"srcTableName", 200),
    text(u"targetTableName", 200),
    text(u"Async", 1),
    text(u"ckSrcValueSQL", 1),
    text(u"ckTargetValueSQL", 1),
    memo(u"TargetValueSQLSTR"),
    memo(u"SrcValueSQLSTR"),
    text(u"Acheck", 1),
    text(u"TransferType", 30),
    text(u"TransferIsFixValue", 1),
    text(u"TransferFixSTRValue", 255),
    nested(u"TransferTrackData"),
    memo(u"TransferSQLData"),
    text(u"AsyncType", 30),
    text(u"AsyncIsFixValue", 1),
    text(u"AsyncFixSTRValue", 255),
    nested(u"AsyncTrackData"),
    memo(u"AsyncSQLData"),
};

// Track rows have no id and no blob, so the nesting ends at this layout.
constexpr LayoutField trackFields[] = {
    text(u"Track", 100),
    text(u"TrackType", 100),
    text(u"TrackEnable", 1),
    memo(u"TrackValue"),
};

// N is deduced from the array, so no list needs a separate count; trackFields, for example, gives
// N = 4 and four defs in the same order.
template <std::size_t N> QList<FieldDef> toDefs(const LayoutField (&fields)[N])
{
    QList<FieldDef> defs;
    defs.reserve(int(N));
    for (const LayoutField &field : fields) {
        FieldDef def;
        def.name = QString::fromUtf16(field.name);
        def.type = field.type;
        def.size = field.width;
        // Only Memo and Blob get a subtype; string and integer defs keep the default one.
        if (field.type == FieldType::Memo)
            def.subtype = QStringLiteral("Text");
        else if (field.type == FieldType::Blob)
            def.subtype = QStringLiteral("Binary");
        defs.append(def);
    }
    return defs;
}

} // namespace

QList<FieldDef> MappingLayoutFields(MappingLayout layout)
{
    // Every enumerator returns from the switch; the empty list after it covers only a value
    // outside the three.
    switch (layout) {
    case MappingLayout::Tables:
        return toDefs(tableMappingFields);
    case MappingLayout::Fields:
        return toDefs(fieldMappingFields);
    case MappingLayout::Tracks:
        return toDefs(trackFields);
    }
    return {};
}

void DefineMappingLayout(ClientDataSet &dataSet, MappingLayout layout)
{
    dataSet.Close();
    // The whole list is assigned, so earlier definitions are replaced rather than merged.
    dataSet.FieldDefs() = MappingLayoutFields(layout);
}

// Names are compared exactly and case-sensitively, so "Mapping_Fields" gives nullopt, as does any
// field of the Tracks layout.
std::optional<MappingLayout> NestedLayoutOf(MappingLayout layout, const QString &fieldName)
{
    if (layout == MappingLayout::Tables && fieldName == QLatin1String("mapping_fields"))
        return MappingLayout::Fields;
    if (layout == MappingLayout::Fields &&
        (fieldName == QLatin1String("TransferTrackData") || fieldName == QLatin1String("AsyncTrackData")))
        return MappingLayout::Tracks;
    return std::nullopt;
}

QStringList SyncTypeValues()
{
    return {QStringLiteral("Data"), QStringLiteral("Track")};
}

QStringList TransferTypeValues()
{
    return {QStringLiteral("Data"), QStringLiteral("FixValue"), QStringLiteral("SQLData"), QStringLiteral("Track")};
}

QStringList TrackTypeValues()
{
    return {QStringLiteral("FixValue"), QStringLiteral("Command")};
}

QStringList TransferTrackEvents()
{
    return {QStringLiteral("ORDER-ENTRY"), QStringLiteral("ORDER-ACCEPT"), QStringLiteral("ORDER-NONEACCEPT"),
            QStringLiteral("ORDER-REPORT"), QStringLiteral("ORDER-CANCEL")};
}

// Four events are shared with TransferTrackEvents; ORDER-ENTRY appears only there, while
// ORDER-IMAGE, INIT and REQUEST-ACCEPT-NUMBER appear only here.
QStringList AsyncTrackEvents()
{
    return {QStringLiteral("ORDER-ACCEPT"),         QStringLiteral("ORDER-NONEACCEPT"), QStringLiteral("ORDER-REPORT"),
            QStringLiteral("ORDER-CANCEL"),         QStringLiteral("ORDER-IMAGE"),      QStringLiteral("INIT"),
            QStringLiteral("REQUEST-ACCEPT-NUMBER")};
}

} // namespace kgw
