// The meter-readings class: reading points with their addresses, the reading
// history grouped per meter, the plausibility check, and the insert and
// delete of this service's readings.
#include <gtest/gtest.h>

#include "support/company_db.hpp"
#include "platform/automation/json.hpp"
#include "wcorvelin/readings.hpp"

using namespace wcv;

namespace {

class Readings : public wcv::testing::CompanyDb {
protected:
    LeiturasOP op;
    std::string srv;
    void SetUp() override {
        CompanyDb::SetUp();
        srv = server();
        conn.execute("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Telefone, Telemovel) Values "
                     "('C1', 'Cliente um', 'Rua A', 'Lisboa', '1000-001', '210', '910')");
        conn.execute("Insert Into TabPostal (Codigo, Descricao) Values ('1000-001', 'LISBOA')");
        conn.execute("Insert Into Produtos (Codigo, Descricao) Values ('AGUA', 'Água')");
        conn.execute("Insert Into ClientesMoradas (Cliente, Codigo, Descricao, Morada, Local, CodPost, Telefone, "
                     "Telemovel) Values ('C1', '001', 'Armazém', 'Rua B', 'Porto', '4000-001', '22', '93')");
        // M1: billing address on the record, meter at address 001 (whose postal
        // code has no name); M2: both on the record; M3: an address code with
        // no row; M4: not collected.
        conn.execute("Insert Into Clientes_Leituras (Cliente, Identificador, Produto, Morada, MoradaContador, "
                     "ProdutoRecolha) Values ('C1', 'M1', 'AGUA', '000', '001', 'Sim'), "
                     "('C1', 'M2', 'AGUA', '000', '000', 'Sim'), ('C1', 'M3', 'AGUA', '009', '009', 'Sim'), "
                     "('C1', 'M4', 'AGUA', '000', '000', 'Nao')");
    }
    void reading(int num, const std::string& meter, const std::string& date, int qty, int diff,
                 const std::string& client = "C1", int origin = 1, const std::string& invoiced = "N") {
        conn.execute("Insert Into MovLeituras (NumRegisto, Cliente, Identificador, Data, Quantidade, Diferenca, "
                     "TipoFac, NumeroFac, DataFac, Estimativa, Facturado, Origem) Values (?, ?, ?, ?, ?, ?, 'FT', "
                     "'00000123', '2024-02-29', 'S', ?, ?)",
                     {Variant(num), Variant(client), Variant(meter), Variant(date), Variant(Currency::fromInt(qty)),
                      Variant(Currency::fromInt(diff)), Variant(invoiced), Variant(std::int16_t(origin))});
    }
    void pending(int num, const std::string& meter, const std::string& date, int qty, int origin = 3,
                 int integrated = 0) {
        conn.execute("Insert Into MovLeiturasREC (NumRegisto, Cliente, Identificador, Data, Quantidade, Origem, "
                     "Integrado) Values (?, 'C1', ?, ?, ?, ?, ?)",
                     {Variant(num), Variant(meter), Variant(date), Variant(Currency::fromInt(qty)),
                      Variant(std::int16_t(origin)), Variant(std::int16_t(integrated))});
    }
};

TEST_F(Readings, ReadingPointsCarryTheirAddressesAndNullsReadAsEmpty) {
    auto list = op.ListIdentificadores(srv, "", "", kDatabase, "C1", "", "");
    ASSERT_EQ(list->Count(), 3);
    auto m1 = list->Item(1);
    EXPECT_FALSE(m1->int_Error);
    EXPECT_EQ(m1->Identificador, "M1");
    EXPECT_EQ(m1->ProdutoDesc, "Água");
    EXPECT_EQ(m1->MorFTDescricao, "Morada definida na ficha do cliente");
    EXPECT_EQ(m1->MorFTMorada, "Rua A");
    EXPECT_EQ(m1->MorFTCodPostDesc, "LISBOA");
    EXPECT_EQ(m1->MorLEDescricao, "Armazém");
    EXPECT_EQ(m1->MorLELocalidade, "Porto");
    EXPECT_EQ(m1->MorLECodPostDesc, "") << "a postal code without a name does not fail the list";
    auto m3 = list->Item(3);
    EXPECT_FALSE(m3->int_Error);
    EXPECT_EQ(m3->Identificador, "M3");
    EXPECT_EQ(m3->MorLEMorada, "") << "an address code without its row does not fail the list";

    auto onRecord = op.ListIdentificadores(srv, "", "", kDatabase, "C1", "", "%ficha%");
    ASSERT_EQ(onRecord->Count(), 1);
    EXPECT_EQ(onRecord->Item(1)->Identificador, "M2");
    EXPECT_EQ(op.ListIdentificadores(srv, "", "", kDatabase, "C1", "M2", "")->Count(), 1);
    EXPECT_EQ(op.ListIdentificadores(srv, "", "", kDatabase, "C1'--", "", "")->Count(), 0);

    auto refused = op.ListIdentificadores(srv, "", "", kDatabase, "", "", "");
    ASSERT_EQ(refused->Count(), 1);
    EXPECT_EQ(refused->Item(1)->int_ErrorCode, -101);
    EXPECT_EQ(refused->Item(1)->int_ErrorDesc, "O cliente não foi indicado");
}

TEST_F(Readings, HistoryIsGroupedPerMeterInTheAskedOrder) {
    reading(10, "M1", "2024-01-10", 100, 10);
    reading(11, "M1", "2024-02-10", 120, 20);
    pending(5, "M1", "2024-02-10", 125);
    pending(6, "M1", "2024-03-01", 130, 7, 1); // integrated: not listed
    reading(12, "M2", "2024-01-05", 50, 5);
    auto asc = op.ListLeituras(srv, "", "", kDatabase, "C1", "", "", "", true);
    ASSERT_EQ(asc->Count(), 2);
    auto m1 = asc->Item(1);
    EXPECT_EQ(m1->Identificador, "M1");
    ASSERT_EQ(m1->Leituras->Count(), 3);
    EXPECT_EQ(m1->Leituras->Item(1)->RecID, "O10");
    EXPECT_EQ(m1->Leituras->Item(2)->RecID, "P5") << "same date: the lower record number first";
    EXPECT_EQ(m1->Leituras->Item(3)->RecID, "O11");
    auto first = m1->Leituras->Item(1);
    EXPECT_EQ(first->DocFact, "FT000001232024");
    EXPECT_TRUE(first->Estimativa);
    EXPECT_EQ(first->OrigemDesc, "Medorix");
    EXPECT_EQ(first->Quantidade, Currency::fromInt(100));
    auto received = m1->Leituras->Item(2);
    EXPECT_EQ(received->DocFact, "");
    EXPECT_FALSE(received->Estimativa);
    EXPECT_EQ(received->OrigemDesc, "WCWebService");

    auto desc = op.ListLeituras(srv, "", "", kDatabase, "C1", "", "", "", false);
    ASSERT_EQ(desc->Count(), 2);
    EXPECT_EQ(desc->Item(1)->Identificador, "M1");
    EXPECT_EQ(desc->Item(1)->Leituras->Item(1)->RecID, "O11");

    auto bounded = op.ListLeituras(srv, "", "", kDatabase, "C1", "M1", "2024-02-01", "", true);
    ASSERT_EQ(bounded->Count(), 1);
    EXPECT_EQ(bounded->Item(1)->Leituras->Count(), 2);
}

TEST_F(Readings, PlausibilityOfANewReading) {
    // Minimum 5, maximum 20, last reading 100, four readings.
    reading(1, "M1", "2024-01-01", 40, 5);
    reading(2, "M1", "2024-02-01", 60, 20);
    reading(3, "M1", "2024-03-01", 80, 12);
    reading(4, "M1", "2024-04-01", 100, 8);
    struct Case {
        int value;
        std::string code;
    };
    for (const Case& c : {Case{103, "300"}, Case{130, "301"}, Case{110, "200"}, Case{95, "300"}}) {
        SCOPED_TRACE(c.value);
        auto t = op.CheckLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(c.value));
        EXPECT_FALSE(t->int_Error) << t->int_ErrorDesc;
        EXPECT_EQ(t->Code, c.code);
    }
    auto warned = op.CheckLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(103));
    EXPECT_EQ(warned->Description,
              "O consumo é inferior ao mínimo registado\r\nÚltima leitura: 100,00\r\nLeitura atual: 103,00\r\n"
              "Diferença: 3,00\r\nMínimo registado: 5,00\r\nMáximo registado: 20,00");

    // A recorded minimum of -2: a lower reading inside the range is 302.
    conn.execute("Update MovLeituras Set Diferenca=-2 Where NumRegisto=1");
    EXPECT_EQ(op.CheckLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(99))->Code, "302");
    EXPECT_EQ(op.CheckLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(97))->Code, "200");

    auto zero = op.CheckLeitura(srv, "", "", kDatabase, "C1", "M1", Currency());
    EXPECT_EQ(zero->int_ErrorCode, -103);
    auto unknown = op.CheckLeitura(srv, "", "", kDatabase, "C1", "M9", Currency::fromInt(5));
    EXPECT_EQ(unknown->int_ErrorCode, 400);
    EXPECT_EQ(unknown->Code, "200");
}

