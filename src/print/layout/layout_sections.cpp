// The four sections of a layout (header, lines, second lines, footer) and the
// drawing of one layout element. Every step of a section is skipped when it
// fails: an element that cannot be drawn leaves no mark and the next one is
// drawn.
#include <cstring>
#include <cctype>
#include <algorithm>
#include <cmath>

#include "frame/call_state.hpp"
#include "frame/text_conv.hpp"
#include "pricing/conversion.hpp"
#include "print/barcodes2d.hpp"
#include "print/layout/layout_values.hpp"
#include "print/layout/print_doc.hpp"
#include "print/support_form.hpp"
#include "util/currency_print.hpp"
#include "util/picture.hpp"
#include "util/text_chars.hpp"
#include "util/text_routines.hpp"

namespace wcv::print::layout {

namespace {

template <class F>
void passo(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

constexpr const char* kMes = "[\xC2\xA3]"; // "[£]"

// Prints a text by the element's alignment, `y` its bottom line.
void imprimeTexto(Printer& P, const std::string& t, double y, const Elemento& e) {
    switch (e.Align) {
    case 0: P.L(t, y, e.x, e.Comprimento, std::nullopt, false, true); break;
    case 1: P.r(t, y, e.x, e.Comprimento, std::nullopt, false); break;
    case 2: P.c(t, y, e.x - e.Comprimento, e.x, std::nullopt, false); break;
    default: break;
    }
}

void imprimeMemo(Printer& P, const std::string& t, double y, const Elemento& e) {
    P.m(t, y - 4, e.x, e.nlobs * 4.0, e.Comprimento, 9, false, std::nullopt, true, false);
}

bool dataAMD(const std::string& t, int& a, int& m, int& d) {
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return false;
    if (t.size() > 10 && t[10] != ' ' && t[10] != 'T') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(t[static_cast<std::size_t>(i)]))) return false;
    a = std::stoi(t.substr(0, 4));
    m = std::stoi(t.substr(5, 2));
    d = std::stoi(t.substr(8, 2));
    return Date::fromParts(a, m, d).has_value() && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

} // namespace

// The text of a data value as the elements print it (Algorithms of the text
// path): trimmed, the month marker replaced by the month's name, a date
// written year-month-day put in the layout's order.
static std::string textoDados(EDiv& ediv, const Elemento& e, const std::string& valor) {
    std::string t = trim(valor);
    if (auto p = t.find(kMes); p != std::string::npos) {
        const std::size_t depois = p + std::string(kMes).size();
        const std::int16_t mes = static_cast<std::int16_t>(numeroDe(std::string_view(t).substr(depois, 2)));
        std::string nome;
        try {
            nome = toLower(ediv.Meses(mes, true));
        } catch (...) {
        }
        const std::string resto = depois + 2 <= t.size() ? t.substr(depois + 2) : std::string();
        t = t.substr(0, p) + nome + " " + trim(resto);
    }
    int a = 0, m = 0, d = 0;
    if (dataAMD(t, a, m, d)) {
        const Variant& f = e.FormataDataAnoMesDia;
        bool amd = true;
        if (!f.isNull() && !f.isEmpty()) {
            try {
                amd = f.toDouble() == 1;
            } catch (...) {
                amd = true;
            }
        }
        char buf[16];
        if (amd) std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", a, m, d);
        else std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d, m, a);
        t = buf;
    }
    return t;
}

