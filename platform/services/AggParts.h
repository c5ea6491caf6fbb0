// The parts of AGG that are not header-only, written here instead of linked: curve
// flattening (curve3/curve4, incremental and subdividing), the stroke generator, the
// affine matrix's out-of-line members and the square-root tables of its integer square
// root. AGG's headers declare them; this unit defines them, so the vector renderer and the
// helper's rasteriser need no compiled AGG on either platform.
#pragma once

#include <agg_curves.h>
#include <agg_math.h>
#include <agg_trans_affine.h>
#include <agg_vcgen_stroke.h>

namespace Poise {

// Segments a polynomial piece of degree Degree needs so that it strays no further than
// Tolerance from its chord polyline, given the larger of its control polygon's second
// differences (Wang's bound); at least 1, at most a bound that keeps huge paths finite.
int CurveSegments(int Degree, double SecondDifference, double Tolerance);

}  // namespace Poise
