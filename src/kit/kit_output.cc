/*
 * Writes the kit's messages in the locale's character set, ordinary text to standard output and
 * usage lines to standard error.
 */
#include "kit/kit_output.h"

#include <unistd.h>

#include <string>

#include "text/glyph_form.h"

namespace yg {

void Print(Sys& sys, std::string_view text) {
  // A reader gone has nobody to tell.
  (void)WriteWhole(sys, STDOUT_FILENO, ReencodeGlyphs(text, GlyphFormOfLocale()));
}

int Usage(Sys& sys, std::string_view usage) {
  std::string line = "usage: ";
  line += usage;
  line += '\n';
  (void)WriteWhole(sys, STDERR_FILENO, ReencodeGlyphs(line, GlyphFormOfLocale()));
  // Returned so that the caller can end with it as its status.
  return 2;
}

}  // namespace yg