TEST_F(Readings, InsertReplacesTheSameDaysPendingReading) {
    auto first = op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(10));
    EXPECT_FALSE(first->int_Error) << first->int_ErrorDesc;
    EXPECT_EQ(first->Code, "200");
    auto second = op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(12));
    EXPECT_FALSE(second->int_Error);
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC"), 1);
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC Where Quantidade=12 And Origem=3 And Integrado=0"), 1);
    // Once integrated, it is never replaced.
    conn.execute("Update MovLeiturasREC Set Integrado=1");
    op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(13));
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC"), 2);

    auto notCollected = op.InsertLeitura(srv, "", "", kDatabase, "C1", "M4", Currency::fromInt(1));
    EXPECT_EQ(notCollected->int_ErrorCode, 300);
    EXPECT_EQ(notCollected->int_ErrorDesc,
              "Não foi encontrado registo para leituras referentes ao cliente C1 com o identificador M4");
    EXPECT_EQ(op.InsertLeitura(srv, "", "", kDatabase, "C1", "", Currency::fromInt(1))->int_ErrorCode, -102);
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC"), 2);
}

TEST_F(Readings, AFailedInsertKeepsTheEarlierReading) {
    op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(10));
    // The new row cannot be stored: the same-day reading must stay.
    conn.execute("Create Trigger NoInsert Before Insert On MovLeiturasREC Begin Select Raise(Abort, 'refused'); End");
    auto t = op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(11));
    EXPECT_TRUE(t->int_Error);
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC Where Quantidade=10"), 1);
}

