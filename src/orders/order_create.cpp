// Order entry: the checks of the host's order (client, items, VAT rates,
// prices, discounts, quantities, dates), then the order written in one
// transaction on the writing connection and read back.
#include "stock/price_balance.hpp"
#include "util/text_chars.hpp"
#include "orders/order_create.hpp"
#include "platform/db/code_list.hpp"

#include <map>
#include <optional>
#include <vector>

#include "docs/create_update.hpp"
#include "fiscal/movement_rules.hpp"
#include "frame/call_state.hpp"
#include "frame/issued_numbers.hpp"
#include "frame/entry_text.hpp"
#include "frame/public_call.hpp"
#include "frame/record_helpers.hpp"
#include "orders/order_records.hpp"
#include "pricing/default_price.hpp"
#include "pricing/promotions.hpp"
#include "util/ediv.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::orders {

namespace {

using docs::Refusal;

// A header or line that could not be written: told with a code of its own
// (never 0, which would read as no error).
constexpr std::int32_t kFalhaGravacao = -104;

std::string idx(std::int32_t n) { return "(idx:" + std::to_string(n) + ")"; }

bool isOne(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return false;
    try {
        return v.toDouble() == 1.0;
    } catch (const AutomationError&) {
        return false;
    }
}

std::string serverDate(db::Connection& conn) {
    return gEDiv().pData(Variant(frame::DataHoraServidor(conn)), false, false);
}

class OrderEntry {
public:
    OrderEntry(frame::PublicCall& call, docs::Partners& partners, std::string& OrderID,
               std::shared_ptr<cInvoice>& order)
        : call_(call), partners_(partners), OrderID_(OrderID), order_(order) {}

    // Raises Refusal (the transaction rolled back) or any other failure.
    std::shared_ptr<cInvoice> run();
    bool committed() const { return committed_; }
    bool drawn() const { return drawn_; }
    const std::string& numero() const { return numero_; }

private:
    [[noreturn]] void refuse(std::int32_t code, std::string text) {
        if (w_ && w_->inTransaction()) w_->rollbackTrans();
        if (drawn_) OrderID_.clear(); // the number drawn for the order was not used
        throw Refusal{code, std::move(text)};
    }
    void preChecks();
    void client();
    void lines();
    void dates();
    void write();
    void writeLine(std::int32_t i, cItem& L, std::vector<std::string>& codes);

    frame::PublicCall& call_;
    docs::Partners& partners_;
    std::string& OrderID_;
    std::shared_ptr<cInvoice>& order_;
    db::Connection* r1_ = nullptr;
    db::Connection* r2_ = nullptr;
    db::Connection* w_ = nullptr;
    std::string tipo_, data_, deferencia_, numero_;
    // The client's rows of TabDescontos of an item, as read for the order
    // (none when that read failed: the line reads its own).
    const std::vector<pricing::LinhaTabDescontos>* descontosDe(const std::string& produto) const {
        if (!descontos_) return nullptr;
        auto it = descontos_->find(produto);
        return it == descontos_->end() ? nullptr : &it->second;
    }

