// A tuning file as the tool reads it: its bytes, the reader's tree over a
// copy of them (exactly as the library builds it) and the source map that
// gives the tree's elements and attributes their positions.
#pragma once

#include "DocumentCheck.h"
#include "SourceMap.h"

#include <memory>
#include <string>

namespace Orvane::Tool {

// The map and the positions point into `text`: a document stays where it
// was made.
struct ToolDocument {
    ToolDocument() = default;
    ToolDocument(const ToolDocument&) = delete;
    ToolDocument& operator=(const ToolDocument&) = delete;

    std::string path;
    bool readable = false;
    std::string readError;  // when not readable: the system's reason
    // The file's bytes as written, held by `bytes`. The reader parses a copy,
    // which the tree keeps, and decodes references over that copy only.
    std::string_view text;
    std::unique_ptr<char[]> bytes;
    std::unique_ptr<Vell::XmlElement> root;  // null when the reader refuses the text
    CheckResult refusal;                     // when it does: the reader's message and position
    SourceScan scan;                         // and how far the pass over the bytes got
    std::unique_ptr<SourceMap> map;          // over `text` (empty when not readable); never null

    Located Root() const { return Located{root.get()}; }
    TextPosition PositionOf(std::size_t offset) const { return map->PositionOf(offset); }
    // "LINE:COLUMN" of an offset.
    std::string Where(std::size_t offset) const;
};

// Reads the file at `path` (UTF-8) with the library's size limit and parses
// it with the library's reader.
std::unique_ptr<ToolDocument> ReadToolDocument(const std::string& path);

// The same for text already in memory.
std::unique_ptr<ToolDocument> ReadToolText(std::string text);

// Why the file at `path` cannot be opened or read, in the system's words.
std::string ReadFailureReason(const std::string& path);

} // namespace Orvane::Tool
