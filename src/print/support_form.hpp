// The print support form's pictures for the layout printing: the two
// "DOCUMENTO ANULADO" stamps of a cancelled document, drawn at run time, the
// holder of one element's picture, and the 1D barcode.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "platform/print/print_control.hpp"

namespace wcv::print {

class AAA_frm_Suport {
public:
    // The stamp of paged layouts: DOCUMENTO ANULADO on one line between two
    // parallel rules, diagonally up from the lower left, pale red (RGB 255,
    // 132, 136) on a transparent background; 7170 x 6330 twips.
    static platform::print::ImageRef picAnulado();
    static constexpr double picAnuladoWidth = 7170;  // twips
    static constexpr double picAnuladoHeight = 6330; // twips
    // The stamp of layouts without page breaks: DOCUMENTO and ANULADO on two
    // lines, same direction and colour; 3915 x 3705 twips.
    static platform::print::ImageRef picAnuladoTalao();
    static constexpr double picAnuladoTalaoWidth = 3915;
    static constexpr double picAnuladoTalaoHeight = 3705;

    // Holder of the picture of one layout element between loading and drawing.
    platform::print::ImageRef imgImagem;
    // Empties imgImagem, then loads into it, decoded in memory, the picture in
    // column `field` of the row of `table` that `where` selects (a layout
    // picture, PCampos.Imagem, or an item photo, Produtos.Foto). False, with
    // imgImagem empty, when there is no readable picture; statement errors
    // raise.
    bool loadImagem(db::Connection& conn, std::string_view table, std::string_view field,
                    std::string_view where = {}, const db::Params& params = {});

    // The 1D barcode (Code 128) of `code` with its text in font FName at FSize
    // points: Comprimento + 5 mm wide and Altura mm high, or, when Altura is
    // not above 0, the whole part of Comprimento / 2, plus 2. nullptr when the
    // code cannot be encoded.
    static platform::print::ImageRef Barras(const std::string& code, const std::string& FName, double FSize,
                                            double Comprimento, double Altura);
};

} // namespace wcv::print
