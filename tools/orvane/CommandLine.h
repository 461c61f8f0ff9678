// The `orvane` command line: its subcommands, their options and help texts.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace Orvane::Tool {

// Exit statuses.
inline constexpr int kAnswered = 0;
inline constexpr int kNoAnswer = 1;   // the file gave no answer, or does not open
inline constexpr int kUsageError = 2;

// Runs the tool with `arguments` (UTF-8, without the program's name).
// Answers go to `out`, errors to `err`; both are written as bytes, with LF
// line ends of the tool's own and the library's texts as they come. Returns
// the exit status.
int RunTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace Orvane::Tool
