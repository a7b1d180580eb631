// What the terminal's key sequences stand for on the PC keyboard.
//
// A sequence is looked up by its form: the sequence with its modifier taken
// out, "[D" for ESC [ D and ESC [ 1 ; 5 D alike, "[15~" for ESC [ 15 ; 2 ~,
// "OP" for ESC O P, "[[A" for the Linux console's ESC [ [ A, "[127u" for the
// CSI u and ESC [ 27 ; m ; 127 ~ reports of a key, and a single byte for Alt
// with that key (ESC q is "q" with Alt). Each row gives the PC key for the key
// alone and with Shift, Ctrl or Alt; an empty entry is a key the PC does not
// deliver, which is consumed and dropped.
//
// The cursor keys are taken in normal mode (the terminal layer sets it): ESC [ D
// is Left, and ESC O D, which PuTTY sends for Ctrl-Left there, is Ctrl-Left.
//
// Ctrl-Break is the Pause/Break key where a terminal reports it as a sequence
// (the kitty keyboard protocol's ESC [ 57362 u, with any modifier); terminals
// that send nothing for it leave Ctrl-C, the byte 3, as the Break key.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "keyboard/pc_key.h"

namespace yg {

// Modifier bits as terminals encode them: parameter value minus 1.
inline constexpr unsigned kModShift = 1;
inline constexpr unsigned kModAlt = 2;
inline constexpr unsigned kModCtrl = 4;
inline constexpr unsigned kModMeta = 8;  // taken as Alt

struct KeyVariants {
  std::optional<PcKey> plain;
  std::optional<PcKey> shift;
  std::optional<PcKey> ctrl;
  std::optional<PcKey> alt;
};

struct SequenceRow {
  std::string_view form;
  KeyVariants keys;
};

std::span<const SequenceRow> SequenceTable();

// The row for a form, or null for a sequence that stands for no key.
const SequenceRow* FindSequence(std::string_view form);

// The key under the modifiers, Alt before Ctrl before Shift, as the PC
// keyboard gives them precedence.
std::optional<PcKey> KeyUnder(const KeyVariants& keys, unsigned modifiers);

}  // namespace yg