    std::vector<std::optional<OrderProduct>> produtos_; // of each line, read at the first
    std::optional<std::map<std::string, std::vector<pricing::LinhaTabDescontos>>> descontos_;
    bool committed_ = false, drawn_ = false;
};

std::shared_ptr<cInvoice> OrderEntry::run() {
    // An earlier due date than the host's own order date is raised to it.
    if (order_ && !order_->DueDate.empty() && !order_->IDate.empty() && order_->DueDate < order_->IDate)
        order_->DueDate = order_->IDate;

    r1_ = &call_.open();
    r2_ = &call_.open();
    w_ = &call_.open();

    bool serieOk = false;
    try {
        data_ = serverDate(*r1_);
    } catch (const AutomationError&) {
        data_.clear();
    }
    tipo_ = TipoEncomenda(data_);
    try {
        serieOk = fiscal::ValidaSerieAT(*r1_, tipo_, data_, 0);
    } catch (const AutomationError&) {
        serieOk = false;
    }
    if (!serieOk) refuse(-11, frame::callState().gMsgErro);

    if (!order_ || !order_->Client || order_->Client->ClientName.empty()) refuse(-1, texts::ClienteNaoDefinido);
    if (!order_->Items || order_->Items->Count() == 0) refuse(-2, texts::SemProdutos);
    // The order keeps its due date as given, unlike a draft, which checks it.
    std::string fault = frame::invoiceTextsFault(*order_);
    if (fault.empty()) fault = frame::entryTextFault({"DueDate", order_->DueDate});
    if (!fault.empty()) refuse(frame::kEntryTextRefusedCode, fault);

    preChecks();
    client();
    lines();
    dates();
    write();

    // The order is stored: it is answered as the query reads it, or, when
    // that read fails, as the host sent it with its number.
    std::shared_ptr<cInvoice> answer;
    try {
        std::string tipoDoc = tipo_, id = OrderID_, e1, e2, e3, e4, e5, e6, e7, e8, e9;
        Variant e10{std::string()};
        auto list = Docs().Orders_Get(std::string(call_.args().Server), std::string(call_.args().Login),
                                      std::string(call_.args().Password), std::string(call_.args().Database), tipoDoc,
                                      id, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10);
        if (list && list->Count() > 0 && !list->Item(1)->int_Error) answer = list->Item(1);
    } catch (...) {
    }
    if (!answer) {
        answer = order_;
        answer->Id = OrderID_;
        answer->Status = "draft";
        answer->sequence_number = answer->SequenceID = "draft";
    }
    return answer;
}

// Checks that need nothing but the host's own values run before any client,
// item or postal code is created, so that such a refusal leaves nothing
// behind: a converted order, and lines that name nothing, carry a negative
// price, a discount out of range or no quantity.
void OrderEntry::preChecks() {
    if (!OrderID_.empty()) {
        const Variant s = gEDiv().GetFieldValue(*r1_, "Select Situacao From CliMovEnc With (NoLock) Where NumEnc = ?",
                                                "Situacao", {Variant(OrderID_)});
        if (!s.isNull() && !s.isEmpty() && !db::textOrEmpty(s).empty()) refuse(-4, texts::Encerrado);
    }
    const std::int32_t count = order_->Items->Count();
    if (count > 32767) raise(err::Overflow);
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::shared_ptr<cItem> L = order_->Items->Item(i);
        if (!L || (L->Id.empty() && text::isBlank(L->ProductName)))
            refuse(-4, "Problema nas linhas do documento " + idx(i));
        if (L->UnitPrice < Currency()) refuse(-4, "Preço inferior a zero " + idx(i));
        if (L->Discount < Currency() || L->Discount > Currency::fromInt(100))
            refuse(-4, "Desconto fora dos limites aceitáveis " + idx(i));
        if (L->Quantity <= Currency())
            refuse(-35, "Quantidade para a linha " + std::to_string(i) + " menor ou igual que zero.");
    }
}

void OrderEntry::client() {
    std::shared_ptr<cClient> given = order_->Client;
    std::shared_ptr<cClient> c = !given->Code.empty() ? partners_.getClientByID(given->Code, true)
                                                      : partners_.createClient(given);
    if (!c) raise(err::ObjectRequired);
    if (c->int_Error) refuse(-2, c->int_ErrorDesc);

    for (auto m : {&cClient::Address, &cClient::City, &cClient::Postal_Code})
        if (!text::isBlank((*given).*m)) (*c).*m = (*given).*m;
    if (isOne(gEDiv().GetFieldValue(*r1_, "Select Diversos From Clientes With (NoLock) Where Codigo = ?", "Diversos",
                                    {Variant(c->Code)})))
        for (auto m : {&cClient::ClientName, &cClient::FiscalID, &cClient::Country})
            if (!((*given).*m).empty()) (*c).*m = (*given).*m;
    order_->Client = c;

    frame::GaranteCodigoPostal(*r1_, c->Postal_Code, c->City);

    db::Recordset rs =
        r1_->openRecordset("Select Deferencia From Clientes With (NoLock) Where Codigo = ?", {c->Code});
    if (rs.eof()) refuse(-3, texts::ClienteNaoEncontrado);
    deferencia_ = db::textOrEmpty(rs.value("Deferencia"));
}

