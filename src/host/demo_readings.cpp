// The meter readings' steps of the demo: each public method of LeiturasOP
// once, each step checking what it did.
#include "host/demo_readings.hpp"

#include "platform/db/db.hpp"
#include "wcorvelin/readings.hpp"

namespace wcv::host {

void runReadingsDemo(const std::string& server, const std::string& database, const ReadingsDemoStep& step) {
    const std::string client = "MODELO";
    const std::string meter = "CONT-DEMO-1";
    {
        // The reading point and its history are the desktop ERP's to keep.
        db::Connection conn;
        conn.open(server, "", "", database);
        conn.execute("Insert Into Clientes_Leituras (Cliente, Identificador, Produto, Morada, MoradaContador, "
                     "ProdutoRecolha) Values (?, ?, 'MODELO', '000', '000', 'Sim')",
                     {Variant(client), Variant(meter)});
        conn.execute("Insert Into MovLeituras (Cliente, Identificador, Data, Quantidade, Diferenca, Origem, Facturado) "
                     "Values (?, ?, '2024-01-31', 1200, 40, 1, 'S'), (?, ?, '2024-02-29', 1250, 50, 1, 'S')",
                     {Variant(client), Variant(meter), Variant(client), Variant(meter)});
        conn.close();
    }
    LeiturasOP op;
    auto points = op.ListIdentificadores(server, "", "", database, client, "", "");
    const bool pointsOk = points->Count() == 1 && !points->Item(1)->int_Error;
    step(pointsOk, "LeiturasOP.ListIdentificadores",
         pointsOk ? points->Item(1)->Identificador + " of " + points->Item(1)->ProdutoDesc + ", meter at \"" +
                        points->Item(1)->MorLEDescricao + "\""
                  : "no reading point");

    auto plausible = op.CheckLeitura(server, "", "", database, client, meter, Currency::fromInt(1295));
    step(!plausible->int_Error && plausible->Code == "200", "LeiturasOP.CheckLeitura of 1295",
         plausible->Code + " " + plausible->Description);
    auto low = op.CheckLeitura(server, "", "", database, client, meter, Currency::fromInt(1260));
    std::string headline = low->Description.substr(0, low->Description.find('\r'));
    step(!low->int_Error && low->Code == "300", "LeiturasOP.CheckLeitura of 1260 (a warning is expected)",
         low->Code + " " + headline);

    auto stored = op.InsertLeitura(server, "", "", database, client, meter, Currency::fromInt(1295));
    step(!stored->int_Error && stored->Code == "200", "LeiturasOP.InsertLeitura of 1295",
         stored->int_Error ? "error " + std::to_string(stored->int_ErrorCode) + ": " + stored->int_ErrorDesc
                           : stored->Code + " " + stored->Description);

    auto history = op.ListLeituras(server, "", "", database, client, meter, "", "", false);
    std::string newest;
    std::size_t readings = 0;
    if (history->Count() == 1 && history->Item(1)->Leituras) {
        readings = static_cast<std::size_t>(history->Item(1)->Leituras->Count());
        if (readings > 0) {
            auto r = history->Item(1)->Leituras->Item(1);
            newest = r->RecID + " " + r->Data + " " + r->Quantidade.toString() + " (" + r->OrigemDesc + ")";
        }
    }
    step(readings == 3 && newest.rfind("P", 0) == 0, "LeiturasOP.ListLeituras, newest first",
         std::to_string(readings) + " reading(s); newest " + newest);

    const std::string recId = newest.substr(0, newest.find(' '));
    auto deleted = op.DeleteLeitura(server, "", "", database, client, recId);
    step(!deleted->int_Error, "LeiturasOP.DeleteLeitura " + recId,
         deleted->int_Error ? "error " + std::to_string(deleted->int_ErrorCode) + ": " + deleted->int_ErrorDesc
                            : "deleted");
    auto invoiced = op.DeleteLeitura(server, "", "", database, client, "O1");
    step(invoiced->int_Error && invoiced->int_ErrorCode == 401,
         "LeiturasOP.DeleteLeitura of another origin's reading (a refusal is expected)",
         std::to_string(invoiced->int_ErrorCode) + " " + invoiced->int_ErrorDesc);
}

} // namespace wcv::host
