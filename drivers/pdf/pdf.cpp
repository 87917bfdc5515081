// PDF document, drawn by the shared cairo renderer (drivers/shared/cairo_picture.h) on cairo's
// PDF surface and written to a file: one page per picture, the label font embedded as a subset
// and every stream compressed.
//
// Device unit: 1/300 inch. The origin is the top left corner of the drawing area with y growing
// downward, as in the device contract and in cairo. Each page is the plot area itself (its
// MediaBox is the plot size in points, 1/72 inch, with nothing around it), one device unit
// 72/300 points.
//
// Nothing in the file depends on the time or the machine beyond the fonts it has: the document
// carries no dates, so the same input gives the same bytes.
#include "drivers/pdf/pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "device/device.h"
#include "device/output.h"
#include "drivers/shared/cairo_picture.h"
#include "drivers/shared/label_text.h"
#include "drivers/shared/page_setup.h"
#include "drivers/shared/svg_document.h"

namespace {

// The device unit and its conversion from inches are those of the SVG devices
// (drivers/shared/svg_document.h): 8.0 inches give 2399 units, as on the PostScript build.
constexpr double points_per_unit = 72.0 / svg_units_per_inch;
constexpr double size_max = 48.0;  // inches; 48 inches are 14399 units

// The driver's one state record.
struct PdfState {
    std::FILE* out = nullptr;
    bool output_open = false;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool page_drawn = false;  // something drawn on the open page
    int pages_written = 0;

    // The page size in inches, as accepted by the size question.
    double page_width = 8.0, page_height = 6.25;
    picture_background background = picture_background::white;

    PageSetup page;  // configured defaults of the setup dialogue
};

PdfState pdf;

// --- helpers -----------------------------------------------------------------------------------

cairo_status_t write_to_output(void*, const unsigned char* data, unsigned int length) {
    if (std::fwrite(data, 1, length, pdf.out) != length) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
}

// The PDF surface of the page size; the title is the data file's stem, the creator ORBEL, and
// the date cairo would take from the clock is left out. The title's bytes are read as a label's
// (UTF-8, else Latin-1) and handed to cairo as UTF-8.
void create_surface() {
    pdf.surface = cairo_pdf_surface_create_for_stream(write_to_output, nullptr, pdf.page_width * 72,
                                                      pdf.page_height * 72);
    cairo_pdf_surface_restrict_to_version(pdf.surface, CAIRO_PDF_VERSION_1_4);
    std::string title;
    for (char32_t c : label_code_points(svg_title()))
        append_utf8(title, c);
    cairo_pdf_surface_set_metadata(pdf.surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(pdf.surface, CAIRO_PDF_METADATA_CREATOR, "ORBEL");
    cairo_pdf_surface_set_metadata(pdf.surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
    pdf.cr = cairo_create(pdf.surface);
    if (cairo_status(pdf.cr) != CAIRO_STATUS_SUCCESS) {
        dev_fail_allocation();
    }
}

void begin_page() {
    cpic_begin(pdf.cr, device.dev_width, device.dev_height, points_per_unit, pdf.background);
    pdf.page_drawn = false;
}

std::int16_t pdf_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    if (!pdf.output_open) return x2;
    pdf.page_drawn = true;
    return cpic_draw_line(x1, y1, x2, y2);
}

void pdf_text(const char* s) {
    if (!pdf.output_open) return;
    pdf.page_drawn = true;
    cpic_text(s);
}

// The description as linked (defined after it, at the end of the file), which the reset restores.
extern const DeviceDescription initial_description;

}  // namespace

void pdf_reset() {
    cpic_finish();
    if (pdf.cr) {
        cairo_destroy(pdf.cr);
        cairo_surface_destroy(pdf.surface);
    }
    if (pdf.out) dev_abandon_output(pdf.out);
    pdf = PdfState{};
    restore_description(initial_description);
}

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    cpic_prepare_fonts();
    page_read_configuration(pdf.page, "VECTOPD.CFG", nullptr);
    pdf.out = page_open_output(pdf.page, ".pdf");
    pdf.output_open = true;
    PageAnswers answers = page_ask(pdf.page, size_max, nullptr);
    pdf.page_width = answers.width;
    pdf.page_height = answers.height;
    pdf.background = answers.background;

    create_surface();
    begin_page();
}

void dev_select_color(std::int16_t color) {
    cpic_select_color(color);
}

void dev_move(dev_coord x, dev_coord y) {
    cpic_move(x, y);
}

// A picture with nothing drawn since the last page makes no page of its own.
void dev_end_picture() {
    if (!pdf.output_open || !pdf.page_drawn) return;
    cpic_end_picture();
    cairo_show_page(pdf.cr);
    ++pdf.pages_written;
    begin_page();
}

// A document without any drawing still gets its one (empty) page: a PDF file has at least one.
// A document that cairo could not draw or write whole (memory, a full disk) is lost like one that
// could not be written, and ends the run the same way.
void dev_close() {
    if (!pdf.output_open) return;
    cpic_end_picture();
    if (pdf.page_drawn || pdf.pages_written == 0) cairo_show_page(pdf.cr);
    cairo_status_t status = cpic_status();
    cpic_finish();
    cairo_destroy(pdf.cr);
    cairo_surface_finish(pdf.surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(pdf.surface);
    cairo_surface_destroy(pdf.surface);
    pdf.cr = nullptr;
    pdf.surface = nullptr;
    if (status != CAIRO_STATUS_SUCCESS && !std::ferror(pdf.out)) {
        dev_abandon_output(pdf.out);
        dev_fail_output();
    }
    dev_close_output(pdf.out);
    pdf.out = nullptr;
    pdf.output_open = false;
}

// --- device description ------------------------------------------------------------------------

DeviceDescription device = {
    .dev_name = "PDF",
    .dev_version = "1.00",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 1,
    .dev_width = 2400,
    .dev_height = 1875,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 3,
    .dev_draw_line = pdf_draw_line,
    .dev_text = pdf_text,
    .dev_line_style = cpic_line_style,
    .dev_line_width = cpic_line_width,
};

namespace {
const DeviceDescription initial_description = device;
}  // namespace
