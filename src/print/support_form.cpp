// Stamps drawn with pango; the 1D barcode through the in-memory encoder.
#include "print/support_form.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>

#include "platform/barcode/barcode.hpp"
#include "util/picture.hpp"

namespace wcv::print {

namespace {

constexpr double kTwipsPerMm = 56.7;

// Draws `lines` centred on the diagonal of the box, in the stamp's colour,
// with rules above and below the text when `rules`.
void drawStamp(cairo_t* cr, double w, double h, const char* text, bool rules) {
    const double angle = -std::atan2(h, w);
    const double diagonal = std::hypot(w, h);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string("Liberation Sans Bold");
    pango_font_description_set_absolute_size(desc, 100 * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text, -1);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    const double tw = static_cast<double>(logical.width) / PANGO_SCALE;
    const double th = static_cast<double>(logical.height) / PANGO_SCALE;
    // The text takes 80% of the diagonal and stays inside the box's height
    // across it.
    double scale = 0.8 * diagonal / tw;
    const double across = w * h / diagonal; // the box's extent across the diagonal
    if (th * scale > 0.8 * across) scale = 0.8 * across / th;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1.0, 132 / 255.0, 136 / 255.0);
    cairo_translate(cr, w / 2, h / 2);
    cairo_rotate(cr, angle);
    cairo_scale(cr, scale, scale);
    cairo_move_to(cr, -tw / 2, -th / 2);
    pango_cairo_show_layout(cr, layout);
    if (rules) {
        cairo_set_line_width(cr, th * 0.08);
        for (double y : {-th * 0.62, th * 0.62}) {
            cairo_move_to(cr, -tw / 2, y);
            cairo_line_to(cr, tw / 2, y);
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    g_object_unref(layout);
}

} // namespace

platform::print::ImageRef AAA_frm_Suport::picAnulado() {
    return platform::print::Image::fromPainter(picAnuladoWidth / kTwipsPerMm, picAnuladoHeight / kTwipsPerMm,
                                               [](cairo_t* cr, double w, double h) {
                                                   drawStamp(cr, w, h, "DOCUMENTO ANULADO", true);
                                               });
}

platform::print::ImageRef AAA_frm_Suport::picAnuladoTalao() {
    return platform::print::Image::fromPainter(picAnuladoTalaoWidth / kTwipsPerMm, picAnuladoTalaoHeight / kTwipsPerMm,
                                               [](cairo_t* cr, double w, double h) {
                                                   drawStamp(cr, w, h, "DOCUMENTO\nANULADO", false);
                                               });
}

bool AAA_frm_Suport::loadImagem(db::Connection& conn, std::string_view table, std::string_view field,
                                std::string_view where, const db::Params& params) {
    imgImagem.reset();
    const std::optional<util::Picture> picture = util::getImagemFromTable(conn, table, field, where, params);
    if (picture) imgImagem = platform::print::Image::fromPicture(*picture);
    return imgImagem != nullptr;
}

platform::print::ImageRef AAA_frm_Suport::Barras(const std::string& code, const std::string& FName, double FSize,
                                                 double Comprimento, double Altura) {
    double height = std::trunc(Comprimento / 2) + 2;
    if (Altura > 0) height = Altura;
    return platform::barcode::code128Image(code, FName, FSize, Comprimento + 5, height);
}

} // namespace wcv::print
