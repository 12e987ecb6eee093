// Antialiased strokes one pixel wide written straight into the pixels of an
// image of 32 bits per pixel, giving the very pixels the painter's raster
// engine gives for an opaque solid pen of that width with flat ends:
// - a line is first cut to the image grown by a pixel on each side, one
//   end after the other along x and then along y;
// - its ends are truncated to 64ths of a pixel, and it is walked along the
//   axis on which those ends lie further apart (along x when they are as
//   far apart on both), from its lower end;
// - each column (or row) takes two pixels, shared by the line's place
//   between their centres in 256ths, the end ones scaled by the part of
//   them (in 64ths) the line covers; a pixel takes the colour over what is
//   beneath it, each rounded apart;
// - a curve is halved until both its control points lie within a quarter
//   to a third of a pixel of its chord (at most six times over, into 64
//   pieces), and its pieces are drawn as lines, each on its own.
// The painter does the same work through a blending call per pixel and a
// set-up per stroke; these loops cost a few operations per pixel.
#pragma once

#include <cstdint>

class QPainterPath;

struct KPFinePixels {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // in pixels
};

// A line from (x0, y0) to (x1, y1), in pixels of the image, y down; a line
// from a point to that same point is the whole pixel nearest to it, as the
// painter draws it (a line shorter than a 64th of a pixel is nothing).
void kp_fine_line(const KPFinePixels& target, uint32_t color, double x0, double y0, double x1, double y1);
// Every line and curve of the path, in pixels of the image.
void kp_fine_path(const KPFinePixels& target, uint32_t color, const QPainterPath& path);

// Strokes two or more pixels wide with flat ends, written the same way.
// These are not the painter's pixels to the last level: a pixel takes the
// part of it the stroke covers worked out from the distance of its centre
// to the stroke's middle line (and to its ends), the same in every
// direction, so that a stroke has the painter's width, length and ink
// while the pixels along its edges may differ a little from the painter's.
// Only the rows and spans of the image a stroke reaches are visited: a
// circle far larger than the image costs what it shows.
//
// A dash pattern in pixels along the stroke, on and off in turn (an odd
// list is read twice over), started `offset` pixels into it; every dash has
// flat ends. No pattern (count 0) is a solid stroke.
struct KPDashes {
  const double* lengths = nullptr;
  int count = 0;
  double offset = 0;
};
// A line from (x0, y0) to (x1, y1) `width` pixels wide (2 and more), in
// pixels of the image, y down; a line from a point to itself is nothing.
void kp_wide_line(const KPFinePixels& target, uint32_t color, double width, const KPDashes& dashes, double x0,
                  double y0, double x1, double y1);
// An arc of the circle about (cx, cy) of radius r, `width` pixels wide, from
// the angle `start` turning by `sweep` (radians, anticlockwise as seen; a
// sweep of a whole turn or more is the whole circle), its dashes counted
// from its start.
void kp_wide_arc(const KPFinePixels& target, uint32_t color, double width, const KPDashes& dashes, double cx,
                 double cy, double r, double start, double sweep);
// A polyline through `count` points (x, y after one another, in pixels of
// the image, y down) drawn as one solid stroke `width` pixels wide (2 and
// more): a smooth curve given by points on it a few pixels apart at most,
// such as a traced conic. Each pixel is written once, taking the part
// worked out from its distance to the line, so that the pieces meet
// without overlapping or leaving a notch. An open polyline has flat ends;
// a closed one (its last point joined back to its first) none. A point
// behind the one before it (where two traced pieces of a curve meet a
// little apart) is left out.
void kp_wide_polyline(const KPFinePixels& target, uint32_t color, double width, const double* points, int count,
                      bool closed);
