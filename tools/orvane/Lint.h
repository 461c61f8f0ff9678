// `orvane lint`: every problem a host of the library would meet with a
// tuning file, each with its rule, its severity and where it stands.
#pragma once

#include "ToolDocument.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Tool {

enum class Severity { Error, Warning, Note };

std::string_view SeverityName(Severity severity);

struct LintRule {
    std::string_view id;
    Severity severity;
    std::string_view summary;  // one line, for SARIF's rule list
};

// Every rule, in the order docs/lint.md lists them.
const std::vector<LintRule>& LintRules();

struct Diagnostic {
    const LintRule* rule = nullptr;
    std::string message;
    bool hasPosition = false;
    std::size_t offset = 0;
    TextPosition position;            // line, and column in bytes
    std::size_t codePointColumn = 0;  // the column in Unicode code points, once AddCodePointColumns ran
};

// The problems of one document, in document order (problems of the file as
// a whole, without a position, first). The endpoints of a document of 1 MiB
// or more are linted on as many threads as the machine has cores, up to
// eight.
std::vector<Diagnostic> Lint(const ToolDocument& document);

// The same, with the endpoints linted on up to `workers` threads (0 or 1:
// on the calling thread alone), whatever the document's size. Every count
// gives the same findings.
std::vector<Diagnostic> Lint(const ToolDocument& document, unsigned workers);

bool HasError(const std::vector<Diagnostic>& diagnostics);

// "FILE:LINE:COLUMN: SEVERITY: MESSAGE [RULE]", or "FILE: ..." without a
// position.
std::string DiagnosticLine(const std::string& path, const Diagnostic& diagnostic);
void AppendDiagnosticLine(std::string& out, const std::string& path, const Diagnostic& diagnostic);

// Fills in each finding's column in Unicode code points (for SARIF).
void AddCodePointColumns(const ToolDocument& document, std::vector<Diagnostic>& diagnostics);

// A value as lint and explain quote it: in double quotes, control bytes as
// \xHH, cut after 60 bytes with "...".
std::string Quote(std::string_view value);

// A name close to `known`: the same but for case and '-' against '_', or one
// edit away (two for names of eight bytes or more), and not equal to it.
bool IsNearMiss(std::string_view name, std::string_view known);

} // namespace Orvane::Tool
