// The circles of polar and Smith charts in pixels: a chart of radius R
// about (cx, cy) shows a reflection value G at (cx + R Re G / M, cy - R Im G
// / M) for the magnitude M of its rim (1 on a Smith chart).
#pragma once

#include "platform/window_types.h"

namespace kv {

struct PlotCurve;

// The circle of constant resistance r (normalised): centre x = cx +
// trunc(R r / (r + 1)), radius R / (r + 1); its bounding rectangle.
platform::CRect SmithResistanceCircleRect(const PlotCurve& c, double r);

// The arc of constant reactance x: the circle of radius R / |x| about
// (cx + R, cy -+ R / |x|) (bounding rectangle), the point where it meets the
// chart's rim and the rim's rightmost point (cx + R, cy). False for x = 0.
bool SmithReactanceCircleRect(const PlotCurve& c, double x, platform::CRect* rect, platform::CPoint* meeting,
                              platform::CPoint* rightmost);

// The normalised impedance of a reflection value: z = (1 + G) / (1 - G).
void ImpedanceOfReflection(double gRe, double gIm, double* zRe, double* zIm);

}  // namespace kv
