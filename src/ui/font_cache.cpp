/*
 * Turns font records into platform fonts scaled for a context and keeps the last one selected, so
 * that a run of like texts creates it once.
 */
#include "ui/font_cache.h"

#include <cmath>

#include "ui/draw_context.h"

namespace kv {

platform::LogFont DeviceLogFont(const FontSpec& spec, const DrawContext* context) {
  platform::LogFont lf;
  MakeLogFont(spec, lf);
  const double scale = context && context->scale > 0 ? context->scale : 1.0;
  if (scale != 1.0) {
    int h = int(std::lround(lf.height / scale));
    // A nonzero height never rounds away to 0, which asks for a default size: -3 at scale 10 gives
    // -0.3, then -1.
    lf.height = h == 0 ? (lf.height < 0 ? -1 : 1) : h;
  }
  return lf;
}

void CreateFontFromSpec(platform::CFont& font, const FontSpec& spec, int pitchAndFamily, const DrawContext* context) {
  platform::LogFont lf = DeviceLogFont(spec, context);
  lf.pitchAndFamily |= pitchAndFamily;
  font.CreateFontIndirect(lf);
}

FontCache::~FontCache() = default;

void FontCache::Select(DrawContext& context, const FontSpec& spec) {
  // Neither the context nor its scale is part of the key, so Release has to come before a switch
  // to another.
  if (active_ && spec.height == height_ && spec.face == face_ && spec.style == style_) return;
  Release(context);
  if (!context.DC()) return;
  font_ = std::make_unique<platform::CFont>();
  CreateFontFromSpec(*font_, spec, 0, &context);
  previous_ = context.DC()->SelectObject(font_.get());
  height_ = spec.height;
  face_ = spec.face;
  style_ = spec.style;
  active_ = true;
  ++created_;
}

void FontCache::Release(DrawContext& context) {
  if (!active_) return;
  if (context.DC()) context.DC()->SelectObject(previous_);
  font_.reset();
  active_ = false;
}

}  // namespace kv
