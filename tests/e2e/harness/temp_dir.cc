/*
 * Gives each object its own uniquely named folder and deletes it with its contents in the
 * destructor. The member helpers turn a name into a path under that folder and hand it to the free
 * functions, which report trouble as a non-fatal test failure instead of an exception.
 */
#include "harness/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace yg::e2e {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the pattern would point into the root folder.
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/yulegram-e2e-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern must be writable and afterwards holds the real
  // path.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed for " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  WriteFile(File(name), bytes);
}

std::string TempDir::Read(std::string_view name) const {
  return ReadFile(File(name));
}

bool TempDir::Exists(std::string_view name) const {
  std::error_code ignored;
  return std::filesystem::exists(File(name), ignored);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    ADD_FAILURE() << "cannot write " << path;
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace yg::e2e
