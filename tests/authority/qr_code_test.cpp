/*
 * Composes and stores the text of the fiscal QR code against a prepared database and compares the
 * whole result, so field order, separators and number formats all count. GeraTextoQRCode composes
 * the text from a header row and its related rows; ActualizaQRCodeDocumento decides whether a
 * document needs a text and writes it to the header. The rows have to be in the tables before
 * either call. QrText hands the builder the type, state, table and payment flags itself, while
 * QrStorage gives little more than the document's key and reads the QRCode column back.
 */
#include "authority/qr_code.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "authority/qr_fixture.hpp"

using namespace wcv;
using namespace wcv::authority;
using wcv::testing::Columns;

namespace {

// Fields A to H as the unchanged invoice() row gives them; Data 2023-05-10 is written 20230510.
// The text ends in the separator, so a case appends its tax groups directly.
const std::string kHead = "A:500000000*B:123456789*C:PT*D:FT*E:N*F:20230510*G:FT FA2023/00000012*H:AB12CD34-00000012*";
// Q takes the characters 1, 11, 21 and 31 of the row's Hash: a, 0, A and k. There is no separator
// at the end, so the payment field, when present, brings its own "*".
const std::string kTail = "Q:a0Ak*R:9173";

// Calls the builder with defaults that fit the fixture's invoice, so a test names just the
// arguments it varies.
class QrText : public wcv::testing::QrDb {
protected:
    // The number and year are fixed to the key invoice() writes, so a case may change any column
    // but those two. The state and the table are arguments of their own: a test that changes the
    // row's Estado or inserts elsewhere must pass the matching value here too.
    std::string build(const std::string& tipo = "FT", const std::string& estado = "N", std::int16_t mb = 0,
                      std::int16_t ibanFlag = 0, const std::string& iban = "", const std::string& tabela = "MovCliente",
                      const std::string& modulo = "FC") {
        return GeraTextoQRCode(conn, tipo, "00000012", "2023", modulo, "AB12CD34", mb, ibanFlag, iban, estado, tabela,
                               0);
    }
};

TEST_F(QrText, OrdinaryInvoiceOfOneNormalRateSlot) {
    insert("MovCliente", invoice());
    // The slot's base 100 and VAT 23 become I7 and I8, the pair for the normal rate. N repeats the
    // VAT of the header and O its TotalDoc.
    EXPECT_EQ(build(), "A:500000000*B:123456789*C:PT*D:FT*E:N*F:20230510*G:FT FA2023/00000012*H:AB12CD34-00000012*"
                       "I1:PT*I7:100.00*I8:23.00*N:23.00*O:123.00*Q:a0Ak*R:9173");
}

// One header variation and the text it must give. The changes are laid over invoice(), so a case
// lists just the columns in which it differs.
struct TextCase {
    const char* name;
    Columns changes;
    std::function<void(wcv::testing::QrDb&)> more; // further rows
    std::string expected;
};

// A not-subject slot carries its base plus its tax to L, 100 + 2.30 = 102.30, and that tax leaves
// N: 2.30 - 2.30 = 0.00. The flagged rate Q does the same with 23 %: L = 100 + 23 + 7 = 130.00,
// where 7 is the base of the OUT slot, and N = 23 - 23 = 0.00.
TEST_F(QrText, TaxSummaryAndFieldsByCase) {
    using C = Currency;
    // With four regions N stays 23 + 9 + 4.40 + 2.10 = 38.50 although no group shows the ES
    // amounts. A slot's own discount lowers its base: I5 = 10 - 2 = 8.00. Withholding is added
    // back to the payable total: O = 98 + 25 = 123.00. Stamp duty gives M = 4 + 0.50 = 4.50, while
    // N = 23 + 4 = 27.00 takes just the header's part on top of Iva.
    const std::vector<TextCase> cases = {
        {"exempt line with its reason",
         {{"TabIva1", "E"}, {"TaxIva1", C()}, {"ValIva1", C()}, {"TabIva1MotivoIse", "M07"}, {"Iva", C()},
          {"TotalDoc", C::fromInt(100)}},
         nullptr,
         kHead + "I1:PT*I2:100.00*N:0.00*O:100.00*" + kTail},
        {"four regions: the fourth is dropped, its VAT stays in N",
         {{"TabIva2", "AC"}, {"Valor2", C::fromInt(50)}, {"ValIva2", C::fromInt(9)}, {"TaxIva2", C::fromInt(18)},
          {"TabIva3", "MA"}, {"Valor3", C::fromInt(20)}, {"ValIva3", C::fromDouble(4.4)}, {"TaxIva3", C::fromInt(22)},
          {"TabIva4", "ES"}, {"Valor4", C::fromInt(10)}, {"ValIva4", C::fromDouble(2.1)}, {"TaxIva4", C::fromInt(21)},
          {"Iva", C::fromDouble(38.5)}, {"TotalDoc", C::fromDouble(218.5)}},
         nullptr,
         kHead + "I1:PT*I7:100.00*I8:23.00*J1:PT-AC*J7:50.00*J8:9.00*K1:PT-MA*K7:20.00*K8:4.40*N:38.50*O:218.50*" +
             kTail},
        {"reduced and intermediate rates in one region",
         {{"TabIva2", "R"}, {"Valor2", C::fromInt(50)}, {"ValIva2", C::fromInt(3)}, {"TaxIva2", C::fromInt(6)},
          {"TabIva3", "I"}, {"Valor3", C::fromInt(10)}, {"Desconto3", C::fromInt(2)}, {"ValIva3", C::fromDouble(1.04)},
          {"TaxIva3", C::fromInt(13)}, {"Iva", C::fromDouble(27.04)}, {"TotalDoc", C::fromDouble(185.04)}},
         nullptr,
         kHead + "I1:PT*I3:50.00*I4:3.00*I5:8.00*I6:1.04*I7:100.00*I8:23.00*N:27.04*O:185.04*" + kTail},
        {"withholding: gross total and P",
         {{"ValorIRS", C::fromInt(25)}, {"TotalDoc", C::fromInt(98)}},
         nullptr,
         kHead + "I1:PT*I7:100.00*I8:23.00*N:23.00*O:123.00*P:25.00*" + kTail},
        {"stamp duty of the header and of a stamp-duty slot",
         {{"ImpSelo", C::fromInt(4)}, {"TabIva2", "IS"}, {"Valor2", C::fromInt(50)}, {"ValIva2", C::fromDouble(0.5)},
          {"TaxIva2", C()}, {"TotalDoc", C::fromDouble(177.5)}},
         nullptr,
         kHead + "I1:PT*I2:50.00*I7:100.00*I8:23.00*M:4.50*N:27.00*O:177.50*" + kTail},
        {"financial discount of 2 % cuts the base, not the VAT",
         {{"DescontoFinanceiroPerc", C::fromInt(2)}},
         nullptr,
         kHead + "I1:PT*I7:98.00*I8:23.00*N:23.00*O:123.00*" + kTail},
        {"not-subject slot goes to L and leaves N; its region still takes a group",
         {{"TabIva1", "NS"}, {"TaxIva1", C()}, {"ValIva1", C::fromDouble(2.3)}, {"Iva", C::fromDouble(2.3)},
          {"TotalDoc", C::fromDouble(102.3)}},
         nullptr,
         kHead + "I1:PT*L:102.30*N:0.00*O:102.30*" + kTail},
        {"a rate flagged as not subject, and OUT at rate 0",
         {{"TabIva1", "Q"}, {"TabIva2", "O"}, {"TaxIva2", C()}, {"Valor2", C::fromInt(7)}, {"ValIva2", C()},
          {"TotalDoc", C::fromInt(130)}},
         nullptr,
         kHead + "I1:PT*L:130.00*N:0.00*O:130.00*" + kTail},
        {"no VAT codes: warehouse region, exempt base",
         {{"TabIva1", Null}, {"Iva", C()}, {"TotalDoc", C::fromInt(100)}, {"Valor", C::fromInt(100)}},
         nullptr,
         kHead + "I1:PT*I2:100.00*N:0.00*O:100.00*" + kTail},
        {"no VAT codes, reason M99: not subject",
         {{"TabIva1", ""}, {"TabIva1MotivoIse", "M99"}, {"Iva", C()}, {"TotalDoc", C::fromInt(100)}},
         nullptr,
         kHead + "I1:PT*L:100.00*N:0.00*O:100.00*" + kTail},
        {"empty ATCUD is written 0, empty hash gives an empty Q",
         {{"ATCUD", Null}, {"Hash", ""}},
         nullptr,
         "A:500000000*B:123456789*C:PT*D:FT*E:N*F:20230510*G:FT FA2023/00000012*H:0*I1:PT*I7:100.00*I8:23.00*"
         "N:23.00*O:123.00*Q:*R:9173"},
        {"other tax of a line without VAT: M99 to L, other reasons to the exempt base",
         {},
         [](wcv::testing::QrDb& t) {
             // The tax rows below repeat this line's document key, product code and Identifica,
             // which ties them to it.
             t.insert("MovProduto", {{"Tipo", "FT"}, {"Numero", "00000012"}, {"Ano", "2023"}, {"Codigo", "P1"},
                                     {"IvaTabela", "N"}, {"Identifica", "L1"}});
             // The 5 under M99 ends in L and the 3 under M07 in I2. The 100 under M00, a reason
             // the fixture's table does not hold, shows in no field, and N and O keep the header's
             // values.
             for (auto [motivo, valor] : {std::pair{"M99", 5}, std::pair{"M07", 3}, std::pair{"M00", 100}})
                 t.insert("ImpostosMovProduto", {{"Tipo", "FT"}, {"Numero", "00000012"}, {"Ano", "2023"},
                                                 {"Produto", "P1"}, {"Identifica", "L1"}, {"TabIVA", ""},
                                                 {"MotivoIseIva", motivo}, {"Imposto", Currency::fromInt(valor)}});
         },
         kHead + "I1:PT*I2:3.00*I7:100.00*I8:23.00*L:5.00*N:23.00*O:123.00*" + kTail},
        {"negative amounts of a credit note",
         {{"Valor1", C::fromInt(-100)}, {"ValIva1", C::fromInt(-23)}, {"Iva", C::fromInt(-23)},
          {"TotalDoc", C::fromInt(-123)}},
         nullptr,
         kHead + "I1:PT*I7:-100.00*I8:-23.00*N:-23.00*O:-123.00*" + kTail},
    };
    for (const auto& c : cases) {
        // The cases share one document key, so rows left by the case before would collide with the
        // new header or add their taxes to its text.
        exec("Delete From MovCliente");
        exec("Delete From MovProduto");
        exec("Delete From ImpostosMovProduto");
        insert("MovCliente", with(invoice(), c.changes));
        // A case without further rows holds an empty function, and calling that would throw.
        if (c.more) c.more(*this);
        EXPECT_EQ(build(), c.expected) << c.name;
    }
}

TEST_F(QrText, PaymentDataOfTheSeries) {
    insert("MovCliente", with(invoice(), {{"ReferenciaMB", "123456789"}}));
    // The two codes are joined without a separator in the payment field: 12345 and 001 give
    // 12345001.
    exec("Insert Into ConfigSIBS (Entidade, SubEntidade) Values ('12345', '001')");
    const std::string base = kHead + "I1:PT*I7:100.00*I8:23.00*N:23.00*O:123.00*" + kTail;
    // The MB part holds entity, reference and amount, the TB part IBAN and amount. Both follow one
    // S.
    EXPECT_EQ(build("FT", "N", 1, 1, "PT50000201231234567890154"),
              base + "*S:MB;12345001;123456789;123.00;TB;PT50000201231234567890154;123.00");
    EXPECT_EQ(build("FT", "N", 0, 1, "PT50"), base + "*S:TB;PT50;123.00");
    // The IBAN flag without an IBAN adds nothing. The next check is the reverse: an IBAN without
    // its flag gives no S at all.
    EXPECT_EQ(build("FT", "N", 1, 1, ""), base + "*S:MB;12345001;123456789;123.00");
    EXPECT_EQ(build("FT", "N", 0, 0, "PT50"), base);
}

TEST_F(QrText, ReceiptsTakeThePrintedDateAndTotal) {
    insert("MovCliente",
           with(invoice(), {{"Tipo", "RG"}, {"TipoMovClassifica", "RG"}, {"TabIva1", Null}, {"Iva", Currency()},
                            {"Valor", Currency::fromInt(200)}, {"TotalDoc", Currency::fromInt(200)},
                            {"DataPrint", "2023-06-01"}, {"TotalDocPrint", Currency::fromInt(150)}}));
    // The printed values win for F and O, 2023-06-01 and 150, while L keeps the 200 of the header.
    // G still names the FT number because the case leaves NumDocAT as invoice() set it.
    EXPECT_EQ(build("RG"), "A:500000000*B:123456789*C:PT*D:RG*E:N*F:20230601*G:FT FA2023/00000012*"
                           "H:AB12CD34-00000012*I1:0*L:200.00*N:0.00*O:150.00*Q:a0Ak*R:9173");
    // A zero printed total and a Null printed date count as not given, so O falls back to TotalDoc
    // and F to Data.
    exec("Update MovCliente Set TotalDocPrint = 0, DataPrint = Null");
    EXPECT_EQ(build("RG"), "A:500000000*B:123456789*C:PT*D:RG*E:N*F:20230510*G:FT FA2023/00000012*"
                           "H:AB12CD34-00000012*I1:0*L:200.00*N:0.00*O:200.00*Q:a0Ak*R:9173");
}

TEST_F(QrText, CashVatReceiptKeepsEveryAllocation) {
    insert("MovCliente", with(invoice(), {{"Tipo", "RC"}, {"TipoMovClassifica", "RC"}, {"TabIva1", Null},
                                          {"Iva", Currency()}, {"TotalDoc", Currency::fromInt(246)}}));
    // Without allocations the receipt gets no code.
    EXPECT_EQ(build("RC"), "");
    // Two allocations of equal values (two settled invoices), one seen from
    // the other side, one not subject, each with its withholding.
    auto alloc = [&](const char* t0, const char* n0, const char* t1, const char* n1, const char* iva, int base,
                     double tax, int irs) {
        // The receipt may stand on either side of an allocation, as Tipo0/Num0/Ano0 or as
        // Tipo1/Num1/Ano1, so both keys are arguments.
        insert("AtribuiIvaCaixa", {{"Tipo0", t0}, {"Num0", n0}, {"Ano0", "2023"}, {"Tipo1", t1}, {"Num1", n1},
                                   {"Ano1", "2023"}, {"TabIva", iva}, {"Incidencia", Currency::fromInt(base)},
                                   {"Montante", Currency::fromDouble(tax)}, {"ValorIRS", Currency::fromInt(irs)}});
    };
    // This row and the next differ just in the invoice number. Both have to count, 100 + 100 and
    // 23 + 23; reading them as distinct amounts without their keys would lose one.
    alloc("RC", "00000012", "FT", "00000002", "N", 100, 23, 1);
    alloc("RC", "00000012", "FT", "00000003", "N", 100, 23, 1);
    alloc("FT", "00000004", "RC", "00000012", "AC", 10, 1.8, 0);
    alloc("RC", "00000012", "FT", "00000005", "NS", 5, 0, 0);
    // N is 46 + 1.80 = 47.80, and the not-subject base of 5 goes to L. The withholdings of the
    // allocations, 1 + 1, give P and are added to the header total: O = 246 + 2 = 248.00.
    EXPECT_EQ(build("RC"), "A:500000000*B:123456789*C:PT*D:RC*E:N*F:20230510*G:FT FA2023/00000012*"
                           "H:AB12CD34-00000012*I1:PT*I7:200.00*I8:46.00*J1:PT-AC*J7:10.00*J8:1.80*L:5.00*N:47.80*"
                           "O:248.00*P:2.00*Q:a0Ak*R:9173");
}

TEST_F(QrText, AnnulledDocumentIsReadFromItsCopy) {
    insert("MovCliente", with(invoice(), {{"Estado", "A"}}));
    // The copy's total is 124 against 123 in the live row, so O tells which of the two was read.
    insert("Log_MovCliente", with(invoice(), {{"Estado", "A"}, {"TotalDoc", Currency::fromInt(124)}}));
    // The lines and their other taxes come from the copies too.
    const Columns line{{"Tipo", "FT"}, {"Numero", "00000012"}, {"Ano", "2023"}, {"Codigo", "P1"},
                       {"IvaTabela", "N"}, {"Identifica", "L1"}};
    // The amounts tell the copy from the live table: 5 goes to the copy and 70 to the live one,
    // and L must show 5.00.
    auto tax = [](int valor) {
        return Columns{{"Tipo", "FT"}, {"Numero", "00000012"}, {"Ano", "2023"}, {"Produto", "P1"},
                       {"Identifica", "L1"}, {"TabIVA", ""}, {"MotivoIseIva", "M99"},
                       {"Imposto", Currency::fromInt(valor)}};
    };
    insert("Log_MovProduto", line);
    insert("LOG_ImpostosMovProduto", tax(5));
    insert("MovProduto", line);
    insert("ImpostosMovProduto", tax(70));
    EXPECT_EQ(build("FT", "A"), "A:500000000*B:123456789*C:PT*D:FT*E:A*F:20230510*G:FT FA2023/00000012*"
                                "H:AB12CD34-00000012*I1:PT*I7:100.00*I8:23.00*L:5.00*N:23.00*O:124.00*Q:a0Ak*R:9173");
}

TEST_F(QrText, YearGateAndMissingHeader) {
    insert("MovCliente", invoice());
    // The document is of 2023, before the first year with a code, so the text is empty. A blank
    // first year, set further down, holds nothing back.
    exec("Update ParamGeral_OutrosDados Set QRCode_AnoIniQRCode = '2024'");
    EXPECT_EQ(build(), "");
    exec("Update ParamGeral_OutrosDados Set QRCode_AnoIniQRCode = ''");
    EXPECT_EQ(build(), kHead + "I1:PT*I7:100.00*I8:23.00*N:23.00*O:123.00*" + kTail);
    exec("Delete From MovCliente");
    // The row vanished between the caller's read and this one: the mandatory
    // fields, empty.
    EXPECT_EQ(build(), "A:*B:*C:*D:*E:*F:*G:*H:*I1:*N:0.00*O:0.00*Q:*R:");
}

TEST_F(QrText, SupplierDocumentHasNoClientOnlyColumns) {
    tipoMov("FF", "FF", 0, "FT");
    Columns cols;
    // insert() names exactly the columns it is given, so the two that belong to clients alone are
    // dropped before the row goes to the supplier table.
    for (auto& c : invoice())
        if (c.first != "ImpSelo" && c.first != "DescontoFinanceiroPerc") cols.push_back(c);
    cols = with(cols, {{"Tipo", "FF"}, {"ValorIRS", Currency::fromInt(10)}});
    insert("MovFornece", cols);
    // The MB flag is set, but with neither a reference in the row nor an entity configured just
    // the TB part appears. Its amount is the payable 123.00, not the gross O = 123 + 10 = 133.00.
    EXPECT_EQ(build("FF", "N", 1, 1, "PT50", "MovFornece", "FF"),
              kHead + "I1:PT*I7:100.00*I8:23.00*N:23.00*O:133.00*P:10.00*" + kTail + "*S:TB;PT50;123.00");
}

TEST_F(QrText, SeparatorsInAValueAreRefused) {
    // "*" ends a field and ":" ends its letter, so a value holding either would be read back as
    // other fields. The builder throws instead of altering the value.
    for (const char* bad : {"12*34", "PT:1"}) {
        exec("Delete From MovCliente");
        insert("MovCliente", with(invoice(), {{"Contribuinte", bad}}));
        EXPECT_THROW(build(), AutomationError) << bad;
    }
    exec("Delete From MovCliente");
    insert("MovCliente", invoice());
    // The IBAN comes from the caller and not from the row, and it goes through the same check.
    EXPECT_THROW(build("FT", "N", 0, 1, "PT*50"), AutomationError);
}

// ---------------------------------------------------------------------------
// Storage in the document.
// ---------------------------------------------------------------------------

class QrStorage : public wcv::testing::QrDb {
protected:
    // The same connection serves both connection arguments, so stored() sees what was written.
    bool update(bool forca = false, const std::string& tipo = "FT", const std::string& ano = "2023") {
        return ActualizaQRCodeDocumento(tipo, "00000012", ano, conn, conn, forca);
    }
    // What a fresh build of the unchanged invoice must store.
    const std::string full = kHead + "I1:PT*I7:100.00*I8:23.00*N:23.00*O:123.00*" + kTail;
};

TEST_F(QrStorage, StoredTheFirstTimeAndKeptAfterwards) {
    insert("MovCliente", invoice());
    EXPECT_TRUE(update());
    EXPECT_EQ(stored(), full);
    // A text the builder would not produce for this row: if it is still there after the next call,
    // nothing was rebuilt.
    exec("Update MovCliente Set QRCode = 'A:kept*E:N*'");
    EXPECT_TRUE(update());
    EXPECT_EQ(stored(), "A:kept*E:N*");
    EXPECT_EQ(stored("Log_MovCliente"), "<no row>");
    EXPECT_TRUE(update(true)); // forced: built again
    EXPECT_EQ(stored(), full);
}

TEST_F(QrStorage, BlankStoredTextIsBuiltAgain) {
    insert("MovCliente", with(invoice(), {{"QRCode", "   "}}));
    EXPECT_TRUE(update());
    EXPECT_EQ(stored(), full);
}

TEST_F(QrStorage, AnnulledDocumentGetsTheAnnulledStateInBothRows) {
    // The live row starts with the text of the normal state and the copy with none. One call must
    // bring both to the annulled text.
    insert("MovCliente", with(invoice(), {{"Estado", "A"}, {"QRCode", full}}));
    insert("Log_MovCliente", with(invoice(), {{"Estado", "A"}}));
    EXPECT_TRUE(update());
    // Cuts the four characters "E:N*" out of the head and puts "E:A*" in their place; the other
    // fields stay as they were.
    std::string annulled = kHead.substr(0, kHead.find("E:N*")) + "E:A*" + kHead.substr(kHead.find("E:N*") + 4) +
                           "I1:PT*I7:100.00*I8:23.00*N:23.00*O:123.00*" + kTail;
    EXPECT_EQ(stored(), annulled);
    EXPECT_EQ(stored("Log_MovCliente"), annulled);
    // Without a text: built from the copy and stored in both.
    exec("Update MovCliente Set QRCode = Null");
    exec("Update Log_MovCliente Set QRCode = Null");
    EXPECT_TRUE(update());
    EXPECT_EQ(stored(), annulled);
    EXPECT_EQ(stored("Log_MovCliente"), annulled);
}

TEST_F(QrStorage, DocumentsThatNeedNoCode) {
    insert("MovCliente", invoice());
    exec("Update ParamGeral_OutrosDados Set QRCode_AnoIniQRCode = '2024'");
    // True with nothing stored: a document that needs no code is no failure for the caller.
    EXPECT_TRUE(update());
    EXPECT_EQ(stored(), "<null>");
    exec("Update ParamGeral_OutrosDados Set QRCode_AnoIniQRCode = '2021'");
    for (const char* classe : {"@@@", ""}) {
        exec("Update TabTipoMov Set TipoMovClassifica = ? Where Codigo = 'FT'", {classe});
        EXPECT_TRUE(update()) << classe;
        EXPECT_EQ(stored(), "<null>");
    }
    // The class is a valid one again, so it is the module alone that now rules the code out.
    exec("Update TabTipoMov Set TipoMovClassifica = 'FT', Modulo = 'ST' Where Codigo = 'FT'");
    EXPECT_TRUE(update());
    EXPECT_EQ(stored(), "<null>");
    // A working-document type whose document does not exist.
    EXPECT_TRUE(update(false, "ZZ"));
}

TEST_F(QrStorage, RefusalsLeaveTheHeaderAsItWas) {
    insert("MovCliente", invoice());
    // The series of the year has no validation code (or only blanks).
    exec("Update TabTipoMovSeriesAT Set CodigoValidaAT = '  ' Where Tipo = 'FT'");
    // The fixture demands validated series from 2022 and the document is of 2023, so a blank code
    // refuses it, just as having no series row does below.
    EXPECT_FALSE(update());
    exec("Delete From TabTipoMovSeriesAT Where Tipo = 'FT'");
    EXPECT_FALSE(update());
    EXPECT_EQ(stored(), "<null>");
    // Before the first year of validated series the code is made without it.
    exec("Update ParamGeral_OutrosDados Set QRCode_AnoIniValidaSeries = '2024'");
    EXPECT_TRUE(update());
    EXPECT_EQ(stored(), full);
    // No header row.
    EXPECT_FALSE(ActualizaQRCodeDocumento("FT", "00000099", "2023", conn, conn, false));
    // These refusals are reported by the result alone. SetUp clears the message, so text found
    // here would come from this test.
    EXPECT_EQ(frame::callState().gMsgErro, "");
}

TEST_F(QrStorage, FailureInsideTheBuilderRefuses) {
    insert("MovCliente", with(invoice(), {{"Contribuinte", "1*2"}}));
    // The builder's exception does not reach the caller: it becomes a false result with a text in
    // gMsgErro, and the header is not touched.
    EXPECT_FALSE(update());
    EXPECT_EQ(stored(), "<null>");
    EXPECT_NE(frame::callState().gMsgErro.find("5 - "), std::string::npos) << frame::callState().gMsgErro;
    // A cash-VAT receipt without allocations: emptied, refused.
    insert("MovCliente", with(invoice(), {{"Tipo", "RC"}, {"TipoMovClassifica", "RC"}, {"TabIva1", Null},
                                          {"QRCode", "old"}}));
    // Forced, because the stored "old" would otherwise be kept. The builder's empty text replaces
    // it, and the call still reports failure.
    EXPECT_FALSE(update(true, "RC"));
    EXPECT_EQ(stored("MovCliente", "RC"), "");
}

TEST_F(QrStorage, WorkingDocument) {
    insert("MovProcessos", {{"Tipo", "OR"}, {"Numero", "00000012"}, {"Ano", "2023"}, {"Data", "2023-05-10"},
                            {"Contribuinte", "123456789"}, {"Pais", "PT"}, {"TipoMovClassifica", "OR"},
                            {"Estado", "N"}, {"NumDocAT", "OR OR2023/00000012"}, {"ATCUD", "OR000001-00000012"},
                            {"Hash", "abcdefghij0123456789ABCDEFGHIJklmnop"}, {"TabIva1", "N"},
                            {"Valor1", Currency::fromInt(10)}, {"ValIva1", Currency::fromDouble(2.3)},
                            {"Iva", Currency::fromDouble(2.3)}, {"TotalDoc", Currency::fromDouble(12.3)}});
    // Without a series row of its own the type would be refused, since 2023 lies after the first
    // year of validated series.
    series("OR", "2023", "OR000001");
    EXPECT_TRUE(update(false, "OR"));
    // The row gives no TaxIva1, yet the rate code N alone puts the amounts into the normal-rate
    // pair I7 and I8.
    EXPECT_EQ(stored("MovProcessos", "OR"),
              "A:500000000*B:123456789*C:PT*D:OR*E:N*F:20230510*G:OR OR2023/00000012*H:OR000001-00000012*"
              "I1:PT*I7:10.00*I8:2.30*N:2.30*O:12.30*Q:a0Ak*R:9173");
}

} // namespace
