// A render device that records what is drawn, for tests of drawing code
// that run without a display.
#pragma once

#include <vector>

#include "platform/dc.h"

// Turns polylines and rectangles into plain lists that a test can compare once the drawing code
// has run. Entries are appended in call order to vectors the caller owns, which must outlive the
// device and are not cleared here. Other drawing calls leave no trace, and queries give fixed
// answers.
struct Segment {
  int x1, y1, x2, y2;
  // Ends compare in order, so a line drawn backwards is a different segment.
  bool operator==(const Segment&) const = default;
};

class RecordingDevice : public kv::platform::RenderDevice {
 public:
  // Without rects, rectangles are dropped; lines has no such check and must point to a vector.
  explicit RecordingDevice(std::vector<Segment>* lines, std::vector<kv::platform::CRect>* rects = nullptr)
      : lines_(lines), rects_(rects) {}
  void Polyline(const kv::platform::DcState&, const kv::platform::CPoint* p, int n) override {
    // Points (0,0), (3,0), (3,2) give {0,0,3,0} and {3,0,3,2}; fewer than two points add nothing.
    for (int i = 1; i < n; ++i) lines_->push_back({p[i - 1].x, p[i - 1].y, p[i].x, p[i].y});
  }
  void Polygon(const kv::platform::DcState&, const kv::platform::CPoint*, int) override {}
  void Rectangle(const kv::platform::DcState&, const kv::platform::CRect& r) override {
    if (rects_) rects_->push_back(r);
  }
  void Ellipse(const kv::platform::DcState&, const kv::platform::CRect&) override {}
  void ArcShape(const kv::platform::DcState&, int, const kv::platform::CRect&, kv::platform::CPoint,
                kv::platform::CPoint) override {}
  void FillRect(const kv::platform::DcState&, const kv::platform::CRect&, const kv::platform::BrushSpec&) override {}
  void InvertRect(const kv::platform::DcState&, const kv::platform::CRect&) override {}
  void TextOut(const kv::platform::DcState&, int, int, std::string_view) override {}
  // The caller's rectangle stays as passed in.
  int DrawText(const kv::platform::DcState&, std::string_view, kv::platform::CRect&, unsigned) override { return 0; }
  kv::platform::CSize TextExtent(const kv::platform::LogFont&, std::string_view t) override {
    // Six units per byte whatever the font, so "abc" measures 18 by 13 on every machine.
    return {int(t.size()) * 6, 13};
  }
  kv::platform::TextMetrics GetTextMetrics(const kv::platform::LogFont&) override { return {}; }
  void SetPixel(const kv::platform::DcState&, int, int, kv::platform::COLORREF) override {}
  void Blit(const kv::platform::DcState&, const kv::platform::CRect&, const kv::platform::PixelImage&,
            const kv::platform::CRect&, unsigned) override {}
  void TransparentBlit(const kv::platform::DcState&, const kv::platform::CRect&, const kv::platform::PixelImage&,
                       const kv::platform::CRect&, kv::platform::COLORREF) override {}
  // Claims to be a raster display; any other index reads 0.
  int GetDeviceCaps(int index) override { return index == kv::platform::TECHNOLOGY ? kv::platform::DT_RASDISPLAY : 0; }

 private:
  std::vector<Segment>* lines_;
  std::vector<kv::platform::CRect>* rects_;
};