void OrderEntry::lines() {
    const std::int32_t count = order_->Items->Count();
    // The items the lines name by code, looked up together (as each line's
    // own lookup answers them); each line gets a copy of its own.
    std::vector<std::string> ids;
    for (std::int32_t i = 1; i <= count; ++i)
        if (!order_->Items->Item(i)->Id.empty()) ids.push_back(order_->Items->Item(i)->Id);
    const std::map<std::string, std::shared_ptr<cItem>> named = partners_.itemsByID(ids);
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<cItem> L = order_->Items->Item(i);
        const Currency hostPrice = L->UnitPrice;

        std::shared_ptr<cItem> item;
        if (!L->Id.empty()) {
            if (auto it = named.find(L->Id); it != named.end()) {
                item = std::make_shared<cItem>(*it->second);
                if (item->Tax) item->Tax = std::make_shared<cTax>(*item->Tax);
                if (item->Reference_Mov) item->Reference_Mov = std::make_shared<cItemReference>(*item->Reference_Mov);
            } else {
                item = partners_.itemByID(L->Id);
            }
        } else {
            item = partners_.itemByName(L);
            if (!item || item->int_Error) item = partners_.createItem(L);
            if (item && item->int_Error) refuse(-3, "Não foi possível criar o produto " + idx(i));
        }
        if (!item) refuse(-4, "Problema nas linhas do documento " + idx(i));

        L->Id = item->Id;
        L->ProductName = item->ProductName;
        L->ProductDescription = item->ProductDescription;
        L->int_Servicos = item->int_Servicos;
        L->int_Portes = item->int_Portes;

        const std::shared_ptr<cTax> itemTax = item->Tax ? item->Tax : std::make_shared<cTax>();
        if (!L->Tax) {
            L->Tax = itemTax;
        } else if (!L->Tax->Id.empty()) {
            std::shared_ptr<cTax> t = partners_.taxByCodigo(L->Tax->Id);
            L->Tax = t ? t : itemTax;
        } else if (L->Tax->TaxName.empty()) {
            L->Tax = itemTax;
        } else {
            std::shared_ptr<cTax> t = partners_.taxByName(L->Tax->TaxName);
            L->Tax = t ? t : itemTax;
        }
        if (L->Tax->int_Error) L->Tax = itemTax;

        L->UnitPrice = hostPrice > Currency() ? hostPrice : item->UnitPrice;
        if (L->UnitPrice < Currency()) refuse(-4, "Preço inferior a zero " + idx(i));
        if (L->Discount < Currency() || L->Discount > Currency::fromInt(100))
            refuse(-4, "Desconto fora dos limites aceitáveis " + idx(i));
        if (L->int_Portes != L->Tax->int_Portes)
            refuse(-25, "IVA do Produto Portes = " + std::to_string(L->Tax->int_Portes) +
                            " e definição de Portes do Produto = " + std::to_string(L->int_Portes));
        if (L->int_Servicos != L->Tax->int_Servicos)
            refuse(-25, "IVA do Produto Serviços = " + std::to_string(L->Tax->int_Servicos) +
                            " e definição de Serviços do Produto = " + std::to_string(L->int_Servicos));
        if (L->Quantity <= Currency())
            refuse(-35, "Quantidade para a linha " + std::to_string(i) + " menor ou igual que zero.");
        if (L->int_Servicos == 1)
            refuse(-35, "Produto da linha " + std::to_string(i) +
                            " considerado serviço. Não pode movimentar nas encomendas.");
        if (L->int_Portes == 1)
            refuse(-35, "Produto da linha " + std::to_string(i) +
                            " considerado portes. Não pode movimentar nas encomendas.");
    }
}

