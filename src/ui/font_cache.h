// Platform fonts made from font records: one call for a font object, and the
// one-entry cache of the painters that makes a new font only when height,
// face or style change between consecutive texts.
#pragma once

#include <memory>

#include "circuit/schematic_records.h"
#include "platform/gdi_objects.h"

namespace kv {

class DrawContext;

// The logical font of a record on a context: heights are logical units of
// the context's mapping, so they become device pixels through its scale.
platform::LogFont DeviceLogFont(const FontSpec& spec, const DrawContext* context);
// MakeLogFont, the extra pitch-and-family bits ORed in, into the font object.
void CreateFontFromSpec(platform::CFont& font, const FontSpec& spec, int pitchAndFamily = 0,
                        const DrawContext* context = nullptr);

class FontCache {
 public:
  ~FontCache();
  // Selects the record's font unless the cached one has its height, face
  // and style.
  void Select(DrawContext& context, const FontSpec& spec);
  // Selects the font that was there before and deletes the created one.
  void Release(DrawContext& context);
  int Created() const { return created_; }

 private:
  bool active_ = false;
  int16_t height_ = 0;
  uint16_t face_ = 0;
  uint8_t style_ = 0;
  platform::CFont previous_;  // the font selected before, by value
  std::unique_ptr<platform::CFont> font_;
  int created_ = 0;
};

}  // namespace kv
