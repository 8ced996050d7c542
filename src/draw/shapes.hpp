// Shapes drawn with pens and brushes on the active screen's memory context:
// regular polygons, star polygons, stargrams, polygons and polylines from a
// point array, rectangles, ellipses, circles, frames and flare bursts. None
// repaints: the drawing shows when the script refreshes the screen.
//
// Every command fetches its parameters, passes a runtime error through, and
// only then looks up the active screen (the three polygon commands first
// allocate and compute their vertices, the point-array commands first check
// their count); a missing active screen is -1. Pens and brushes are created,
// selected, selected out and deleted within the call; brushes and the pens of
// commands without pen parameters take the screen's current colour.
//
// Vertices: point i of n at angle t_i = 2π × i / n + start (2π =
// 6.283185307179586, start = π / (180 / (a × 0.001)) for a in thousandths of
// a degree, 0 for 0; angle 0 straight up, clockwise) on radius r around
// (cx, cy) is (trunc(cx + r sin t + 0.5), trunc(cy − r cos t + 0.5)),
// saturated to the 32-bit range.
#pragma once

#include <cstdint>
#include <vector>

#include <tessera/abi.h>

#include "host/params.hpp"
#include "platform/platform.hpp"

namespace tessera::draw {

// The vertex tables of the polygon commands (n already clamped).
void regular_polygon_points(std::int32_t n, std::int32_t cx, std::int32_t cy, std::int32_t r, double start,
                            platform::Point* out);
// 2n points: outer radius at t_i, inner radius at t_i + π / n.
void star_polygon_points(std::int32_t n, std::int32_t cx, std::int32_t cy, std::int32_t outer, std::int32_t inner,
                         double start, platform::Point* out);
// The stargram's n: an even n made odd by adding 1, then 5..359.
std::int32_t stargram_count(std::int32_t n);
// The drawn order: the j-th point is point (j × (n − 1) / 2) mod n.
void stargram_order(std::int32_t n, const platform::Point* points, platform::Point* out);

// The midpoint circle, outline or filled, clipped: only the pixels inside the
// picture are computed. The outline sets single pixels in gdi_colour; the
// filled form draws each row with the selected pen.
void midpoint_circle_outline(ScreenRecord& screen, const platform::PixelRows& rows, std::int64_t cx, std::int64_t cy,
                             std::int64_t r, std::uint32_t gdi_colour);
void midpoint_circle_filled(ScreenRecord& screen, const platform::PixelRows& rows, std::int64_t cx, std::int64_t cy,
                            std::int64_t r);

}  // namespace tessera::draw