void OrderEntry::dates() {
    if (!gEDiv().PData_IsDate(data_, false)) refuse(-4, texts::FormatoData);
    const std::string now = serverDate(*r1_);
    if (data_ < now) data_ = now;
    order_->IDate = data_;
    if (order_->DueDate < data_) order_->DueDate = data_;
}

void OrderEntry::write() {
    const frame::CallState& cs = frame::callState();
    cClient& c = *order_->Client;
    db::Connection& w = *w_;

    frame::GaranteNumerosEmitidos(w);
    w.beginTrans();
    // Numbering and the rewrite run under the lock that conversions take,
    // so a number is never drawn twice and an order converted meanwhile is
    // seen here.
    TomaBloqueioProcessos(w);
    if (text::isBlank(OrderID_)) {
        OrderID_ = ProximoNumeroEncomenda(w);
        drawn_ = true;
        // Handed out for good: deleting the order never frees its number.
        frame::RegistaNumeroEmitido(w, frame::kSerieNumerosEncomendas, OrderID_);
    } else {
        const Variant s = gEDiv().GetFieldValue(w, "Select Situacao From CliMovEnc Where NumEnc = ?", "Situacao",
                                                {Variant(OrderID_)});
        if (s.isNull()) raise(err::InternalError, "Não foi possível ler o estado da encomenda.");
        if (!s.isEmpty() && !db::textOrEmpty(s).empty()) refuse(-4, texts::Encerrado);
        if (frame::ContaRegistos(w, "CliLinEnc", "", " and NumEnc = ?", "", false, {OrderID_}) == 0)
            refuse(-100, texts::DocumentoNaoEncontrado);
        // The old rows go with the new header's insert.
        w.executeBehind("Delete From CliMovEnc Where NumEnc = ?", {OrderID_}, "Não foi possível substituir a encomenda " + OrderID_);
        w.executeBehind("Delete From CliLinEnc Where NumEnc = ?", {OrderID_}, "Não foi possível substituir a encomenda " + OrderID_);
    }
    numero_ = OrderID_;

    const std::string infoAdd = Docs::InfoAdd_Build(
        {order_->TaxExemption, "", "", c.ClientName, c.FiscalID, c.Address, c.Postal_Code, c.City, c.Country});

    OrderHeader h;
    h.NumEnc = OrderID_;
    h.Deferencia = deferencia_;
    h.DataPedido = order_->IDate;
    h.DataPrevista = order_->DueDate;
    h.Armazem = cs.gArmazem;
    h.Observa = order_->Observations;
    h.Vendedor = pricing::ObtemVendedor(*r1_, c.Code, "");
    h.Utilizador = cs.gUtilizador;
    h.WebSVar = infoAdd;
    if (GravaCabecalhoEncomenda(w, h, c) < 0) refuse(kFalhaGravacao, texts::Cabecalho);

    std::vector<std::string> codes{""};
    const std::int32_t count = order_->Items->Count();
    for (std::int32_t i = 1; i <= count; ++i) writeLine(i, *order_->Items->Item(i), codes);

    // The items the lines name are locked for this transaction and must
    // still be there: an item deleted since the lines read it is refused, and
    // none can be deleted until the lines are stored (the deletion then sees
    // them and keeps the item).
    {
        std::vector<std::string> ids;
        for (std::int32_t i = 1; i <= count; ++i) ids.push_back(order_->Items->Item(i)->Id);
        const db::CodeList list = db::codeList(ids);
        if (!list.empty() &&
            w.execute("Update Produtos Set Codigo=Codigo Where Codigo In (" + list.marks + ")", list.params) <
                static_cast<std::int64_t>(list.codes.size())) {
            // Which one is gone (rare: the answer names it).
            for (const std::string& id : list.codes)
                if (frame::ContaRegistos(w, "Produtos", "", " and Codigo = ?", "", false, {id}) == 0)
                    refuse(-6, "Produto não encontrado (" + id + ")");
        }
    }
    if (codes.size() > 4) {
        w.rollbackTrans();
        if (drawn_) OrderID_.clear();
        order_->int_Error = true;
        order_->int_ErrorCode = -103;
        order_->int_ErrorDesc = texts::QuatroTaxas;
        throw order_;
    }
    w.commitTrans();
    committed_ = true;
}