// The value of a number element as printed: formatted when both separators
// are set; "" when the element prints nothing for a zero.
std::string PrintDoc_2004_formataNumero(PrintDoc_2004& doc, const Elemento& e, const Variant& bruto,
                                        const std::string& texto0, std::string& Cambio) {
    std::string t = texto0;
    bool naoZero = true;
    {
        const Variant& z = e.NaoImpSeValorIgualZero;
        if (z.isNull() || z.isEmpty()) naoZero = true;
        else {
            try {
                naoZero = z.toDouble() == 1;
            } catch (...) {
                naoZero = true;
            }
        }
    }
    const double valor = bruto.isNumeric() ? numeroDe(bruto) : numeroDe(std::string_view(t));
    if (!trim(e.SepMil).empty() && !trim(e.SepDec).empty()) {
        if (e.Decimais <= 4) {
            Currency v = moeda(valor);
            if (numeroDe(std::string_view(e.convcamb)) != 0) passo([&] { v = pricing::ConverteCambio(*doc.connRead, v, Cambio, "-"); });
            std::string mil = e.SepMil, dec = e.SepDec, neg;
            passo([&] { t = trim(doc.objEDiv.FDNum(v, static_cast<std::int16_t>(e.Decimais), mil, dec, neg)); });
        } else {
            Variant v = bruto.isNumeric() ? bruto : Variant(t);
            if (numeroDe(std::string_view(e.convcamb)) != 0)
                passo([&] { v = ConverteMoeda(CurrencyCodes{frame::callState().gCambioDef, frame::callState().gCambioEuro}, *doc.connRead, v, Cambio, std::string("-")); });
            passo([&] {
                t = trim(FormataNumero(v, e.Decimais, true));
                const RegionalSettings& r = regional();
                const std::string gDec = r.gSepDecimal.empty() ? "." : r.gSepDecimal;
                const std::string gMil = r.gSepMilhares.empty() ? "," : r.gSepMilhares;
                if (e.SepDec != gDec || e.SepMil != gMil) {
                    t = SubstituiTexto(t, ",", "#");
                    t = SubstituiTexto(t, ".", e.SepDec);
                    t = SubstituiTexto(t, "#", e.SepMil);
                }
            });
        }
    }
    if (naoZero) {
        bool zero = true;
        try {
            zero = frame::TextoParaMoeda(t).raw() == 0;
        } catch (...) {
            zero = true;
        }
        if (zero) return {};
    }
    return t;
}

