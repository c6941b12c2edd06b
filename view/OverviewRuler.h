#pragma once

// The overview ruler: a narrow strip beside a text's vertical scroll bar that
// stands for the whole log from top to bottom, with ticks where its errors,
// warnings, the current find's matches and marks lie, and the span on screen
// framed. A tick stands where the bar's thumb stands when its line is at the
// top, so the ruler and the bar read alike; a press on a tick takes the view
// to its line, a press elsewhere or a drag centres the screen there. Each
// toolkit's strip paints the picture and passes the mouse on; the ticks come
// from TOverviewTicks, which the background work, the memo and the filter
// fill. Errors and warnings are drawn by density: where every stretch of a
// log holds one, the lane shows where they are thickest, each tick as strong
// as its stretch's count against the densest stretch's.

#include "logcore/OverviewTicks.h"
#include "view/LevelColours.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vortelle {

// The strip's width in the window's unit, and the least height a tick or
// the span is drawn with so that one line of a long log still shows.
inline constexpr int kRulerWidth = 12;
inline constexpr double kMinTickHeight = 2;
inline constexpr double kMinSpanHeight = 4;
// The strengths a tick is drawn with (its opacity): from kLoneTickStrength
// for the sparsest stretch of a lane that also has dense ones, so that one
// error among thousands still shows, to 1 for the densest, in
// kTickStrengths steps.
inline constexpr double kLoneTickStrength = 0.35;
inline constexpr int kTickStrengths = 8;

// The vertical bar a ruler stands beside: its range [0, Maximum], page step
// and value, in the bar's own unit.
struct TRulerBar {
    int Maximum = 0;
    int PageStep = 1;
    int Value = 0;
};

// A tick as drawn: a box of the strip, standing for units [FirstUnit,
// EndUnit) of the ticks, painted in its kind's colour at opacity Strength
// (kLoneTickStrength to 1; matches and marks always 1).
struct TRulerTick {
    ETick Kind = ETick::Error;
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    std::uint64_t FirstUnit = 0;
    std::uint64_t EndUnit = 0;
    double Strength = 1;
};

// What a strip paints: the span on screen (shade and frame), then the ticks
// in order, each kind in its lane (errors at the left, warnings beside
// them, matches at the right, marks across).
struct TRulerPicture {
    double SpanTop = 0;
    double SpanHeight = 0;
    std::vector<TRulerTick> Ticks;
};

// The y of bar value Value in a strip of Height beside Bar: where the
// thumb's top stands at Value.
double RulerY(const TRulerBar& Bar, double Height, double Value) noexcept;
// The bar value a y of the strip stands for, clamped to the bar's range.
int RulerValueAt(const TRulerBar& Bar, double Height, double Y) noexcept;

// The picture of Ticks in a strip Width by Height beside Bar; ValueOf gives
// the bar value that a unit of the ticks has when the row holding it is at
// the top. The buckets are taken in groups of about a pixel's worth; an
// error's or warning's tick is as strong as its group's count against the
// lane's densest group's, and ticks of one kind that touch on the strip are
// drawn as one when they are equally strong (touching ones of unequal
// strength do not overlap).
TRulerPicture PaintRuler(const TOverviewTicks& Ticks, const TRulerBar& Bar, double Width,
                         double Height, const std::function<double(std::uint64_t Unit)>& ValueOf);

// The strength of a tick whose stretch counts Count errors (or warnings)
// where the lane's densest counts Densest: kLoneTickStrength to 1 in
// kTickStrengths steps, growing with the square root of their share; 1 for
// the densest, so that ticks of a lane whose stretches count alike are drawn
// full. 0 for none.
double TickStrength(std::uint32_t Count, std::uint32_t Densest) noexcept;

// The tick under (X, Y), or within a pixel or two of Y: of those, the one
// whose lane is nearest X (an error's before a warning's before a match's
// before a mark's); none when Y is clear.
std::optional<TRulerTick> RulerTickAt(const TRulerPicture& Picture, double X, double Y) noexcept;

// The colour of a kind of tick: the level colours for errors and warnings,
// a blue for find matches, a violet for marks.
TRgb TickColour(ETick Kind) noexcept;

// What a ruler strip asks of the model of the text it stands beside. Calls
// come on the window's thread.
class TRulerModel {
public:
    virtual ~TRulerModel() = default;
    // The picture for a strip Width by Height.
    virtual TRulerPicture RulerPicture(double Width, double Height) = 0;
    // The left button pressed at (X, Y) of a strip of Height: on a tick the
    // view goes to the line of its kind there at the top, elsewhere the
    // screen is centred at Y; the pointer dragged to Y with the button held
    // centres it there once it has moved a few pixels.
    virtual void RulerPress(double X, double Y, double Height) = 0;
    virtual void RulerDrag(double Y, double Height) = 0;

protected:
    TRulerModel() = default;
    TRulerModel(const TRulerModel&) = default;
    TRulerModel& operator=(const TRulerModel&) = default;
};

// The press and drag rules of a ruler, for a model that knows how to go to
// a tick's line and to a bar value.
class TRulerPointer {
public:
    // The pointer moves this far from a press before a drag scrolls.
    static constexpr double kDragSlack = 3;

    // A press at (X, Y) over Picture: the tick it hits and the unit of the
    // tick where the pointer is (a tick of many buckets stands for a long
    // stretch: the line to go to is the first of its kind from there), or
    // the bar value that centres the screen at Y.
    struct TTarget {
        std::optional<TRulerTick> Tick;
        std::uint64_t From = 0;
        int Value = 0;
    };
    TTarget Press(const TRulerPicture& Picture, const TRulerBar& Bar, double Height, double X,
                  double Y);
    // A drag to Y: the bar value that centres the screen there, or none while
    // within kDragSlack of the press.
    std::optional<int> Drag(const TRulerBar& Bar, double Height, double Y);

private:
    double fPressY = 0;
    bool fDragging = false;
};

} // namespace vortelle
