/*
 * Runs a query and returns one column of its first row, while the two EDiv members pass their
 * arguments on to the same function.
 */
#include "util/field_value.hpp"

#include "util/ediv.hpp"

namespace wcv::util {

Variant GetFieldValue(db::Connection& ConnTEMP, std::string_view strSQl, std::string_view strField,
                      const db::Params& params) {
    try {
        db::Recordset rs = ConnTEMP.openRecordset(strSQl, params);
        Variant result;
        // With both ends true there is no row, and the result stays as it was default-constructed.
        if (!(rs.bof() && rs.eof())) result = rs.value(strField);
        // Closing inside the try means that an error here also gives Null, even though the value
        // was already read.
        rs.close();
        return result;
    } catch (...) {
        return Variant(Null);
    }
}

} // namespace wcv::util

namespace wcv {

Variant EDiv::GetFieldValue(db::Connection& ConnTEMP, std::string_view strSQl, std::string_view strField) {
    return util::GetFieldValue(ConnTEMP, strSQl, strField);
}

Variant EDiv::GetFieldValue(db::Connection& ConnTEMP, std::string_view strSQl, std::string_view strField,
                            const db::Params& params) {
    return util::GetFieldValue(ConnTEMP, strSQl, strField, params);
}

} // namespace wcv