void PrintDoc_2004::desenhaElemento(Printer& P, const Elemento& e, const DataRows& dados, std::string& Cambio,
                                    int seccao, double topoCodigoQR, double topoCodigo, bool memoNaBanda) {
    if (e.Enabled != 1) return;
    passo([&] { P.PFill(1, 0, 16777215, 0, 0.1); });
    passo([&] {
        double size = e.FSize;
        P.PFont(e.FName, &size, e.fbold, e.fitalic, e.funderline);
        P.PColor(e.fcolor);
    });
    const std::int16_t tipo = e.Tipo == -1 ? 5 : e.Tipo;
    switch (tipo) {
    case 0: passo([&] { imprimeTexto(P, e.FieldID, e.y, e); }); return;
    case 2:
        passo([&] {
            const std::string cor = trim(e.ColorDesenho);
            if (cor != "16777215" && !cor.empty()) {
                if (auto n = conv::parseNumber(cor)) P.PFill(0, 0, static_cast<std::int32_t>(*n), 0, 0.1);
            }
        });
        passo([&] {
            switch (e.drawtype) {
            case 0: P.pCircle(e.y1, e.x1, e.raio, e.width); break;
            case 1: P.pBox(e.y1, e.x1, e.x2, e.y2, e.width, 0, 0); break;
            case 2: P.pLine(e.y1, e.x1, e.y2, e.x2, e.width); break;
            default: break;
            }
        });
        passo([&] { P.PFill(1, 0, 16777215, 0, 0.1); });
        return;
    case 4:
        passo([&] {
            AAA_frm_Suport form;
            bool ok = false;
            passo([&] { ok = form.loadImagem(*connRead, "PCampos", "Imagem", "ID = ?", {e.ID}); });
            if (!ok || !form.imgImagem) {
                if (auto pic = util::loadNewPicture(trim(e.Command)))
                    form.imgImagem = platform::print::Image::fromPicture(*pic);
            }
            if (!form.imgImagem) return;
            std::int16_t n = P.PNewImg(form.imgImagem);
            if (e.Comprimento > 0 && e.Altura > 0) P.PDrawImg(n, e.y, e.x, e.Comprimento, e.Altura, 11);
            else P.PDrawImg(n, e.y, e.x, std::nullopt, std::nullopt, 0);
        });
        return;
    case 5: {
        std::string t;
        passo([&] {
            if (e.special == 0) t = Variant(Date::today()).toString();
            else if (e.special == 1) t = Variant(Date::fromTime(Date::now().hour(), Date::now().minute(),
                                                                Date::now().second())
                                                     .value_or(Date{}))
                                             .toString();
            else if (e.special == 2)
                RegistaContadorPaginas(e.x, e.y, e.Comprimento, e.Align, e.FName, e.FSize, e.fbold, e.fitalic,
                                       e.funderline, e.fcolor);
        });
        passo([&] { imprimeTexto(P, t, e.y, e); });
        return;
    }
    case 1: break;
    default: return;
    }

    // Data field.
    const Variant bruto = dados.value(e.alias());
    const std::string valor = texto(bruto);
    const std::string marca = e.FieldID.substr(0, std::min<std::size_t>(e.FieldID.size(), 5));
    // The kind marker opens the field's expression, written either with the
    // text operator of SQL Server ('[@]' + ...) or as Concat('[@]', ...),
    // which both databases know.
    auto comeca = [&](const char* m) {
        if (e.FieldID.rfind(m, 0) == 0) return true;
        constexpr std::string_view concat = "Concat(";
        return e.FieldID.size() > concat.size() &&
               std::equal(concat.begin(), concat.end(), e.FieldID.begin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                      std::tolower(static_cast<unsigned char>(b)); }) &&
               e.FieldID.compare(concat.size(), std::strlen(m), m) == 0;
    };
    if (comeca("'[#]") || comeca("'[@]") || comeca("'[&]")) {
        const bool barras = comeca("'[#]");
        const std::size_t maximo = barras ? 100 : 2000;
        std::string codigo = valor.size() > 3 ? trim(valor.substr(3, maximo)) : std::string();
        if (codigo.empty() && blnModoTeste) codigo = "MODO DE TESTE";
        if (codigo.empty()) return;
        passo([&] {
            if (barras) {
                auto img = AAA_frm_Suport::Barras(codigo, e.FName, e.FSize, e.Comprimento, e.Altura);
                if (!img) return;
                std::int16_t n = P.PNewImg(img);
                const std::int16_t al = e.Align == 1 ? 2 : e.Align == 2 ? 1 : 0;
                P.PDrawImg(n, topoCodigo, e.x, std::nullopt, std::nullopt, al);
            } else {
                const bool qr = comeca("'[@]");
                cBarCodes2D bc;
                auto img = bc.DoBarCode(0, qr ? 9 : 4, codigo);
                if (!img) return;
                std::int16_t n = P.PNewImg(img);
                P.PDrawImg(n, qr ? topoCodigoQR : topoCodigo, e.x, e.Comprimento, e.Comprimento, 11);
            }
        });
        return;
    }
    if (comeca("'[\xC2\xA7]")) {
        // Item photo: lines sections only.
        if (seccao != 1) return;
        const std::string codigo = valor.size() > 4 ? trim(valor.substr(4, 15)) : std::string();
        if (codigo.empty()) return;
        passo([&] {
            AAA_frm_Suport form;
            if (!form.loadImagem(*connRead, "Produtos", "Foto", "Codigo = ?", {codigo}) || !form.imgImagem) return;
            std::int16_t n = P.PNewImg(form.imgImagem);
            if (e.Comprimento > 0 && e.Altura > 0) P.PDrawImg(n, topoCodigo, e.x, e.Comprimento, e.Altura, 11);
            else if (e.Comprimento > 0) P.PDrawImg(n, topoCodigo, e.x, e.Comprimento, e.Comprimento, 11);
            else P.PDrawImg(n, topoCodigo, e.x, std::nullopt, std::nullopt, 0);
        });
        return;
    }
    (void)marca;

    const bool memo = seccao == 1 ? e.obscRaw == 1 : e.obscRaw != 0;
    if (memo) {
        if (seccao == 1) return; // printed with the band's memos
        std::string t = seccao == 0 ? valor : textoDados(objEDiv, e, valor);
        if (trim(t).empty()) return;
        passo([&] { imprimeMemo(P, t, e.y, e); });
        return;
    }
    std::string t = textoDados(objEDiv, e, valor);
    if (!conv::parseNumber(t)) {
        passo([&] { imprimeTexto(P, t, e.y, e); });
        return;
    }
    if (e.Extenso == 1 && seccao != 1) {
        passo([&] {
            Currency v = moeda(bruto.isNumeric() ? numeroDe(bruto) : numeroDe(std::string_view(t)));
            if (numeroDe(std::string_view(e.convcamb)) != 0) v = pricing::ConverteCambio(*connRead, v, Cambio, "-");
            const std::string palavras = objEDiv.Extenso(*connRead, Variant(v), Cambio);
            if (!trim(palavras).empty()) imprimeMemo(P, palavras, e.y, e);
        });
        return;
    }
    (void)memoNaBanda;
    std::string final;
    passo([&] { final = PrintDoc_2004_formataNumero(*this, e, bruto, t, Cambio); });
    if (final.empty()) return;
    passo([&] { imprimeTexto(P, final, e.y, e); });
}

