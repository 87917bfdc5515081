// The view as PNG and PDF files, made as orbel-png and orbel-pdf make theirs: the same surfaces,
// metadata and renderer calls, so that the bytes are the same.
#include "drivers/web/web_files.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "drivers/shared/cairo_picture.h"
#include "drivers/shared/label_text.h"
#include "drivers/shared/png_encode.h"
#include "drivers/shared/svg_document.h"

namespace {

constexpr int png_resolution = 150;                         // orbel-png's default, pixels per inch
constexpr double width_inches = 8.0, height_inches = 6.25;  // the drawing area

// Held from the fonts to the finished file: the cpic_ drawing calls name no context, so two files
// made at once would draw into each other's picture.
std::mutex render_lock;  // the renderer's state is one record

// Runs between cpic_begin and cpic_end_picture. The order of the operations counts, as a colour,
// style or width holds for the lines and texts after it.
void play(const WebDrawing& drawing) {
    for (const WebOp& op : drawing) {
        switch (op.kind) {
            case WebOp::color:
                cpic_select_color(op.a);
                break;
            case WebOp::style:
                cpic_line_style(op.a);
                break;
            case WebOp::width:
                cpic_line_width(op.a);
                break;
            case WebOp::line:
                cpic_draw_line(op.a, op.b, op.c, op.d);
                break;
            case WebOp::move:
                cpic_move(op.a, op.b);
                break;
            case WebOp::text:
                cpic_text(op.label.c_str());
                break;
        }
    }
}

// Pixels on a side, as orbel-png rounds them: the nearest whole pixel, halves up.
int pixels(double inches) {
    // For example 6.25 inches give 937.5, plus 0.5 is 938 rows; 8 inches give 1200 columns.
    return static_cast<int>(std::floor(inches * png_resolution + 0.5));
}

// Cairo calls this with one piece of the PDF after another; `closure` is the string that collects
// them, which must live until the surface is finished.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string web_png_file(const WebDrawing& drawing, const std::string& title) {
    std::lock_guard<std::mutex> hold(render_lock);
    cpic_prepare_fonts();
    const int width = svg_inches_to_units(width_inches),
              height = svg_inches_to_units(height_inches);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels(width_inches), pixels(height_inches));
    // cairo_create never returns null: a surface that could not be made shows up as an error
    // status of the context, so the one check below covers both.
    cairo_t* cr = cairo_create(surface);
    std::string file;
    if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
        // 150 / 300 gives half a pixel per unit; the cast keeps the division from being done in
        // integers, which would give 0.
        cpic_begin(cr, width, height, png_resolution / static_cast<double>(svg_units_per_inch),
                   picture_background::white);
        play(drawing);
        cpic_end_picture();
        const bool drawn = cpic_status() == CAIRO_STATUS_SUCCESS;
        cpic_finish();
        // Cairo wants pending drawing flushed before an image surface's pixels are read outside
        // it.
        cairo_surface_flush(surface);
        char* buffer = nullptr;
        std::size_t size = 0;
        // A failed drawing gives a null stream here, so the encoding is skipped and `file` stays
        // empty.
        if (std::FILE* out = drawn ? open_memstream(&buffer, &size) : nullptr) {
            const bool written =
                png_encode_surface(surface, {png_resolution, title, "ORBEL orbel-png"}, out);
            // The memory stream's buffer and size are only settled once it is closed, so this
            // comes before the copy. The buffer is then ours to free, written well or not.
            std::fclose(out);
            if (written) file.assign(buffer, size);
            std::free(buffer);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return file;
}

std::string web_pdf_file(const WebDrawing& drawing, const std::string& title) {
    std::lock_guard<std::mutex> hold(render_lock);
    cpic_prepare_fonts();
    std::string file;
    const int width = svg_inches_to_units(width_inches),
              height = svg_inches_to_units(height_inches);
    // PDF surfaces are measured in points, 72 to the inch: 576 by 450.
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(append, &file, width_inches * 72, height_inches * 72);
    // Must come before anything is drawn on the surface.
    cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_4);
    std::string utf8_title;
    for (char32_t c : label_code_points(title))
        append_utf8(utf8_title, c);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, utf8_title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ORBEL");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
    cairo_t* cr = cairo_create(surface);
    cairo_status_t status = cairo_status(cr);
    if (status == CAIRO_STATUS_SUCCESS) {
        // 72 / 300 gives 0.24 points per unit.
        cpic_begin(cr, width, height, 72.0 / svg_units_per_inch, picture_background::white);
        play(drawing);
        cpic_end_picture();
        cairo_show_page(cr);
        status = cpic_status();
        cpic_finish();
    }
    cairo_destroy(cr);
    // Finishing writes the rest of the document through `append`, so `file` is whole only after
    // this, and a failure in it shows only in the surface status read next.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // Pieces may have arrived before the failure; a partial PDF must not pass for a file.
    if (status != CAIRO_STATUS_SUCCESS) file.clear();
    return file;
}