void OrderEntry::writeLine(std::int32_t i, cItem& L, std::vector<std::string>& codes) {
    const frame::CallState& cs = frame::callState();
    const std::string cli = order_->Client->Code;

    // The products of every line, and the client's rows of TabDescontos of
    // their items, read for the whole order at the first line (the order's
    // writes change neither).
    if (produtos_.empty()) {
        std::vector<std::string> ids;
        for (std::int32_t k = 1; k <= order_->Items->Count(); ++k) ids.push_back(order_->Items->Item(k)->Id);
        produtos_ = ProdutosDaEncomenda(*r1_, cli, ids);
        try {
            descontos_ = pricing::LeTabDescontos(*r1_, cli, ids);
        } catch (const std::exception&) {
            // each line reads its own
        }
    }
    const std::optional<OrderProduct>& produto = produtos_.at(static_cast<std::size_t>(i - 1));
    if (!produto) refuse(-6, "Produto não encontrado (" + L.Id + ")");
    const OrderProduct& p = *produto;
    auto value = [&](const char* column) { return p.at(column); };

    L.ProductName = value("Descricao").toString();
    L.ProductDescription = L.ProductName;
    const std::string unidade = db::textOrEmpty(value("UnidadeVenda"));
    if (L.Unit.empty() || frame::ContaRegistos(*r1_, "TabUnidades", "", " and Codigo = ?", "", false, {L.Unit}) == 0)
        L.Unit = unidade;

    std::string code;
    Currency rate;
    bool included = false;
    const std::string equiv = db::textOrEmpty(value("TabIvaEquiv"));
    if (!equiv.empty()) {
        code = equiv;
        rate = value("TaxaEquiv").toCurrency();
        included = isOne(value("IncluidoEquiv"));
    } else if (!L.Tax || L.Tax->Id.empty()) {
        code = db::textOrEmpty(value("TabIva"));
        rate = value("Taxa").toCurrency();
        included = isOne(value("Incluido"));
    } else {
        code = L.Tax->Id;
        rate = L.Tax->TaxValue;
        included = L.Tax->int_Incluido == 1;
    }
    L.Tax = partners_.taxByCodigo(code);
    if (!L.Tax) L.Tax = std::make_shared<cTax>();

    const bool referencia = isOne(value("Referencia"));
    if (referencia) {
        std::string ref;
        bool ok = static_cast<bool>(L.Reference_Mov);
        if (ok) {
            const cItemReference& r = *L.Reference_Mov;
            ref = r.Season + r.Gender + r.Reference + r.Model + r.Color + r.Size + r.Length + r.Supplier;
            if (ref.empty()) ok = false;
            else {
                // A movement without a key (Null or empty) does not vouch for
                // the reference.
                const Variant chave = gEDiv().GetFieldValue(
                    *r2_,
                    "Select Chave From MovProduto With (NoLock) Where Codigo = ? And Estacao = ? And Sexo = ? And "
                    "Referencia = ? And Modelo = ? And Cor = ? And Tamanho = ? And Comprimento = ? And Fornece = ?",
                    "Chave",
                    {Variant(L.Id), Variant(r.Season), Variant(r.Gender), Variant(r.Reference), Variant(r.Model),
                     Variant(r.Color), Variant(r.Size), Variant(r.Length), Variant(r.Supplier)});
                if (chave.isNull() || chave.isEmpty() || db::textOrEmpty(chave).empty()) ok = false;
            }
        }
        if (!ok) {
            if (ref.empty()) refuse(-6, texts::ReferenciaEmFalta);
            refuse(-6, "A referência fornecida para o produto da linha " + std::to_string(i) +
                           " tem referência inválida.");
        }
    } else if (isOne(value("FitoFarmaceutico"))) {
        refuse(-6, texts::Fito);
    }
    if (!referencia) {
        L.Reference = 0;
        L.Reference_Mov = std::make_shared<cItemReference>();
    }
    const std::string vendedor = pricing::ObtemVendedor(*w_, cli, L.Id);

    Currency linePrice = L.UnitPrice;
    std::string flag = "N", modelo, pvp;
    Currency promoPrice, d1, d2, d3;
    std::int16_t descontoValor = 0;
    pricing::ObtemPrecoTabelaDescontos(*r1_, cli, L.Id, cs.gArmazem, gEDiv().GData(order_->IDate), flag, promoPrice,
                                       d1, d2, d3, modelo, pvp, tipo_, "", descontoValor,
                                       stock::saldoProdutoArmazem, descontosDe(L.Id));
    if (!flag.empty() && flag[0] == 'S' && (modelo == "P" || modelo == "T")) linePrice = promoPrice;
    L.UnitPrice = PrecoLiquido(linePrice, rate, included, cs.gCasaDecPreco);

    OrderLine ol;
    ol.NumEnc = OrderID_;
    ol.Armazem = cs.gArmazem;
    ol.NumOrdem = gEDiv().Zerar(std::to_string(i), 6, "0", true);
    ol.CodCliente = cli;
    ol.PrecoFixo = "1";
    ol.DataMov = order_->IDate;
    ol.DataParaEntrega = order_->DueDate;
    ol.Utilizador = cs.gUtilizador;
    ol.Vendedor = vendedor;
    ol.ObsLinha = L.Line_Note;
    ol.Promocao = flag;
    ol.PrecoAplic = linePrice;
    ol.Custos = OrderLineCosts{db::amountOrZero(value("UltPrecoCusto")), db::amountOrZero(value("PrecoMedioCusto")),
                               db::amountOrZero(value("IvaTaxaCompra")), db::textOrEmpty(value("IvaTabCompra"))};
    if (GravaLinhaEncomenda(*w_, ol, L) < 0)
        refuse(kFalhaGravacao, "Não foi possível gravar a linha n.º " + std::to_string(i) + " da encomenda!");

    bool found = false;
    for (const auto& c : codes)
        if (c == code) found = true;
    if (!found) {
        if (codes.back().empty()) codes.back() = code;
        else codes.push_back(code);
    }
}

} // namespace

