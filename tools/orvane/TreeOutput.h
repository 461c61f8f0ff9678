// The element tree as `orvane tree` prints it: an indented form for reading
// and a JSON form that keeps every byte.
#pragma once

#include "SourceMap.h"
#include "xml/XmlElement.h"

#include <string>
#include <string_view>

namespace Orvane::Tool {

// Appends `bytes` as a JSON string: the bytes 0x20 to 0x7E other than '"'
// and '\' stand as themselves, every other byte is written \u00XX, one
// escape per byte. A reader recovers the bytes by taking each escape as one
// byte, whatever encoding the text was in.
void AppendJsonString(std::string& out, std::string_view bytes);

// Appends the tree below `root` as one JSON object per element, with the keys
// "prefix", "name", "value", "attributes" (a list of [name, value] pairs in
// document order) and "children", on one line, followed by a line end.
// With `positions` (the map of the text `root` was read from), each element
// also gets "line" and "column", and each attribute pair becomes
// [name, value, line, column].
void AppendTreeJson(std::string& out, const Vell::XmlElement& root, const SourceMap* positions = nullptr);

// Appends the tree for reading: one line per element, indented two spaces
// per level, with its qualified name and its attributes as name="value"; its
// text, when it has one, follows on a line of its own, quoted, at the
// indentation of its children. Texts are quoted with \", \\, \r, \n, \t and
// \xHH for the other control bytes; bytes from 0x80 up stand as they are.
// With `positions`, each element's line ends with "  @LINE:COLUMN", where its
// start tag begins.
void AppendTreeText(std::string& out, const Vell::XmlElement& root, const SourceMap* positions = nullptr);

} // namespace Orvane::Tool
