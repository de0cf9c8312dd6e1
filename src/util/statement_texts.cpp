#include "util/statement_texts.hpp"
#include "util/text_chars.hpp"

#include <cctype>

namespace wcv::util {
namespace {

std::string plainName(std::string_view name) {
    if (!db::isPlainName(name)) raise(5, "Invalid table or column name");
    std::string out;
    out.reserve(name.size() + 2);
    out += '[';
    out.append(name);
    out += ']';
    return out;
}

db::Param bindable(Variant& v) {
    switch (v.type()) {
    case VarType::Boolean:
        v = Variant(static_cast<std::int16_t>(v.toBool() ? -1 : 0));
        return db::Param(v);
    case VarType::Empty:
    case VarType::Null: return db::Param(Variant(Null));
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Byte:
    case VarType::String:
    case VarType::Date: return db::Param(v);
    default: raise(13, "Type mismatch: a value of this kind cannot be stored");
    }
}

void checkShape(const std::vector<std::string>& campos, const std::vector<Variant>& valores) {
    if (campos.empty() || campos.size() != valores.size())
        raise(5, "The columns and the values do not match");
}

} // namespace

std::string bracketName(std::string_view name) {
    std::string out = "[";
    for (char c : name) {
        out += c;
        if (c == ']') out += ']';
    }
    return out + "]";
}

SqlStatement insertSQL(std::string_view tabela, const std::vector<std::string>& campos, std::vector<Variant>& valores) {
    checkShape(campos, valores);
    SqlStatement s;
    s.text = "INSERT INTO ";
    s.text += plainName(text::trim(tabela));
    s.text += " (";
    std::string markers;
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (i) s.text += ',';
        s.text += plainName(campos[i]);
        markers += i ? ", ?" : "?";
        s.params.push_back(bindable(valores[i]));
    }
    s.text += ") VALUES (";
    s.text += markers;
    s.text += ')';
    return s;
}

SqlStatement updateSQL(std::string_view tabela, const std::vector<std::string>& campos, std::vector<Variant>& valores,
                       std::string_view sWhere, const db::Params& whereParams) {
    checkShape(campos, valores);
    SqlStatement s;
    s.text = "UPDATE ";
    s.text += plainName(tabela);
    s.text += " SET ";
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (i) s.text += ',';
        s.text += plainName(campos[i]);
        s.text += "=?";
        s.params.push_back(bindable(valores[i]));
    }
    s.text += ' ';
    s.text.append(sWhere);
    s.params.insert(s.params.end(), whereParams.begin(), whereParams.end());
    return s;
}

bool runSQL(db::Connection& conn, std::string_view sql, const db::Params& params) {
    try {
        conn.execute(sql, params);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string getSQLServerAccount(db::Connection& conn) {
    if (conn.backendName() != "odbc") return {};
    // The registry of the server, read through master's procedure without
    // switching the connection's database.
    static const char* batch =
        "Declare @ServerName varchar (128)\r"
        "Declare @Data varchar (128)\r"
        "Declare @RegKey varchar (1000)\r"
        "Set @ServerName = @@SERVERNAME\r"
        "if CHARINDEX('\\', @ServerName) > 0\r"
        "   Begin\r"
        "      Set @ServerName = Substring(@ServerName, CHARINDEX('\\', @ServerName) + 1, Len(@ServerName) )\r"
        "      Set @ServerName = Concat('MSSQL$', @ServerName)\r"
        "   End\r"
        "Else\r"
        "   Begin\r"
        "      Set @ServerName = 'mssqlserver'\r"
        "   End\r"
        "Set @RegKey = Concat('SYSTEM\\CurrentControlSet\\Services\\', @ServerName)\r"
        "Exec master.dbo.xp_regread 'HKEY_LOCAL_MACHINE', @RegKey, 'objectname', @value=@Data output\r"
        "Select @Data as ServerAcount";
    std::string account;
    try {
        db::Recordset rs = conn.openRecordset(batch);
        if (!rs.eof()) {
            Variant v = rs.value("ServerAcount");
            if (!v.isNull()) account = v.toString();
        }
        rs.close();
    } catch (const std::exception&) {
        return {};
    }
    auto dropPrefix = [&](std::string_view prefix) {
        if (account.size() < prefix.size()) return;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(account[i])) != prefix[i]) return;
        account.erase(0, prefix.size());
    };
    dropPrefix("nt service\\");
    dropPrefix("nt authority\\");
    return account;
}

bool DatabaseAdmin::setState(std::string_view baseDados, db::Connection& conn, bool online) {
    errC = 0;
    errD.clear();
    if (conn.backendName() != "odbc") {
        errC = kNotSupported;
        errD = "Taking a database offline or online needs SQL Server; the embedded database cannot do it";
        return false;
    }
    try {
        std::string sql = "Alter Database ";
        sql += bracketName(baseDados);
        sql += online ? " Set Online" : " Set Offline";
        conn.execute(sql);
        return true;
    } catch (const AutomationError& e) {
        errC = e.number();
        errD = db::answerText(e); // never the server's own text
    } catch (const std::exception& e) {
        errC = -2147467259;
        errD = e.what();
    }
    return false;
}

} // namespace wcv::util