std::string TipoEncomenda(const std::string& data) { return data.substr(0, 4) >= "2022" ? "WENCOM" : "ENCOM"; }

std::shared_ptr<cInvoice> CriaActualizaEncomenda(SQL& sql, docs::Partners& partners, const docs::ConnectionArgs& a,
                                                 std::string& OrderID, std::shared_ptr<cInvoice>& order) {
    std::shared_ptr<cInvoice> answer = std::make_shared<cInvoice>();
    std::unique_ptr<OrderEntry> op;
    frame::run(
        sql, {a.Server, a.Login, a.Password, a.Database},
        [&](frame::PublicCall& call) {
            op = std::make_unique<OrderEntry>(call, partners, OrderID, order);
            try {
                answer = op->run();
            } catch (const Refusal& r) {
                answer = std::make_shared<cInvoice>();
                frame::setError(*answer, r.code, r.text);
            } catch (const std::shared_ptr<cInvoice>& refused) {
                answer = refused; // the host's own order carries the refusal
            }
        },
        [&](std::int32_t number, const std::string& text) {
            // Once committed the order is stored: the host gets it with its
            // number rather than a failure that would make it send it again.
            if (op && op->committed()) {
                answer = order;
                answer->Id = op->numero();
                return;
            }
            if (op && op->drawn()) OrderID.clear(); // the number drawn was not used
            answer = std::make_shared<cInvoice>();
            frame::setError(*answer, number, text);
            // A failure with the number code 0 would read as no error.
            if (answer->int_ErrorCode == 0) answer->int_ErrorCode = err::InternalError;
        });
    return answer;
}

} // namespace wcv::orders
