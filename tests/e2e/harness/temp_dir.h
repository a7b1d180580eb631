// A fresh folder for one test, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>

namespace yg::e2e {

class TempDir {
 public:
  TempDir();  // under $TMPDIR (or /tmp), named yulegram-e2e-XXXXXX
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a name inside the folder.
  std::string File(std::string_view name) const;
  // Whole-file helpers on names inside the folder (bytes exactly as given).
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::string path_;
};

// Whole-file helpers on any path; ReadFile fails the test (and returns "") when
// the file cannot be read.
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

}  // namespace yg::e2e
