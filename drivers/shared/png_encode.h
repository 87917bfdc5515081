// The PNG encoding of orbel-png: a cairo image surface written losslessly as a PNG stream, made
// small and fast to write by taking an indexed image (a palette of at most 256 colours) whenever
// the picture has no more colours than that, as a plot of a few palette colours and their
// antialiased edges often has, and true colour otherwise.
#pragma once

#include <cairo.h>

#include <cstdio>
#include <string>

// What the file says about the picture beside its pixels.
struct PngMetadata {
    int resolution = 150;  // pixels per inch, written as pixels per metre (pHYs)
    std::string title;     // tEXt "Title" (iTXt when it is not Latin-1); UTF-8
    std::string software;  // tEXt "Software"
};

// Writes `surface` (an image surface of format CAIRO_FORMAT_RGB24 or CAIRO_FORMAT_ARGB32, flushed,
// lent) to `out` (lent; the caller closes it) as a PNG stream with an sRGB chunk and `metadata`.
// The pixels decode exactly as those of cairo_surface_write_to_png for the same surface (colours
// of partly transparent pixels un-premultiplied the same way). Returns false when the stream could
// not be written or the surface is not one of those formats.
bool png_encode_surface(cairo_surface_t* surface, const PngMetadata& metadata, std::FILE* out);
