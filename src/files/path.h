// A file name as its directory part and the rest: names are taken as the user gave
// them, so the split is at the last slash and nothing else is made of them.
#pragma once

#include <string_view>

namespace yg {

// The directory part of a name with its slash ("" for a name without one) and the rest.
inline std::string_view DirectoryPart(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}
inline std::string_view BasePart(std::string_view name) {
  return name.substr(DirectoryPart(name).size());
}

}  // namespace yg
