// The drawing library's calls that printed pages make, forwarded to
// libcairo, opened at the first printed document. Without it a document
// cannot start (its surface is null and its status an error), so the
// other calls are never reached with a real object.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include "platform/win32/lazy_library.h"

namespace {
win32::LazyLibrary g_cairo("libcairo.so.2", "printing");
}  // namespace

#define CAIRO_CALL(ret, name, params, args, missing) ORVEX_LAZY_CALL(g_cairo, ret, name, params, args, missing)
#define CAIRO_VOID_CALL(name, params, args) ORVEX_LAZY_VOID_CALL(g_cairo, name, params, args)

CAIRO_CALL(cairo_surface_t*, cairo_pdf_surface_create_for_stream,
           (cairo_write_func_t write, void* closure, double width, double height), (write, closure, width, height),
           nullptr)
CAIRO_CALL(cairo_surface_t*, cairo_image_surface_create, (cairo_format_t format, int width, int height),
           (format, width, height), nullptr)
CAIRO_CALL(unsigned char*, cairo_image_surface_get_data, (cairo_surface_t * surface), (surface), nullptr)
CAIRO_CALL(int, cairo_image_surface_get_stride, (cairo_surface_t * surface), (surface), 0)
CAIRO_CALL(cairo_status_t, cairo_surface_status, (cairo_surface_t * surface), (surface), CAIRO_STATUS_NULL_POINTER)
CAIRO_VOID_CALL(cairo_surface_flush, (cairo_surface_t * surface), (surface))
CAIRO_VOID_CALL(cairo_surface_mark_dirty, (cairo_surface_t * surface), (surface))
CAIRO_VOID_CALL(cairo_surface_finish, (cairo_surface_t * surface), (surface))
CAIRO_VOID_CALL(cairo_surface_destroy, (cairo_surface_t * surface), (surface))

CAIRO_CALL(cairo_t*, cairo_create, (cairo_surface_t * target), (target), nullptr)
CAIRO_CALL(cairo_status_t, cairo_status, (cairo_t * cr), (cr), CAIRO_STATUS_NULL_POINTER)
CAIRO_CALL(const char*, cairo_status_to_string, (cairo_status_t status), (status), "libcairo is missing")
CAIRO_VOID_CALL(cairo_destroy, (cairo_t * cr), (cr))
CAIRO_VOID_CALL(cairo_save, (cairo_t * cr), (cr))
CAIRO_VOID_CALL(cairo_restore, (cairo_t * cr), (cr))
CAIRO_VOID_CALL(cairo_show_page, (cairo_t * cr), (cr))
CAIRO_VOID_CALL(cairo_scale, (cairo_t * cr, double sx, double sy), (cr, sx, sy))
CAIRO_VOID_CALL(cairo_translate, (cairo_t * cr, double tx, double ty), (cr, tx, ty))
CAIRO_VOID_CALL(cairo_rectangle, (cairo_t * cr, double x, double y, double width, double height),
                (cr, x, y, width, height))
CAIRO_VOID_CALL(cairo_clip, (cairo_t * cr), (cr))
CAIRO_VOID_CALL(cairo_fill, (cairo_t * cr), (cr))
CAIRO_VOID_CALL(cairo_paint, (cairo_t * cr), (cr))
CAIRO_VOID_CALL(cairo_set_source_rgb, (cairo_t * cr, double red, double green, double blue), (cr, red, green, blue))
CAIRO_VOID_CALL(cairo_set_source_surface, (cairo_t * cr, cairo_surface_t* surface, double x, double y),
                (cr, surface, x, y))
CAIRO_CALL(cairo_pattern_t*, cairo_get_source, (cairo_t * cr), (cr), nullptr)
CAIRO_VOID_CALL(cairo_pattern_set_filter, (cairo_pattern_t * pattern, cairo_filter_t filter), (pattern, filter))

CAIRO_CALL(cairo_font_face_t*, cairo_ft_font_face_create_for_pattern, (FcPattern * pattern), (pattern), nullptr)
CAIRO_CALL(cairo_status_t, cairo_font_face_status, (cairo_font_face_t * face), (face), CAIRO_STATUS_NULL_POINTER)
CAIRO_VOID_CALL(cairo_font_face_destroy, (cairo_font_face_t * face), (face))
CAIRO_VOID_CALL(cairo_set_font_face, (cairo_t * cr, cairo_font_face_t* face), (cr, face))
CAIRO_VOID_CALL(cairo_set_font_size, (cairo_t * cr, double size), (cr, size))
CAIRO_VOID_CALL(cairo_show_glyphs, (cairo_t * cr, const cairo_glyph_t* glyphs, int count), (cr, glyphs, count))
CAIRO_VOID_CALL(cairo_show_text_glyphs,
                (cairo_t * cr, const char* utf8, int utf8Length, const cairo_glyph_t* glyphs, int glyphCount,
                 const cairo_text_cluster_t* clusters, int clusterCount, cairo_text_cluster_flags_t flags),
                (cr, utf8, utf8Length, glyphs, glyphCount, clusters, clusterCount, flags))

#undef CAIRO_CALL
#undef CAIRO_VOID_CALL