// ---------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------

void PrintDoc_2004::desenhaCarimbo(Printer& P, const std::string& semQuebra, bool lido) {
    passo([&] {
        if (!lido || semQuebra == "1") {
            std::int16_t minx = 0, maxx = 0, maxy = 0;
            bool extensao = false;
            passo([&] {
                db::Recordset rs = connRead->openRecordset(
                    "Select Min(x) As MMinx, Max(x) As MMaxx, Max(y) As MMaxy From PCampos With (NoLock) Where "
                    "CodigoDoc = ? And Enabled = 1",
                    {strConfig});
                if (!rs.eof() && !rs.value("MMinx").isNull()) {
                    minx = i16(rs.value("MMinx"));
                    maxx = i16(rs.value("MMaxx"));
                    maxy = i16(rs.value("MMaxy"));
                    extensao = true;
                }
            });
            double largura = extensao ? maxx + 5 : 0, altura = extensao ? maxy : 0;
            if (!extensao) minx = 0;
            if (largura < 1) largura = mm(AAA_frm_Suport::picAnuladoWidth / 56.7);
            if (altura < 1) altura = mm(AAA_frm_Suport::picAnuladoHeight / 56.7);
            std::int16_t n = P.PNewImg(AAA_frm_Suport::picAnuladoTalao());
            P.PDrawImg(n, altura / 3, minx, largura, altura, 0);
        } else {
            std::int16_t n = P.PNewImg(AAA_frm_Suport::picAnulado());
            const double h = AAA_frm_Suport::picAnuladoHeight / 56.7, w = AAA_frm_Suport::picAnuladoWidth / 56.7;
            P.PDrawImg(n, P.mY() / 2.0 - h / 2, P.mX() / 2.0 - w / 2, std::nullopt, std::nullopt, 6);
        }
    });
}

void PrintDoc_2004::ImprimeCabecalho(Printer& P, std::string& Cambio) {
    std::vector<Elemento> elementos;
    std::string semQuebra;
    bool lido = false;
    passo([&] {
        db::Recordset rs =
            connRead->openRecordset("Select SemQuebraPagina From PDocumentos With (NoLock) Where Codigo = ?", {strConfig});
        if (!rs.eof()) {
            semQuebra = texto(rs.value("SemQuebraPagina")); // empty (Null): a paged layout
            lido = true;
        }
    });
    passo([&] {
        elementos = lerElementos(*connRead,
                                 "Select * From PCampos With (NoLock) Where CodigoDoc = ? And PosDoc = 0 Order By Tipo "
                                 "Desc, drawtype Asc, x, y, ID",
                                 {strConfig});
    });
    if (elementos.empty()) return;
    passo([&] { P.SetMargens(6.5, 6.5, 0, 7, 0, 0); });
    if (blnFacturasEmAberto_) {
        passo([&] {
            double size = 28;
            P.PFont(std::string("Times New Roman"), &size, true);
            P.PColor(12632256);
            const double H = P.mY(), W = P.mX();
            P.c("DOCUMENTO EXCLUSIVAMENTE", H / 2, 0.0, W, std::nullopt, false);
            P.c("PARA USO INTERNO", H / 2 + 15, 0.0, W, std::nullopt, false);
        });
    }
    if (blnAnulado) desenhaCarimbo(P, semQuebra, lido);
    bool repetir = blnAnulado && (elementos.front().Tipo == -1 ? 5 : elementos.front().Tipo) >= 4;
    for (const Elemento& e : elementos) {
        const std::int16_t tipo = e.Tipo == -1 ? 5 : e.Tipo;
        if (repetir && tipo < 4) {
            desenhaCarimbo(P, semQuebra, lido);
            repetir = false;
        }
        passo([&] { desenhaElemento(P, e, rsDados, Cambio, 0, e.y, e.y, false); });
    }
}

