/*
 * Loads an INI-style text into an ordered list of sections, each an ordered list of key and value
 * strings, and answers reads and writes from that copy. The constructor parses the file once; the
 * write and remove methods change memory alone, so nothing reaches the disk until Save. Section
 * lookups go through Find or FindOrAdd, and the integer calls are built on the string ones.
 */
#include "app/profile.h"

#include <cerrno>
#include <charconv>
#include <fstream>

#include "app/main_app.h"
#include "core/safe_save.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace kv {

namespace {
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}
}  // namespace

std::string ProfilePath() {
  const std::string& name = GetAppState().profileName;
  return platform::ResolvePathCase(
      platform::JoinPath(platform::WritableProgramFolder(), name.empty() ? "KV7MAIN.INI" : name));
}

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    std::string_view text = Trim(line);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
      // FindOrAdd may grow the vector and move its sections, but it is called here alone during
      // the parse and its result replaces the pointer at once. A section name that occurs twice
      // continues the first one's keys.
      current = &FindOrAdd(Trim(text.substr(1, text.size() - 2)));
      continue;
    }
    // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
    const size_t eq = text.find('=');
    // Lines before the first section, comments and lines without a key are passed over.
    if (!current || text.empty() || text.front() == ';' || eq == std::string_view::npos || eq == 0) continue;
    current->keys.emplace_back(std::string(Trim(text.substr(0, eq))), std::string(Trim(text.substr(eq + 1))));
  }
}

const ProfileFile::Section* ProfileFile::Find(std::string_view section) const {
  for (const Section& s : sections_)
    if (platform::EqualsNoCase(s.name, section)) return &s;
  return nullptr;
}

ProfileFile::Section& ProfileFile::FindOrAdd(std::string_view section) {
  for (Section& s : sections_)
    if (platform::EqualsNoCase(s.name, section)) return s;
  sections_.push_back({std::string(section), {}});
  return sections_.back();
}

// With a duplicated key the first one wins, and WriteString changes that same one. A key present
// with an empty value returns the empty text, not the fallback.
std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
  if (const Section* s = Find(section))
    for (const auto& [k, v] : s->keys)
      if (platform::EqualsNoCase(k, key)) return v;
  return std::string(fallback);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
  const std::string text = GetString(section, key, {});
  int value = 0;
  const char* end = text.data() + text.size();
  // The number must fill the whole text: "-5" is read, while "12px" stops at 'p', "+5" is not
  // accepted and 99999999999 overflows, so these give the fallback.
  auto [at, error] = std::from_chars(text.data(), end, value);
  return text.empty() || error != std::errc() || at != end ? fallback : value;
}

void ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section& s = FindOrAdd(section);
  for (auto& [k, v] : s.keys)
    if (platform::EqualsNoCase(k, key)) {
      v = value;
      return;
    }
  s.keys.emplace_back(std::string(key), std::string(value));
}

void ProfileFile::WriteInt(std::string_view section, std::string_view key, int value) {
  char text[16];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  // to_chars adds no terminating zero, so the length comes from its end pointer.
  WriteString(section, key, std::string_view(text, size_t(end - text)));
}

void ProfileFile::RemoveSections(std::string_view prefix) {
  std::erase_if(sections_, [&](const Section& s) {
    return s.name.size() >= prefix.size() && platform::EqualsNoCase(std::string_view(s.name).substr(0, prefix.size()), prefix);
  });
}

int ProfileFile::Save() const {
  std::string temporary;
  if (int e = CreateSaveTemporary(path_, temporary)) return e;
  {
    // The inner block closes the stream before the temporary file takes the old one's place.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const Section& s : sections_) {
      out << '[' << s.name << "]\r\n";
      for (const auto& [k, v] : s.keys) out << k << '=' << v << "\r\n";
    }
    // Flushing brings a late write error, such as a full disk, into the stream state before the
    // old file is replaced.
    out.flush();
    if (!out) {
      out.close();
      platform::RemoveFile(temporary);
      return 16000 + EIO;
    }
  }
  return ReplaceWithSavedFile(temporary, path_, false);
}

}  // namespace kv
