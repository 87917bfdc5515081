// Reading the PDF files of orbel-pdf the way a viewer would, for the tests of every area.
//
// pdf_decode starts from the end of the file as a reader does: "startxref" gives the
// cross-reference table, whose entries must point at the very bytes where each object begins;
// the trailer names the catalog and the information dictionary, the catalog the page tree, and
// each page its MediaBox, its font resources and its content stream (inflated when it is
// compressed; a Length may be an object of its own). The content stream is interpreted with a
// graphics state (transformation, line width, caps, joins, dash pattern, colours, saved and
// restored by q and Q): each path segment is painted when S comes, with the state in force then;
// each filled path is kept as its bounding box; and the strings shown between two placements of
// the text (BT, Tm, Td) are read through their fonts' ToUnicode maps into one label, placed where
// the first of them starts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/process.h"

struct PdfColor {
    int red = 0, green = 0, blue = 0;  // 0 to 255, rounded from the operands
    bool operator==(const PdfColor&) const = default;
};

// One stroked segment, in page points (1/72 inch, origin at the bottom left of the page, y up).
struct PdfStroke {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width = 0;          // points
    std::vector<double> dash;  // points; empty when solid
    int cap = 0, join = 0;
    PdfColor color;
    int path = 0;  // the painting S operator's number on its page, from 1
};

// One string shown, with its start in page points.
// One label: the strings shown from one placement of the text to the next, with the start of
// the first in page points.
struct PdfText {
    double x = 0, y = 0;
    double size = 0;      // points
    bool upright = true;  // the text space's y axis points up the page
    std::string font;     // resource name of the first string's font
    std::string bytes;    // the strings' bytes, escapes resolved
    std::string text;     // their characters as UTF-8, through the fonts' ToUnicode maps (else
                          // WinAnsiEncoding for a simple font; U+FFFD for a code without either)
    PdfColor color;
};

// One filled path: its bounding box in page points.
struct PdfFill {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    PdfColor color;
};

// A font resource of a page.
struct PdfFont {
    std::string resource;   // its name in the page's resources
    std::string base_font;  // BaseFont, with a subset's tag ("ABCDEF+NimbusSans-Bold")
    std::string subtype;    // "Type1", "TrueType", "Type0", ...
    bool embedded = false;  // its descriptor (a composite font's descendant's) holds a font file
    bool to_unicode = false;
};

struct PdfPage {
    double width = 0, height = 0;  // MediaBox "[0 0 W H]", points
    std::string content;           // the content stream as stored
    int strokes_painted = 0;       // S operators met
    std::vector<PdfStroke> strokes;
    std::vector<PdfText> texts;
    std::vector<PdfFill> fills;
    // The strokes and texts, normalized to the page: 0..1 across it, y up.
    Picture picture;
};

struct PdfDocument {
    // Empty when the file was read without a fault; otherwise the first fault (an offset of the
    // cross-reference table that misses its object, a stream length that misses "endstream", an
    // unknown content operator, a stack underflow, ...).
    std::string error;
    std::string version;                   // "1.4" of "%PDF-1.4"
    std::string title, producer, creator;  // of the information dictionary, as UTF-8
    bool dated = false;                    // the dictionary has a CreationDate or ModDate
    std::vector<PdfFont> fonts;            // of every page, each resource once
    std::vector<PdfPage> pages;
};

// Decodes the bytes of a file written by orbel-pdf.
PdfDocument pdf_decode(const std::string& file_bytes);

// Reads and decodes the file; error tells when it cannot be read.
PdfDocument pdf_decode_file(const std::filesystem::path& file);

// Runs the tools of poppler-utils and qpdf, found along PATH, on `file`: "qpdf --check",
// "pdfinfo", "pdffonts", "pdftotext" (the text to the standard output), and "pdftoppm -r DPI"
// into a binary PPM (P6) of the first page.
RunResult qpdf_check(const std::filesystem::path& file);
RunResult pdfinfo(const std::filesystem::path& file);
RunResult pdffonts(const std::filesystem::path& file);
RunResult pdftotext(const std::filesystem::path& file);
RunResult pdftoppm(const std::filesystem::path& file, int dpi, const std::filesystem::path& ppm);

// The Unicode character of WinAnsiEncoding byte `code`, or 0 when the encoding leaves it unused.
char32_t win_ansi_character(unsigned char code);
