// A fresh temporary folder per test, removed with its files afterwards.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace kv::test {

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the X characters in place, so the template must be a writable string and
    // holds the real folder name afterwards.
    std::string templ = (std::filesystem::temp_directory_path() / "kv-platform-XXXXXX").string();
    path_ = ::mkdtemp(templ.data()) ? templ : std::string();
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const {
    // fopen creates no folders, so a name such as "sub/a.txt" needs its parent first.
    std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
    std::FILE* f = std::fopen(File(name).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

 private:
  std::string path_;
};

}  // namespace kv::test