// ---------------------------------------------------------------------------
// Footer
// ---------------------------------------------------------------------------

void PrintDoc_2004::ImprimeRodape(Printer& P, std::string& Cambio, std::int32_t& Deslocamento) {
    bool fixo = true;
    passo([&] {
        db::Recordset rs =
            connRead->openRecordset("Select SemQuebraPagina From PDocumentos With (NoLock) Where Codigo = ?", {strConfig});
        if (rs.eof()) return;
        Variant v = rs.value("SemQuebraPagina");
        if (v.isNull()) fixo = false;
        else fixo = numeroDe(v) == 0;
    });
    if (fixo) Deslocamento = 0;
    std::vector<Elemento> elementos;
    passo([&] {
        elementos = lerElementos(*connRead,
                                 "Select * From PCampos With (NoLock) Where CodigoDoc = ? And PosDoc = 2 Order By Tipo "
                                 "Desc, drawtype Asc, x, y, ID",
                                 {strConfig});
    });
    if (elementos.empty()) return;
    rsRodape.moveFirst();
    for (Elemento e : elementos) {
        e.y = mm(e.y + static_cast<double>(Deslocamento));
        e.y1 = mm(e.y1 + static_cast<double>(Deslocamento));
        if (e.Tipo == 2 && e.drawtype == 2) e.y2 = mm(e.y2 + static_cast<double>(Deslocamento));
        passo([&] { desenhaElemento(P, e, rsRodape, Cambio, 2, e.y - 3, e.y, false); });
    }
}

// ---------------------------------------------------------------------------
// Lines and second lines
// ---------------------------------------------------------------------------

std::int32_t PrintDoc_2004::ImprimeLinhas(Printer& P, std::string& Cambio) {
    std::int32_t r = 0;
    linhasSeccao(P, Cambio, false, &r);
    return r;
}

void PrintDoc_2004::ImprimeLinhasB(Printer& P, std::string& Cambio) { linhasSeccao(P, Cambio, true, nullptr); }

