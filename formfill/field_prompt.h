#pragma once
// A field's question on plain lines, read from the form image itself so
// that a board's own form works too: its label (the text on the field's row
// left of the field) and its hint (the text on the row below), with the
// box-drawing and block glyphs and the blanks around them taken away:
// "Handle (the alias you go by on the boards): ", or "Answer 3: " where the
// form has no text there.
#include <cstddef>
#include <span>
#include <string>

#include "base/screen_geometry.h"
#include "formfill/form_definition.h"

namespace qevnet::formfill {

// Code page 437 bytes, as the cells hold them.
std::string field_prompt(const base::CellMemory& cells, std::span<const FieldPosition> fields, std::size_t index);

// The label alone, or "Answer N" where the form has none: what a list of
// the answers names each field by.
std::string field_label(const base::CellMemory& cells, std::span<const FieldPosition> fields, std::size_t index);

// The text of a stretch of a row, cleaned as above.
std::string row_text(const base::CellMemory& cells, int row, int first_column, int last_column);

}  // namespace qevnet::formfill
