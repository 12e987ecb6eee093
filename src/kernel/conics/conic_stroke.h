// Stroke output of the conic tracer. The tracer never draws directly: it
// moves an abstract pen one pixel at a time through five slots (plot, and a
// step left, up, right or down) and the output bound to them turns the walk
// into a polyline on the device's port: every second plot call becomes a
// vertex. A thick conic adds a 3x3 block at its start and, after each step,
// the side of the 3x3 block around the new pixel that faces the step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DisplayDevice;
class KPPen;

// Pen position in pen steps (figure pixels at resolution 1).
extern int32_t trace_pen_x, trace_pen_y;

using trace_slot = void (*)();
extern trace_slot slot_plot, slot_left, slot_up, slot_right, slot_down;

// Device of the trace in progress and its port origin, taken when the
// polyline is opened.
extern DisplayDevice* trace_device;
extern int32_t trace_origin_x, trace_origin_y;
// Plot calls since the last vertex.
extern int16_t polyline_count;
// Dash position of the stroke; a vertex reached at or beyond the dash
// on-length of an active dash is drawn with the background pen.
extern int16_t trace_dash_count;
// Pen in the background colour, made again when the background changes.
extern KPPen* gap_pen;

// Every move and vertex the output sends to a port is also offered here
// when set (op 0 move, 1 line, in device coordinates), and every plot call
// (op 2, the pen position).
extern void (*conic_polyline_observer)(int op, int32_t x, int32_t y);

void pen_step_right();
void pen_step_left();
void pen_step_down();
void pen_step_up();
void pen_plot_polyline();

// Binds the slots to the polyline output.
void bind_polyline_slots();
// Sets the pen at the pixel of (x0, y0) and moves the device's port there.
void open_conic_polyline(DisplayDevice* dev, double x0, double y0);

// At a zoom other than 1 a conic is traced in the device's own pixels and
// drawn as wide as the device's other strokes. While `view_trace` is set,
// the polyline output keeps the pieces the tracer walks instead of sending
// them to the port: each piece starts at the point the tracer starts from
// and takes every few pixels the pen plots (every one where the curve
// bends sharply, and the last), each moved onto the curve (a vertex at or
// beyond the dash on-length of an active dash starts a piece in the
// background colour, as the background pen would draw it).
// `write_view_trace` then draws the pieces that meet end to end (within
// a pixel and a half, either way round) as one stroke each, closed where
// its ends meet.
struct view_trace_pieces {
  struct piece {
    size_t first;  // index of its first point
    size_t count;
    uint32_t color;
  };
  std::vector<double> points;  // x, y after one another, in the device's pixels
  std::vector<piece> pieces;
};
extern view_trace_pieces* view_trace;
// Strokes `width` pixels wide through the device's port (the pen selected
// is put back after).
void write_view_trace(DisplayDevice* dev, const view_trace_pieces& trace, uint32_t width);

// Plots at the pen, standing at (x, y), when (x, y) lies strictly inside
// the port rectangle (not on its outermost rows and columns).
void plot_pixel_inner(DisplayDevice* dev, int32_t x, int32_t y);
// The 3x3 block centred on the pen, standing at (x, y); the pen ends there.
void plot_block_3x3(DisplayDevice* dev, int32_t x, int32_t y);
// The thick pattern after the step (sx, sy) to the pixel whose figure
// position is (X, Y); the pen ends where it started.
void plot_thick_step(DisplayDevice* dev, int sx, int sy, double X, double Y);