namespace tessera {

inline constexpr ParamDesc kDrawAngleParam{Fetch::IntOr, Role::Amount, 0, "angle",
                                           "start angle in thousandths of a degree, clockwise from straight up"};
inline constexpr ParamDesc kDrawPenStyleParam{
    Fetch::IntOr, Role::Option, 0, "pen_style",
    "pen style: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none, 6 inside frame"};
inline constexpr ParamDesc kDrawPenWidthParam{Fetch::IntOr, Role::Size, 0, "pen_width",
                                              "pen width in pixels; below 1 no outline, whatever style and colour"};
inline constexpr ParamDesc kDrawPenColourParam{Fetch::IntOr, Role::Colour, 0, "pen_colour",
                                               "pen colour as a GDI colour value: red in bits 0..7, blue in 16..23"};
inline constexpr ParamDesc kDrawBrushStyleParam{Fetch::IntOr, Role::Option, 0, "brush_style",
                                                "brush style, in the current colour: 0 solid, 1 hollow, 2 hatched"};
inline constexpr ParamDesc kDrawHatchParam{Fetch::IntOr, Role::Option, 0, "hatch",
                                           "hatch: 0 horizontal, 1 vertical, 2 forward diagonal, 3 backward "
                                           "diagonal, 4 cross, 5 diagonal cross"};
inline constexpr ParamDesc kDrawCentreXParam{Fetch::Int, Role::Position, 0, "x", "centre x"};
inline constexpr ParamDesc kDrawCentreYParam{Fetch::Int, Role::Position, 0, "y", "centre y, counted from the top"};
inline constexpr ParamDesc kDrawPointsParam{Fetch::Variable, Role::MapInput, 0, "points",
                                            "integer array of the points as pairs x, y"};

inline constexpr ParamDesc kDrawRegularPolygonParams[] = {
    {Fetch::Int, Role::Count, 0, "n", "number of corners", Range{3, 360}},
    kDrawCentreXParam,
    kDrawCentreYParam,
    {Fetch::Int, Role::Radius, 0, "r", "radius"},
    kDrawAngleParam,
    kDrawPenStyleParam,
    kDrawPenWidthParam,
    kDrawPenColourParam,
    kDrawBrushStyleParam,
    kDrawHatchParam,
};
inline constexpr ParamDesc kDrawStarPolygonParams[] = {
    {Fetch::Int, Role::Count, 0, "n", "number of points of the star", Range{3, 360}},
    kDrawCentreXParam,
    kDrawCentreYParam,
    {Fetch::Int, Role::Radius, 0, "r", "outer radius"},
    {Fetch::Int, Role::Radius, 0, "inner", "inner radius; larger than r turns the points the other way"},
    kDrawAngleParam,
    kDrawPenStyleParam,
    kDrawPenWidthParam,
    kDrawPenColourParam,
    kDrawBrushStyleParam,
    kDrawHatchParam,
};
inline constexpr ParamDesc kDrawStargramParams[] = {
    {Fetch::Int, Role::Count, 0, "n", "number of points; an even n is made odd by adding 1, then 5..359"},
    kDrawCentreXParam,
    kDrawCentreYParam,
    {Fetch::Int, Role::Radius, 0, "r", "radius"},
    kDrawAngleParam,
    kDrawPenStyleParam,
    kDrawPenWidthParam,
    kDrawPenColourParam,
    kDrawBrushStyleParam,
    kDrawHatchParam,
};
inline constexpr ParamDesc kDrawPolygonParams[] = {
    kDrawPointsParam,
    {Fetch::Int, Role::Count, 0, "count", "number of points; below 2 draws nothing, more than the array holds is -2"},
    kDrawPenStyleParam,
    kDrawPenWidthParam,
    kDrawPenColourParam,
    kDrawBrushStyleParam,
    kDrawHatchParam,
};
inline constexpr ParamDesc kDrawPolylineParams[] = {
    kDrawPointsParam,
    {Fetch::Int, Role::Count, 0, "count", "number of points; below 2 is -1, more than the array holds is -2"},
    kDrawPenStyleParam,
    {Fetch::IntOr, Role::Size, 1, "pen_width", "pen width in pixels, as it is (0 and 1 draw one-pixel lines)"},
};
inline constexpr ParamDesc kDrawBoxParams[] = {
    {Fetch::Int, Role::Position, 0, "left", "left edge of the box"},
    {Fetch::Int, Role::Position, 0, "top", "top edge of the box"},
    {Fetch::Int, Role::Position, 0, "right", "right edge of the box, outside the shape"},
    {Fetch::Int, Role::Position, 0, "bottom", "bottom edge of the box, outside the shape"},
    kDrawPenStyleParam,
    kDrawPenWidthParam,
    kDrawPenColourParam,
    kDrawBrushStyleParam,
    kDrawHatchParam,
};
inline constexpr const ParamDesc (&kDrawRectangleParams)[9] = kDrawBoxParams;
inline constexpr const ParamDesc (&kDrawEllipseParams)[9] = kDrawBoxParams;
inline constexpr ParamDesc kDrawCircleParams[] = {
    kDrawCentreXParam,
    kDrawCentreYParam,
    {Fetch::Int, Role::Radius, 0, "r", "radius"},
    {Fetch::IntOr, Role::Option, 0, "fill", "0 the outline, any other value a filled disc"},
};
inline constexpr ParamDesc kDrawFrameParams[] = {
    {Fetch::Int, Role::Position, 0, "x", "left column"},
    {Fetch::Int, Role::Position, 0, "y", "top row"},
    {Fetch::Int, Role::Size, 0, "width", "width: the right side is at x + width"},
    {Fetch::Int, Role::Size, 0, "height", "height: the bottom side is at y + height"},
};
inline constexpr ParamDesc kDrawFlareLineParams[] = {
    {Fetch::Int, Role::Count, 0, "n", "number of rays", Range{2, 360}},
    kDrawCentreXParam,
    kDrawCentreYParam,
    {Fetch::Int, Role::Radius, 0, "length", "ray length"},
    kDrawAngleParam,
    {Fetch::IntOr, Role::Count, 0, "side", "side rays on each side of every ray, 0..360", Range{0, 360}},
    {Fetch::IntOr, Role::Amount, 0, "spread", "angle between side rays, in thousandths of a degree"},
};

std::int32_t Draw_Regular_Polygon(HostInfo* host);
std::int32_t Draw_Star_Polygon(HostInfo* host);
std::int32_t Draw_Stargram(HostInfo* host);
std::int32_t Draw_Polygon(HostInfo* host);
std::int32_t Draw_Polyline(HostInfo* host);
std::int32_t Draw_Rectangle(HostInfo* host);
std::int32_t Draw_Ellipse(HostInfo* host);
std::int32_t Draw_Circle(HostInfo* host);
std::int32_t Draw_Frame(HostInfo* host);
std::int32_t Draw_Flare_Line(HostInfo* host);

}  // namespace tessera
