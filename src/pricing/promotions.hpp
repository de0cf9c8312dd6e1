// Special sale conditions of a client and item (TabDescontos): the price, the
// cascaded discounts or both that one row gives a document line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include <string_view>

#include "pricing/stock_balance.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::db {
class Connection;
}

namespace wcv::pricing {

// Whether the code list Lista ("01;03;", codes ended by ";" or separated by
// ";", "," or blanks) holds Codigo as a whole code (exact comparison, list
// entries trimmed). "1" is not in "11;".
bool listaContemCodigo(std::string_view Lista, std::string_view Codigo);

// A row of TabDescontos of a client and item, as read.
struct LinhaTabDescontos {
    Variant numRegisto, armazem, tipo, dataInicial, dataFinal, horaIni, horaFim, controloQuant, precoDesc,
        precoDigit, precoPro, desc1, desc2, desc3, descCli, descPro, descontoValor;
};

// The rows of client Cliente for each item of Produtos, in one statement, as
// ObtemPrecoTabelaDescontos reads them for one item (each code, as given,
// gets the rows that "Produto = code" finds, in their order). Raises when the
// read fails.
std::map<std::string, std::vector<LinhaTabDescontos>> LeTabDescontos(db::Connection& conn, std::string_view Cliente,
                                                                     const std::vector<std::string>& Produtos);

// Finds the one row of TabDescontos that applies to a line of item Produto for
// client Cliente in warehouse Armazem with movement type TipoMov (blank: any)
// on date Data (regional short date or "yyyy-mm-dd") at time Hora ("hh:mm";
// blank: the machine's clock), and hands back what it gives:
//  - Flag: "N" at the start, "S" once the row gives a value, followed by the
//    row's validity text when a row was chosen;
//  - Modelo: "P", "D" or "T" after the row's PrecoDesc ("" when none);
//  - Preco / PVPAplicado: the row's price and the sale-price list it names;
//  - Desconto1..3 and DescontoValor (1: Desconto1 is an amount).
// Among the current rows the one with the shortest period wins, provided its
// hour window is not wider than that of the row it displaces; an undated
// whole-day row applies only when no dated row does (or first of all when
// ParamGeral.TabDescontosMandaDataVazia is "1"). A row with ControloQuant
// above 0 holds only while the item's stock in the warehouse is not below it.
// Warehouses and movement types are compared as whole codes of the row's
// lists. Nothing is reported: a read that fails leaves what it would set.
// Saldo gives the stock balance (stock::saldoProdutoArmazem: the company's
// stock balances); an empty Saldo reads as a balance that cannot be read (0).
// Lidas, when given, are the client's rows of the item as LeTabDescontos read
// them for the document, in place of reading them here.
void ObtemPrecoTabelaDescontos(db::Connection& conn, std::string_view Cliente, std::string_view Produto,
                               std::string_view Armazem, std::string_view Data, std::string& Flag, Currency& Preco,
                               Currency& Desconto1, Currency& Desconto2, Currency& Desconto3, std::string& Modelo,
                               std::string& PVPAplicado, std::string_view TipoMov, std::string_view Hora,
                               std::int16_t& DescontoValor, const SaldoProdutoFn& Saldo,
                               const std::vector<LinhaTabDescontos>* Lidas = nullptr);

} // namespace wcv::pricing