TEST_F(Readings, DeleteNamesAReadingByItsRecId) {
    pending(5, "M1", "2024-01-01", 10);
    pending(12, "M1", "2024-01-02", 11);
    pending(7, "M1", "2024-01-03", 12, 1);
    struct Case {
        const char* recId;
        std::int32_t code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"p5", 404, "Registo não encontrado"},
        {"X5", 404, "Registo não encontrado"},
        {"P", 404, "Registo não encontrado"},
        {"Pab", 404, "Registo não encontrado"},
        {"P99", 404, "Registo não encontrado"},
        {"P7", 401, "Registo não efectuado pelo WcWebService"},
        {"P5", 0, ""},       // one digit names its row
        {"P12xx", 0, ""},    // what follows the digits is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recId);
        auto t = op.DeleteLeitura(srv, "", "", kDatabase, "C1", c.recId);
        EXPECT_EQ(t->int_Error, c.code != 0);
        EXPECT_EQ(t->int_ErrorCode, c.code);
        EXPECT_EQ(t->int_ErrorDesc, c.text);
        EXPECT_EQ(t->Code, "200");
    }
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC"), 1);
    pending(8, "M1", "2024-01-04", 13);
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C1", "P08")->int_ErrorCode, 0);
    pending(9, "M1", "2024-01-05", 13, 3, 1);
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C1", "P9")->int_ErrorDesc,
              "O registo indicado não pode ser eliminado. Pode já ter sido processado.");
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C2", "P9")->int_ErrorDesc,
              "Registo não pertencente ao cliente indicado");
}

