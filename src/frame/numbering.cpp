#include "util/text_chars.hpp"
#include "frame/numbering.hpp"

#include "frame/record_helpers.hpp"
#include "frame/text_conv.hpp"

namespace wcv::frame {
namespace {

// Numbers used up: the overflow error, with a text that names the type.
constexpr int kNumbersUsedUp = err::Overflow;

std::string zeroFill(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

// The leading-number reading of `text` plus 1, as 8 digits. A result beyond 8
// digits would wrap round to numbers that are taken: refused.
std::string nextOf(std::string_view text, std::string_view tipo) {
    double next = leadingNumber(text) + 1;
    std::string digits = text::trim(wholeNumberText(next));
    if (digits.size() > 8 || next < 1)
        raise(kNumbersUsedUp, "A numeração do tipo de documento " + std::string(tipo) +
                                     " esgotou-se: não há número seguinte a " + std::string(text) + ".");
    return zeroFill(digits, 8);
}

bool isOne(const Variant& v) {
    try {
        return !v.isNull() && v.toDouble() == 1;
    } catch (...) {
        return false;
    }
}

// Year rule: the highest number of the year among the type's documents, plus 1.
std::string yearRuleNumber(db::Connection& connection, const std::string& tipo, const std::string& modulo,
                           const std::string& table, const std::string& data) {
    if (table.empty())
        raise(err::InvalidCall, "O tipo de documento " + tipo + " (módulo '" + modulo +
                                     "') não tem tabela de movimentos: não é possível numerá-lo pelo ano.");

    // The highest number as a number: a number that is not zero-filled to 8
    // digits (or any stray text) must not outrank the real highest one, or the
    // answer would be a number that is taken.
    db::Recordset year = connection.openRecordset(
        "Select Max(Cast(Numero As Numeric)) As MReturn From " + table + " With (NoLock) Where Tipo=? and Ano=?",
        {tipo, data.substr(0, 4)});
    std::string highest = "0";
    if (!RecordsetVazio(year)) {
        Variant n = year.value("MReturn");
        if (!n.isNull()) highest = valueToText(n);
    }
    year.close();
    return nextOf(highest, tipo);
}

} // namespace

std::string movementTableOf(std::string_view modulo) {
    if (modulo == "FC" || modulo == "CL") return "MovCliente";
    if (modulo == "FF" || modulo == "FO") return "MovFornece";
    if (modulo == "ST") return "MovProduto";
    if (modulo == "BA") return "MovBanco";
    if (modulo == "CA") return "MovCaixa";
    return {};
}

std::string ProximoNumeroDocumento(db::Connection& connection, std::string_view Tipo, std::string_view Data) {
    const std::string tipo(Tipo);
    db::Recordset rs = connection.openRecordset(
        "Select UltNumero, IsNull(IncrementaMes,0) As IncrementaMes, ControloHash, Modulo, CopiaDocumentoOriginal "
        "From TabTipoMov With (NoLock) Where Codigo=?",
        {tipo});
    if (RecordsetVazio(rs)) return {};

    const std::string ultNumero = rs.value("UltNumero").toString(); // NULL raises: the caller rolls back
    const std::string modulo = rs.value("Modulo").toString();
    const bool signedType = isOne(rs.value("ControloHash"));
    const bool copyType = isOne(rs.value("CopiaDocumentoOriginal"));
    bool monthly = isOne(rs.value("IncrementaMes")) && !signedType;
    bool yearRule = false;
    rs.close();

    if (signedType || copyType) {
        std::string flag = ObtemCampo(connection, "ParamGeral_OutrosDados", "D8632_NaoAltNumerador", "", "");
        if (leadingNumber(flag) == 1) {
            yearRule = true;
            monthly = false;
        }
    }

    const std::string table = movementTableOf(modulo);
    const std::string data(Data);

    // The year rule ignores UltNumero, so a used-up UltNumero refuses only the
    // rules that build on it.
    if (yearRule) return yearRuleNumber(connection, tipo, modulo, table, data);

    if (monthly && !text::trim(data).empty() && !table.empty()) {
        std::string answer;
        const std::string yearMonth = data.substr(0, 7);
        const std::string month = zeroFill(data.size() > 5 ? data.substr(5, 2) : std::string(), 2);
        db::Recordset last = connection.openRecordset(
            "Select Top 1 Numero From " + table + " With (NoLock) Where Tipo=? and Substring(Data,1,7)=? Order by Numero DESC",
            {tipo, yearMonth});
        if (RecordsetVazio(last)) {
            answer = month + "000001";
        } else {
            std::string numero = last.value("Numero").toString();
            answer = nextOf(numero, tipo);
            // The sequence of a month holds 999999 documents; one more would
            // carry into the next month's numbers.
            if (answer.substr(0, 2) != zeroFill(text::trim(numero), 8).substr(0, 2))
                raise(kNumbersUsedUp, "A numeração mensal do tipo de documento " + tipo + " esgotou-se no mês " +
                                             month + ".");
        }
        last.close();
        return answer;
    }
    return nextOf(ultNumero, tipo);
}

void ActualizaUltNumero(db::Connection& connection, std::string_view Tipo, std::string_view UltNumero) {
    try {
        connection.executeBehind("Update TabTipoMov set UltNumero=? where Codigo=? and UltNumero<?",
                                 {std::string(UltNumero), std::string(Tipo), std::string(UltNumero)});
    } catch (...) {
    }
}

} // namespace wcv::frame
