// The texts that answers carry for errors of the database engine: what was
// refused, in this library's words, naming the table and field where the
// engine names them. The engine's own text stays on the DbError (for the
// data layer's callers and its tests); it never reaches an answer.
#include <sqlite3.h>

#include <cctype>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::db {
namespace {

// The text between `open` and the next `close` after `lead` (and after the
// `open` that follows it); "" when the pattern is not there.
std::string between(std::string_view text, std::string_view lead, char open, char close) {
    std::size_t at = lead.empty() ? 0 : text.find(lead);
    if (at == std::string_view::npos) return {};
    at = text.find(open, at + lead.size());
    if (at == std::string_view::npos) return {};
    const std::size_t end = text.find(close, at + 1);
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(at + 1, end - at - 1));
}

// "db.dbo.Produtos" or "dbo.Produtos" -> "Produtos".
std::string lastPart(std::string name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string duplicateText(const std::string& table, const std::string& fields) {
    std::string t = "O registo não foi gravado: já existe";
    t += table.empty() ? std::string(" outro registo") : " outro registo em " + table;
    t += fields.empty() ? std::string(" com o mesmo valor numa chave única") : " com o mesmo valor em " + fields;
    return t + ".";
}

std::string emptyFieldText(const std::string& table, const std::string& field) {
    if (field.empty()) return "O registo não foi gravado: um campo obrigatório ficou sem valor.";
    return "O registo não foi gravado: o campo " + field + (table.empty() ? std::string() : " de " + table) +
           " tem de ter um valor.";
}

std::string tooLongText(const std::string& table, const std::string& field) {
    if (field.empty()) return "O registo não foi gravado: um texto excede o comprimento do seu campo.";
    return "O registo não foi gravado: o texto para o campo " + field +
           (table.empty() ? std::string() : " de " + table) + " excede o comprimento do campo.";
}

std::string ruleText(const std::string& rule) {
    if (rule.empty()) return "O registo não foi gravado: um valor não respeita uma regra da base de dados.";
    return "O registo não foi gravado: um valor não respeita a regra " + rule + " da base de dados.";
}

// A constraint's name (the engine gives the expression of an unnamed one).
bool isName(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

std::string refusedText(int native) {
    return "A base de dados recusou a operação (erro " + std::to_string(native) + " do motor de base de dados).";
}

// "UNIQUE constraint failed: T.A, T.B" -> table T, fields "A, B".
void tableAndFields(std::string_view list, std::string& table, std::string& fields) {
    while (!list.empty()) {
        while (!list.empty() && list.front() == ' ') list.remove_prefix(1);
        const std::size_t comma = list.find(',');
        std::string_view one = list.substr(0, comma);
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        const std::size_t dot = one.find('.');
        if (table.empty() && dot != std::string_view::npos) table = std::string(one.substr(0, dot));
        if (!fields.empty()) fields += ", ";
        fields += std::string(dot == std::string_view::npos ? one : one.substr(dot + 1));
    }
}

std::string sqliteText(const DbError& e) {
    const std::string& text = e.description();
    const std::size_t colon = text.find(": ");
    const std::string_view after = colon == std::string::npos ? std::string_view() : std::string_view(text).substr(colon + 2);
    switch (e.nativeError()) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID: {
        std::string table, fields;
        tableAndFields(after, table, fields);
        return duplicateText(table, fields);
    }
    case SQLITE_CONSTRAINT_NOTNULL: {
        std::string table, fields;
        tableAndFields(after, table, fields);
        return emptyFieldText(table, fields);
    }
    case SQLITE_CONSTRAINT_CHECK: return ruleText(isName(after) ? std::string(after) : std::string());
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return "O registo não foi gravado: refere um registo que não existe, ou outro registo refere-o.";
    case SQLITE_CONSTRAINT_TRIGGER: return text; // raised on purpose by the database's own trigger
    case SQLITE_CONSTRAINT_DATATYPE: return "O registo não foi gravado: um valor não é do tipo do seu campo.";
    default: break;
    }
    switch (e.nativeError() & 0xFF) {
    case SQLITE_CONSTRAINT: return ruleText({});
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "A base de dados está ocupada por outra ligação: a operação não foi feita.";
    case SQLITE_READONLY: return "A base de dados só pode ser lida: a alteração não foi gravada.";
    case SQLITE_IOERR: return "Falhou a leitura ou a escrita do ficheiro da base de dados.";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return "O ficheiro da base de dados está danificado.";
    case SQLITE_FULL: return "Não há espaço em disco para a base de dados: a alteração não foi gravada.";
    case SQLITE_CANTOPEN: return "Não foi possível abrir o ficheiro da base de dados.";
    case SQLITE_NOMEM: return "Faltou memória à base de dados para a operação.";
    case SQLITE_INTERRUPT: return "A operação na base de dados foi interrompida.";
    case SQLITE_TOOBIG: return "Um valor excede o tamanho máximo que a base de dados guarda.";
    case SQLITE_MISMATCH: return "Um valor não é do tipo do seu campo.";
    case SQLITE_RANGE: return "Um valor de uma instrução não tem lugar nela.";
    case SQLITE_ERROR: return "A base de dados recusou a instrução (erro " + std::to_string(e.nativeError()) + ").";
    default: return refusedText(e.nativeError());
    }
}

std::string serverText(const DbError& e) {
    const std::string& text = e.description();
    const std::string& state = e.sqlState();
    switch (e.nativeError()) {
    case 2627: // Violation of PRIMARY KEY / UNIQUE KEY constraint 'X'. Cannot insert duplicate key in object 'T'.
    case 2601: // Cannot insert duplicate key row in object 'T' with unique index 'X'.
        return duplicateText(lastPart(between(text, "object", '\'', '\'')), {});
    case 515: // Cannot insert the value NULL into column 'C', table 'db.dbo.T'; ...
        return emptyFieldText(lastPart(between(text, "table", '\'', '\'')), between(text, "column", '\'', '\''));
    case 2628: // String or binary data would be truncated in table 'db.dbo.T', column 'C'. ...
        return tooLongText(lastPart(between(text, "table", '\'', '\'')), between(text, "column", '\'', '\''));
    case 8152: return tooLongText({}, {});
    case 547: // The INSERT statement conflicted with the ... constraint "X". ...
        return ruleText(between(text, "constraint", '"', '"'));
    case 8115:
    case 220:
    case 232: return "Um valor excede o intervalo do seu campo.";
    case 1205: return "A operação foi desfeita num bloqueio mútuo com outra ligação à base de dados e não foi gravada.";
    default: break;
    }
    // Messages raised on purpose by the database's own code (RAISERROR of a
    // procedure or trigger) are meant for the user: they pass as they are.
    if (e.nativeError() >= 50000) return text;
    // Drivers that report every statement error as HY000 (the SQLite driver)
    // give the engine's constraint text.
    if (const std::size_t at = text.find("UNIQUE constraint failed: "); at != std::string::npos) {
        std::string table, fields;
        tableAndFields(std::string_view(text).substr(at + 26), table, fields);
        return duplicateText(table, fields);
    }
    if (e.number() == hr::IntegrityViolation && state.rfind("23", 0) != 0) return ruleText({});
    if (state == "22001") return tooLongText({}, {});
    if (state == "22003") return "Um valor excede o intervalo do seu campo.";
    if (state.rfind("22", 0) == 0) return "Um valor não pode ser convertido para o tipo do seu campo.";
    if (state.rfind("23", 0) == 0) return ruleText({});
    if (state == "40001") return "A operação foi desfeita num bloqueio mútuo com outra ligação à base de dados e não foi gravada.";
    if (state == "HYT00" || state == "HYT01") return "O tempo de espera da base de dados esgotou-se: a operação não foi feita.";
    if (state.rfind("08", 0) == 0) return "A ligação à base de dados foi interrompida: a operação não foi feita.";
    if (state.rfind("42", 0) == 0)
        return "A base de dados recusou a instrução (erro " + std::to_string(e.nativeError()) + ").";
    return refusedText(e.nativeError());
}

} // namespace

std::string answerText(const DbError& e) {
    if (!e.fromEngine()) return e.description();
    return e.sqlState().empty() ? sqliteText(e) : serverText(e);
}

std::string answerText(const std::exception& e) {
    if (auto* d = dynamic_cast<const DbError*>(&e)) return answerText(*d);
    if (auto* a = dynamic_cast<const AutomationError*>(&e)) return a->description();
    return e.what();
}

} // namespace wcv::db
