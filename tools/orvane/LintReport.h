// The three forms `orvane lint` prints its findings in: one line each, JSON,
// and SARIF 2.1.0 for CI systems that show findings on the file.
#pragma once

#include "Lint.h"

#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Tool {

struct LintedFile {
    std::string path;
    std::vector<Diagnostic> diagnostics;
};

// One DiagnosticLine per finding, each ended by a line feed.
std::string LintText(const std::vector<LintedFile>& files);

// {"diagnostics":[{"file","line","column","severity","rule","message"}...]}
// on one line; line and column are null for a finding about the whole file.
std::string LintJson(const std::vector<LintedFile>& files);

// A SARIF 2.1.0 log with one run: the rules, and one result per finding
// (whose code point columns AddCodePointColumns filled in).
// Columns are counted in Unicode code points, as the log says
// (columnKind), and each region also gives the finding's byteOffset.
std::string LintSarif(const std::vector<LintedFile>& files, std::string_view toolVersion);

// Appends `text` as a JSON string: UTF-8 sequences as they are, control
// bytes, '"' and '\' escaped, and each byte that is not part of well-formed
// UTF-8 as U+FFFD.
void AppendJsonText(std::string& out, std::string_view text);

// A path as a URI reference: '\' becomes '/', an absolute path gets the
// file: scheme, and bytes other than letters, digits, "-._~/" are
// percent-encoded.
std::string PathUri(std::string_view path);

} // namespace Orvane::Tool
