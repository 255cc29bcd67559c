// A printed page read back: page 1 of a PDF rendered by pdftoppm at a
// resolution, as RGB pixels.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kv::test {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// Page 1 of a PDF at `dpi` as RGB pixels (none when it cannot be rendered).
inline std::vector<Rgb> RenderPage(const std::string& pdf, int dpi, int& width, int& height) {
  const std::string prefix = pdf + ".page";
  const std::string command =
      "pdftoppm -f 1 -l 1 -singlefile -r " + std::to_string(dpi) + " '" + pdf + "' '" + prefix + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(prefix + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> width >> height >> max;
  in.get();
  if (magic != "P6") return {};
  std::vector<Rgb> pixels(size_t(width) * size_t(height));
  for (Rgb& p : pixels) {
    unsigned char c[3];
    in.read(reinterpret_cast<char*>(c), 3);
    p = {c[0], c[1], c[2]};
  }
  return pixels;
}

}  // namespace kv::test
