/*
 * Sizes and fills a row-by-row pixel buffer, keeping the vector's length equal to width times
 * height.
 */
#include "platform/pixel_image.h"

#include <algorithm>

namespace kv::platform {

void PixelImage::Resize(int width, int height, std::uint32_t fill) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // Widening before multiplying keeps large products from overflowing int.
  pixels_.assign(std::size_t(width_) * height_, fill);
}

void PixelImage::ResizeKeep(int width, int height, std::uint32_t fill) {
  if (width == width_ && height == height_) return;
  PixelImage next(width, height, fill);
  // next has clamped its size, so negative requests copy nothing.
  int w = std::min(width_, next.width_), h = std::min(height_, next.height_);
  for (int y = 0; y < h; ++y)
    std::copy_n(pixels_.data() + std::size_t(y) * width_, w, next.pixels_.data() + std::size_t(y) * next.width_);
  *this = std::move(next);
}

void PixelImage::Fill(std::uint32_t pixel) { std::fill(pixels_.begin(), pixels_.end(), pixel); }

}  // namespace kv::platform
