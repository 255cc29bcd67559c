// A plain 32-bit pixel buffer: the backing image of every window, the bitmaps
// of memory device contexts and the pictures that tests read. Pixels are
// 0xffRRGGBB words, row after row, with no padding.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_types.h"

namespace kv::platform {

class PixelImage {
 public:
  PixelImage() = default;
  PixelImage(int width, int height, std::uint32_t fill = 0xffffffffu) { Resize(width, height, fill); }

  // Resizes; the content is cleared to `fill`.
  void Resize(int width, int height, std::uint32_t fill = 0xffffffffu);
  // Resizes keeping the pixels that still fit; new area gets `fill`.
  void ResizeKeep(int width, int height, std::uint32_t fill = 0xffffffffu);
  void Fill(std::uint32_t pixel);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }
  std::uint32_t* Bits() { return pixels_.data(); }
  const std::uint32_t* Bits() const { return pixels_.data(); }
  int BytesPerLine() const { return width_ * 4; }

  std::uint32_t Pixel(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
  void SetPixel(int x, int y, std::uint32_t p) { pixels_[std::size_t(y) * width_ + x] = p; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  bool operator==(const PixelImage& other) const {
    return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
  }

  // Pixel word of a colour reference (palette references must be resolved first).
  static std::uint32_t FromColor(COLORREF c) {
    return 0xff000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) |
           std::uint32_t(GetBValue(c));
  }
  static COLORREF ToColor(std::uint32_t p) { return RGB(int(p >> 16) & 255, int(p >> 8) & 255, int(p) & 255); }

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace kv::platform