TEST_F(Readings, AReadingIdentifierIsNeverGivenAgainAfterADeletion) {
    auto recIdOf = [&](const std::string& meter) {
        auto list = op.ListLeituras(srv, "", "", kDatabase, "C1", meter, "", "", true);
        EXPECT_EQ(list->Count(), 1);
        return list->Count() == 1 && list->Item(1)->Leituras->Count() == 1 ? list->Item(1)->Leituras->Item(1)->RecID
                                                                            : std::string();
    };
    ASSERT_FALSE(op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromDouble(10.5))->int_Error);
    const std::string first = recIdOf("M1");
    ASSERT_FALSE(first.empty());
    // The newest reading is deleted, then another meter gets a reading.
    EXPECT_FALSE(op.DeleteLeitura(srv, "", "", kDatabase, "C1", first)->int_Error);
    ASSERT_FALSE(op.InsertLeitura(srv, "", "", kDatabase, "C1", "M2", Currency::fromDouble(7.25))->int_Error);
    const std::string second = recIdOf("M2");
    EXPECT_NE(second, first);
    // A deletion sent again finds nothing, and M2's reading stays.
    auto again = op.DeleteLeitura(srv, "", "", kDatabase, "C1", first);
    EXPECT_EQ(again->int_ErrorCode, 404);
    EXPECT_EQ(again->int_ErrorDesc, "Registo não encontrado");
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC Where Identificador='M2'"), 1);
}

TEST_F(Readings, DeleteOfAProcessedReading) {
    reading(20, "M1", "2024-05-01", 100, 10, "C1", 3);
    reading(21, "M1", "2024-04-01", 90, 10, "C1", 3); // older date, higher number: the latest
    reading(22, "M2", "2024-04-01", 90, 10, "C1", 3, "S");
    reading(23, "M2", "2024-05-01", 90, 10, "C1", 1);
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C1", "O20")->int_ErrorDesc,
              "Só pode eliminar a última recolha efectuada através do WCWebService que ainda não se encontre "
              "facturada");
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C1", "O22")->int_ErrorDesc, "Registo já facturado");
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C1", "O23")->int_ErrorDesc,
              "Registo não efectuado pelo WcWebService");
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C2", "O23")->int_ErrorDesc,
              "Registo não pertencente ao cliente indicado");
    auto ok = op.DeleteLeitura(srv, "", "", kDatabase, "C1", "O21");
    EXPECT_FALSE(ok->int_Error) << ok->int_ErrorDesc;
    EXPECT_EQ(count("Select Count(*) From MovLeituras Where NumRegisto=21"), 0);
}

TEST_F(Readings, ThroughTheCEntryByName) {
    auto answer = json::call("LeiturasOP", "ListIdentificadores",
                             json::Json::parse(json::Json::array({srv, "", "", kDatabase, "C1", "", ""}).dump()));
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    ASSERT_EQ(answer["result"].size(), 3u);
    EXPECT_EQ(answer["result"][0]["Identificador"], "M1");
    EXPECT_FALSE(answer["byRef"].contains("Cliente")) << "every argument is passed by value";
}

} // namespace
