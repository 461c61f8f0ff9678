// Deeply nested documents on a small thread stack: the deepest allowed tree
// is built and destroyed, and a far deeper one is refused, within 256 KiB.
#include "xml/XmlElement.h"

#include "../SmallStack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds texts of nothing but nested elements and parses them inside RunOnSmallStack. The text is
// made before that call, and results leave through captured locals that are checked once it
// returns.
std::string Nested(int depth, const char* open, const char* close) {
    std::string text;
    text.reserve(static_cast<std::size_t>(depth) * 8);
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(DeepDocumentTest, TheDeepestAllowedTreeFitsASmallStack) {
    const std::string text = Nested(Vell::XmlElement::kMaxDepth, "<level a=\"1\">", "</level>");
    bool built = false;
    RunOnSmallStack(kHostStack, [&] {
        Vell::Parser parser(text.data(), text.size());
        Vell::XmlElement root(parser);
        const Vell::XmlElement* e = &root;
        int depth = 1;
        // A loop and not a recursion, so the check itself adds no stack use. The root, counted as
        // 1, is destroyed inside the lambda, so the destructor has to fit the small stack too.
        while (!e->children.empty()) {
            e = e->children.front();
            ++depth;
        }
        built = depth == Vell::XmlElement::kMaxDepth;
    });
    EXPECT_TRUE(built);
}

TEST(DeepDocumentTest, AMillionLevelsAreRefusedOnASmallStack) {
    const std::string text = Nested(1000000, "<e>", "</e>");
    std::string message;
    RunOnSmallStack(kHostStack, [&] {
        // Caught inside the lambda; if nothing is thrown, message stays empty and the comparison
        // fails.
        try {
            Vell::Parser parser(text.data(), text.size());
            Vell::XmlElement root(parser);
        } catch (const Vell::XmlElement::Exception& e) {
            message = e.what();
        }
    });
    EXPECT_EQ(message, "elements nested deeper than 256 levels");
}

} // namespace
