// The cursor's fault reporting. The moving operations are inline in the
// header; every fault is raised with the cursor where it was found.
#include "xml/Parser.h"

#include <string>

namespace Vell {

void Parser::RaiseError(const char* message) const {
    std::string text(message);
    text += ": [";
    text.append(cursor, static_cast<std::size_t>(end - cursor));
    text += "]";
    throw Exception(std::move(text));
}

void Parser::RaisePastEnd() const { RaiseError("Parse past end of buffer"); }

} // namespace Vell