void PrintDoc_2004::linhasSeccao(Printer& P, std::string& Cambio, bool segunda, std::int32_t* resultado) {
    const char* posdoc = segunda ? "3" : "1";
    const std::int16_t seccao = segunda ? 3 : 1;
    DataRows& dados = segunda ? rsDadosB : rsDados;
    std::vector<Elemento> elementos, memos;
    passo([&] {
        elementos = lerElementos(*connRead,
                                 std::string("Select * From PCampos With (NoLock) Where CodigoDoc = ? And PosDoc = ") +
                                     posdoc + " And Enabled = 1 Order By Tipo Desc, drawtype Asc, x, y, ID",
                                 {strConfig});
    });
    if (elementos.empty()) return;
    passo([&] {
        memos = lerElementos(*connRead,
                             std::string("Select * From PCampos With (NoLock) Where CodigoDoc = ? And PosDoc = ") +
                                 posdoc + " And Enabled = 1 And (obsc = 1 Or Extenso = 1) Order By Tipo, x, y, ID",
                             {strConfig});
    });
    std::int16_t LinhaInicial = 0, Limite = 0, Salto = 0;
    passo([&] {
        db::Recordset rs = connRead->openRecordset("Select * From PDocumentos With (NoLock) Where Codigo = ?", {strConfig});
        if (rs.eof()) return;
        if (segunda) {
            LinhaInicial = i16(rs.value("linhainicial2"));
            Salto = i16(rs.value("saltolinhas2"));
            Limite = mm(static_cast<double>(LinhaInicial) + i16(rs.value("alturalinhas2")));
        } else {
            LinhaInicial = i16(rs.value("LinhaInicial"));
            Salto = i16(rs.value("saltolinhas"));
            double lim = static_cast<double>(LinhaInicial) + i16(rs.value("AlturaLinhas"));
            if (blnAlturaLinhasExtra && blnSimulaLinhas) lim += i16(rs.value("AlturaLinhasExtra"));
            Limite = mm(lim);
        }
    });
    const bool temMemos = !memos.empty();
    std::int32_t linha = LinhaInicial;
    bool temTransporte = false;
    dados.moveFirst();
    while (!dados.eof()) {
        // The band.
        for (const Elemento& orig : elementos) {
            Elemento e = orig;
            if (e.Tipo == 1 && e.AcumSaltoPag == 1) {
                if (!temTransporte) {
                    temTransporte = true;
                    Limite = static_cast<std::int16_t>(Limite - Salto);
                }
                const Variant v = dados.value(e.alias());
                const std::string t = texto(v);
                if (!v.isNull() && (v.isNumeric() || conv::parseNumber(t))) {
                    passo([&] {
                        const Currency valor = v.isNumeric() ? v.toCurrency() : frame::TextoParaMoeda(t);
                        AcumulaTransporte(e.PosDoc, e.alias(), e.x, mm(e.Comprimento), e.Align, e.FName, e.FSize,
                                          e.fbold, e.fitalic, e.funderline, e.fcolor, e.SepMil, e.SepDec,
                                          static_cast<std::int16_t>(e.Decimais),
                                          static_cast<std::int16_t>(numeroDe(std::string_view(e.convcamb))), Cambio, valor);
                    });
                }
            }
            if ((e.Tipo == 5 || e.Tipo == -1) && e.special == 2) {
                passo([&] {
                    RegistaContadorPaginas(orig.x, orig.y, e.Comprimento, e.Align, e.FName, e.FSize, e.fbold,
                                           e.fitalic, e.funderline, e.fcolor);
                });
                continue;
            }
            const double banda = linha;
            if (e.Tipo == 2) {
                if (e.drawtype == 1) e.y1 = mm(banda - Salto + orig.y1);
                else if (e.drawtype == 2) {
                    e.y1 = mm(banda - 2.0 * Salto + orig.y1);
                    e.y2 = mm(banda - 2.0 * Salto + orig.y2);
                } else if (e.drawtype == 0) e.y1 = mm(banda - Salto);
            }
            e.y = mm(banda);
            passo([&] { desenhaElemento(P, e, dados, Cambio, 1, banda - 3, banda - 3, false); });
        }

        // The memos.
        bool imprimiu = false;
        std::vector<RegistoCampo> lista;
        for (const Elemento& e : memos) {
            std::string t;
            const Variant v = dados.value(e.alias());
            if (e.Extenso == 1) {
                passo([&] {
                    Currency valor = v.isNumeric() ? v.toCurrency() : moeda(numeroDe(std::string_view(texto(v))));
                    if (numeroDe(std::string_view(e.convcamb)) != 0) valor = pricing::ConverteCambio(*connRead, valor, Cambio, "-");
                    t = objEDiv.Extenso(*connRead, Variant(valor), Cambio);
                });
            } else {
                t = trim(texto(v));
            }
            if (text::isBlank(t)) continue;
            RegistoCampo m;
            m.Chave = e.alias();
            m.Texto = t;
            m.X = e.x;
            m.Comprimento = mm(e.Comprimento);
            m.Align = e.Align;
            m.FName = e.FName;
            m.FSize = e.FSize;
            m.FBold = e.fbold;
            m.FItalic = e.fitalic;
            m.FUnderline = e.funderlineNull ? false : e.funderline;
            m.FColor = e.fcolor;
            m.NLObs = e.nlobs;
            m.LinhaInicialMemo = e.linhainicialmemo;
            m.LinhasImpressas = 0;
            lista.push_back(std::move(m));
        }
        if (!lista.empty()) {
            passo([&] {
                const float r = ImprimeMemos(P, seccao, lista, LinhaInicial, static_cast<std::int16_t>(linha), Limite,
                                             Salto, Cambio, imprimiu, temTransporte);
                linha = mm(r);
            });
        }

        // Advance.
        if (imprimiu) linha += 1;
        else linha += Salto + 1 - (temMemos ? 0 : 1);

        dados.moveNext();
        if (resultado) *resultado = linha;
        if (!dados.eof()) {
            const std::int16_t reserva = (temTransporte || linha + Salto > Limite) ? Salto : 0;
            bool quebrou = false, transporte = false;
            double nova = linha + reserva;
            passo([&] {
                nova = VerificaQuebraPagina(P, seccao, LinhaInicial, linha + reserva, Limite, Cambio, Salto, quebrou,
                                            transporte);
            });
            linha = static_cast<std::int32_t>(nova);
            if (!quebrou) linha -= reserva;
        }
    }
}

} // namespace wcv::print::layout
