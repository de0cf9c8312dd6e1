// The ERP's general activity log: one entry written through the database's
// stored procedure MeteNoLogGeral on the caller's connection, so it is
// committed or rolled back with the caller's work.
#pragma once

#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::frame {

// Writes one entry: who (Utilizador, or the acting user when blank) did what
// (Accao "N" new, "A" changed, "E" deleted) in which module to which document
// (Tipo, trimmed; Numero; Ano), item (Produto) or client (Terceiro), with a text,
// a description, an amount and the server's time. Unless `Forcar`, nothing is
// written when the acting user's UtilConfGeral.ActivaLogGeral is 0 or cannot
// be read (a user without a settings row is logged). Never raises. Answers
// false only when the entry was due and could not be written, so that a
// caller whose work must not stand without its entry can roll back; callers
// that go on whatever happens ignore the answer.
// `Behind`: the entry is sent behind (db::Connection::executeBehind): inside
// the caller's transaction it goes with the connection's next statement, and
// if it then fails the whole transaction fails with it (the answer only says
// whether the entry could be made ready).
bool RegistaLogGeral(db::Connection& connection, std::string_view Modulo, std::string_view Accao,
                     std::string_view Tipo, std::string_view Numero, std::string_view Ano, std::string_view Produto,
                     std::string_view Terceiro, std::string_view Observa, std::string_view Descricao, Currency Valor,
                     std::string_view Utilizador, bool Forcar, bool Behind = false);

} // namespace wcv::frame
