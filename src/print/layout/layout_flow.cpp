// The page flow of a layout print: page-count elements, carried totals
// ("A Transportar:" / "Transporte:"), page breaks with the per-page bottom
// limits of the lines area, and the memo texts under a band.
#include <cmath>

#include "frame/call_state.hpp"
#include "pricing/conversion.hpp"
#include "util/rounding.hpp"
#include "print/layout/layout_values.hpp"
#include "print/layout/print_doc.hpp"
#include "util/currency_print.hpp"
#include "util/text_chars.hpp"
#include "util/text_routines.hpp"

namespace wcv::print::layout {

namespace {

std::string numeroTexto(double v) {
    Variant x(v);
    try {
        return x.toString();
    } catch (...) {
        return "0";
    }
}

void junta(std::string& lista, const std::string& valor, bool primeiro) {
    if (!primeiro) lista += "<@>";
    lista += valor;
}

} // namespace

void PrintDoc_2004::RegistaContadorPaginas(std::int16_t X, std::int16_t Y, double Comprimento, std::int16_t Align,
                                           const std::string& FName, std::int16_t FSize, bool FBold, bool FItalic,
                                           bool FUnderline, std::int32_t FColor) {
    if (!ConfDoc_PrintPageCount) {
        ConfDoc_TotPag_X.clear();
        ConfDoc_TotPag_Y.clear();
        ConfDoc_TotPag_Comp.clear();
        ConfDoc_TotPagAlign.clear();
        ConfDoc_TotPagFontName.clear();
        ConfDoc_TotPagFontSize.clear();
        ConfDoc_TotPag_Bold.clear();
        ConfDoc_TotPag_Italic.clear();
        ConfDoc_TotPag_Underline.clear();
        ConfDoc_TotPag_Color.clear();
    }
    const bool primeiro = !ConfDoc_PrintPageCount;
    ConfDoc_PrintPageCount = true;
    auto b = [](bool v) { return std::string(v ? "True" : "False"); };
    junta(ConfDoc_TotPag_X, std::to_string(X), primeiro);
    junta(ConfDoc_TotPag_Y, std::to_string(Y), primeiro);
    junta(ConfDoc_TotPag_Comp, numeroTexto(Comprimento), primeiro);
    junta(ConfDoc_TotPagAlign, std::to_string(Align), primeiro);
    junta(ConfDoc_TotPagFontName, FName, primeiro);
    junta(ConfDoc_TotPagFontSize, std::to_string(FSize), primeiro);
    junta(ConfDoc_TotPag_Bold, b(FBold), primeiro);
    junta(ConfDoc_TotPag_Italic, b(FItalic), primeiro);
    junta(ConfDoc_TotPag_Underline, b(FUnderline), primeiro);
    junta(ConfDoc_TotPag_Color, std::to_string(FColor), primeiro);
}

void PrintDoc_2004::AcumulaTransporte(std::int16_t PosDoc, const std::string& Chave, std::int16_t X,
                                      std::int16_t Comprimento, std::int16_t Align, const std::string& FName,
                                      std::int16_t FSize, bool FBold, bool FItalic, bool FUnderline,
                                      std::int32_t FColor, const std::string& SepMil, const std::string& SepDec,
                                      std::int16_t Decimais, std::int16_t ConvCamb, const std::string& Moeda,
                                      Currency Valor) {
    if (aTransporte.empty()) aTransporte.emplace_back();
    std::string chave = toLower(trim(Chave));
    if (chave.empty()) chave = std::to_string(X);
    RegistoCampo* r = nullptr;
    for (auto& t : aTransporte)
        if (t.Chave == chave && t.PosDoc == PosDoc) {
            r = &t;
            break;
        }
    if (!r) {
        if (!aTransporte.back().Chave.empty()) aTransporte.emplace_back();
        r = &aTransporte.back();
        r->PosDoc = PosDoc;
        r->Chave = chave;
        r->X = X;
        r->Comprimento = Comprimento;
        r->Align = Align;
        r->FName = FName;
        r->FSize = FSize;
        r->FBold = FBold;
        r->FItalic = FItalic;
        r->FUnderline = FUnderline;
        r->FColor = FColor;
        r->SepMil = SepMil;
        r->SepDec = SepDec;
        r->Decimais = std::to_string(Decimais);
        r->ConvCamb = ConvCamb;
        r->Moeda = Moeda;
        r->Total = Currency{};
    }
    if (ConvCamb == 1) {
        try {
            std::string m = Moeda;
            if (Decimais <= 4) Valor = pricing::ConverteCambio(*connRead, Valor, m, "-");
            else Valor = ConverteMoeda(CurrencyCodes{frame::callState().gCambioDef, frame::callState().gCambioEuro}, *connRead, Variant(Valor), m, std::string("-")).toCurrency();
        } catch (...) {
        }
    }
    try {
        if (Decimais <= 4) r->Total = r->Total + util::Arredonda(Valor, Decimais, 1);
        else r->Total = r->Total + moeda(util::ArredondaDbl(Valor.toDouble(), Decimais, 1));
    } catch (...) {
    }
}

bool PrintDoc_2004::ImprimeTransporte(Printer& printer, std::int16_t Linha, std::int16_t PosDoc,
                                      const std::string& Legenda) {
    std::int32_t menorX = 32765;
    const RegistoCampo* esquerda = nullptr;
    bool resultado = false;
    auto fonte = [&](const RegistoCampo& t) {
        double size = t.FSize;
        printer.PFont(t.FName, &size, true, t.FItalic, t.FUnderline);
        printer.PColor(t.FColor);
    };
    for (auto& t : aTransporte) {
        if (t.PosDoc != PosDoc || t.Chave.empty()) continue;
        if (t.X < menorX) {
            menorX = t.X;
            esquerda = &t;
        }
        const int dec = static_cast<int>(numeroDe(std::string_view(t.Decimais)));
        std::string texto;
        if (dec > 4) {
            texto = trim(FormataNumero(Variant(t.Total), dec, true));
        } else {
            std::string mil = (!trim(t.SepMil).empty() && !trim(t.SepDec).empty()) ? t.SepMil : std::string("SSM");
            std::string sep = t.SepDec, neg;
            texto = trim(objEDiv.FDNum(t.Total, static_cast<std::int16_t>(dec), mil, sep, neg));
        }
        fonte(t);
        switch (t.Align) {
        case 0: printer.L(texto, Linha, t.X, t.Comprimento, std::nullopt, false, true); break;
        case 1: printer.r(texto, Linha, t.X, t.Comprimento, std::nullopt, false); break;
        case 2: printer.c(texto, Linha, t.X - t.Comprimento, t.X, std::nullopt, false); break;
        default: break;
        }
        t.TextoTransporte = texto;
        resultado = true;
    }
    if (esquerda) {
        fonte(*esquerda);
        const double coluna = std::max(0, menorX - 50);
        printer.L(Legenda, Linha, coluna, std::nullopt, std::nullopt, false, true);
    }
    return resultado;
}

double PrintDoc_2004::VerificaQuebraPagina(Printer& printer, std::int16_t PosDoc, std::int16_t LinhaInicio,
                                           double Linha, std::int16_t& Limite, std::string& Cambio,
                                           std::int16_t SaltoLinhas, bool& QuebrouPagina, bool& ImprimiuTransporte) {
    QuebrouPagina = false;
    ImprimiuTransporte = false;
    if (blnAlturaLinhasExtra && !blnSimulaLinhas) {
        const int pagina = printer.CurrentPage();
        if (pagina >= 1 && static_cast<std::size_t>(pagina) < aLimiteLinhas.size())
            Limite = aLimiteLinhas[static_cast<std::size_t>(pagina)];
    }
    if (Linha < Limite) return Linha;
    try {
        ImprimeTransporte(printer, Limite, PosDoc, "A Transportar:");
    } catch (...) {
    }
    QuebrouPagina = true;
    try {
        printer.PNP();
    } catch (...) {
    }
    try {
        ImprimeCabecalho(printer, Cambio);
    } catch (...) {
    }
    if (!blnSimulaLinhas) printer.Wait();
    Linha = LinhaInicio;
    try {
        ImprimiuTransporte = ImprimeTransporte(printer, static_cast<std::int16_t>(Linha), PosDoc, "Transporte:");
    } catch (...) {
        ImprimiuTransporte = false;
    }
    if (ImprimiuTransporte) Linha = LinhaInicio + SaltoLinhas + 1;
    return Linha;
}

std::int16_t PrintDoc_2004::CalculaLimitesLinhas(std::int16_t LinhaInicial, std::int16_t AlturaLinhas,
                                                 std::int16_t AlturaLinhasExtra, std::int16_t SaltoLinhas,
                                                 std::int16_t& NumPaginas, std::int16_t UltimaLinha) {
    if (AlturaLinhasExtra <= 0) {
        blnAlturaLinhasExtra = false;
        return 0;
    }
    const std::int32_t B = LinhaInicial + AlturaLinhas;
    const std::int32_t E = B + AlturaLinhasExtra;
    if (E > 32767 || B > 32767 || NumPaginas < 0) {
        blnAlturaLinhasExtra = false;
        return 0;
    }
    aLimiteLinhas.assign(static_cast<std::size_t>(NumPaginas) + 1, 0);
    for (int p = 1; p <= NumPaginas; ++p)
        aLimiteLinhas[static_cast<std::size_t>(p)] =
            static_cast<std::int16_t>(blnAcumSaltoPag ? E - SaltoLinhas : E);
    if (UltimaLinha <= B) return 0;
    const std::int32_t margem = mm(1.3 * SaltoLinhas);
    if (NumPaginas >= 32767) {
        blnAlturaLinhasExtra = false;
        return 0;
    }
    NumPaginas = static_cast<std::int16_t>(NumPaginas + 1);
    aLimiteLinhas.resize(static_cast<std::size_t>(NumPaginas) + 1, 0);
    aLimiteLinhas[static_cast<std::size_t>(NumPaginas)] = static_cast<std::int16_t>(B);
    aLimiteLinhas[static_cast<std::size_t>(NumPaginas) - 1] = static_cast<std::int16_t>(B);
    if (UltimaLinha - B > margem)
        aLimiteLinhas[static_cast<std::size_t>(NumPaginas) - 1] = static_cast<std::int16_t>(UltimaLinha - margem);
    return 0;
}

float PrintDoc_2004::ImprimeMemos(Printer& printer, std::int16_t PosDoc, std::vector<RegistoCampo>& Memos,
                                  std::int16_t LinhaInicio, std::int16_t Linha, std::int16_t& Limite,
                                  std::int16_t SaltoLinhas, std::string& Cambio, bool& Imprimiu, bool TemTransporte) {
    auto temTexto = [](const RegistoCampo& r) { return !text::isBlank(r.Texto); };
    auto fonte = [&](RegistoCampo& r) {
        double size = r.FSize;
        printer.PFont(r.FName, &size, r.FBold, r.FItalic, r.FUnderline);
        r.FSize = static_cast<std::int16_t>(size);
    };
    std::int16_t N = -1;
    for (RegistoCampo& r : Memos) {
        if (!temTexto(r)) continue;
        std::string t = SubstituiTexto(r.Texto, "\r\n", "<@>");
        t = SubstituiTexto(t, "\r", "<@>");
        t = SubstituiTexto(t, "\n", "<@>");
        r.Texto = t;
        r.Linhas.assign(1, std::string());
        fonte(r);
        r.AlturaLinha = printer.ConvertTWmm(static_cast<float>(printer.TextHeightTw("ABCDEFGHIJ")));
        r.PosY = r.LinhaInicialMemo > 0 ? static_cast<float>(Linha + r.LinhaInicialMemo) : static_cast<float>(Linha);
        if (r.NLObs == 0) r.NLObs = 1;
        std::vector<std::string> paragrafos;
        for (std::size_t from = 0;;) {
            const std::size_t p = t.find("<@>", from);
            paragrafos.push_back(t.substr(from, p == std::string::npos ? std::string::npos : p - from));
            if (p == std::string::npos) break;
            from = p + 3;
        }
        if (r.Comprimento == 0) r.Comprimento = static_cast<std::int16_t>(printer.mX() + 20);
        if (r.NLObs > N) N = r.NLObs;
        int k = 0;
        for (const std::string& par : paragrafos) {
            std::string resto;
            std::string linha = printer.FitStringToComp(par, r.Comprimento, resto);
            if (k >= r.NLObs) break;
            while (!linha.empty()) {
                if (static_cast<std::size_t>(k) >= r.Linhas.size()) r.Linhas.resize(static_cast<std::size_t>(k) + 1);
                r.Linhas[static_cast<std::size_t>(k)] = linha;
                ++k;
                if (k >= r.NLObs) break;
                std::string entrada = resto;
                linha = printer.FitStringToComp(entrada, r.Comprimento, resto);
            }
        }
        // A record from which no line came keeps its one empty line.
        if (k == 0) r.Linhas.assign(1, std::string());
        else r.Linhas.resize(static_cast<std::size_t>(k));
    }
    float H = 0;
    std::int16_t M = -1000;
    for (const RegistoCampo& r : Memos) {
        if (r.AlturaLinha > H) H = r.AlturaLinha + r.LinhaInicialMemo;
        if (r.LinhaInicialMemo > M && r.LinhaInicialMemo != 0) M = r.LinhaInicialMemo;
    }
    for (RegistoCampo& r : Memos) r.PosY = r.PosY + H - 0.5f;
    float B = Linha + H;
    float E = Linha;
    bool quebra = false, imprimiu = false;
    for (int L = 0; L < N; ++L) {
        bool primeiro = true;
        for (RegistoCampo& r : Memos) {
            if (!temTexto(r) || r.LinhasImpressas > r.NLObs || static_cast<std::size_t>(L) >= r.Linhas.size())
                continue;
            if (primeiro) {
                primeiro = false;
                double ponto = H + r.PosY + 0.5;
                if (TemTransporte) ponto += SaltoLinhas;
                bool quebrou = false, transporte = false;
                VerificaQuebraPagina(printer, PosDoc, LinhaInicio, ponto, Limite, Cambio, SaltoLinhas, quebrou,
                                     transporte);
                if (quebrou) {
                    quebra = true;
                    for (std::size_t i = 0; i < Memos.size(); ++i) {
                        RegistoCampo& m = Memos[i];
                        m.PosY = i == 0 ? static_cast<float>(LinhaInicio) : LinhaInicio + H + 0.5f;
                        if (transporte) {
                            m.PosY += H + 0.5f;
                            if (m.LinhaInicialMemo < 0) m.PosY += static_cast<float>(-m.LinhaInicialMemo);
                        }
                    }
                    B = LinhaInicio - 1.0f;
                    if (transporte) B += H + 0.5f;
                }
            }
            imprimiu = true;
            fonte(r);
            printer.PColor(r.FColor);
            const std::string& linha = r.Linhas[static_cast<std::size_t>(L)];
            switch (r.Align) {
            case 0: printer.L(linha, r.PosY, r.X, r.Comprimento, std::nullopt, false, true); break;
            case 1: printer.r(linha, r.PosY, r.X, std::nullopt, std::nullopt, false); break;
            case 2: printer.c(linha, r.PosY, r.X - r.Comprimento, r.X, std::nullopt, false); break;
            default: break;
            }
            r.PosY += r.AlturaLinha;
            r.LinhasImpressas = static_cast<std::int16_t>(r.LinhasImpressas + 1);
            if (r.PosY > B) B = r.PosY;
            if (B + r.AlturaLinha > Limite) B += H;
        }
        E = B;
    }
    if (imprimiu) {
        if (quebra) B += 0.5f;
        if (M > -1000) B += static_cast<float>(std::abs(M));
        Imprimiu = true;
        return B;
    }
    return E - (SaltoLinhas - 1);
}

} // namespace wcv::print::layout
