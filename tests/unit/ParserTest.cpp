// The cursor's operations, their results and their two fault messages.
#include "xml/Parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Vell::Parser;

// Places a Parser on a short text, makes one move at a time and checks the returned pointer, the
// cursor or the fault message. MessageOf runs a move that may raise and returns the message, or a
// marker that equals no real message when nothing was raised. The moves capture their parser by
// reference, so a test can look at the cursor after the fault.
std::string MessageOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Parser::Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(ParserTest, EveryMovingOperationOnAnEmptyTextRaisesPastEnd) {
    const std::string text;
    Parser parser(text.data(), 0);
    EXPECT_EQ(MessageOf([&] { parser.Advance(); }), "Parse past end of buffer: []");
    EXPECT_EQ(MessageOf([&] { parser.Expect('<'); }), "Parse past end of buffer: []");
    EXPECT_EQ(MessageOf([&] { parser.SkipTo('<'); }), "Parse past end of buffer: []");
    EXPECT_EQ(MessageOf([&] { parser.ScanToAny(" >"); }), "Parse past end of buffer: []");
    // SkipAny is the exception: running out of text is a normal result for it, not a fault.
    EXPECT_EQ(parser.SkipAny(" "), parser.end);
    // A null position leaves the cursor at begin, which is also the end in this empty text.
    parser.SetPosition(nullptr);
    EXPECT_EQ(parser.cursor, parser.begin);
}

TEST(ParserTest, ExpectOfAnotherByteQuotesTheRestAndDoesNotMove) {
    const std::string text = "x>";
    Parser parser(text.data(), text.size());
    // The message quotes the text from the cursor to the end. As the cursor stays put, the right
    // byte can still be taken afterwards.
    EXPECT_EQ(MessageOf([&] { parser.Expect('>'); }), "Skipping wrong character: [x>]");
    EXPECT_EQ(parser.cursor, parser.begin);
    EXPECT_EQ(parser.Expect('x'), parser.begin + 1);
}

TEST(ParserTest, SkipToStopsOnTheByteWithoutConsumingIt) {
    const std::string text = "ab<c";
    Parser parser(text.data(), text.size());
    EXPECT_EQ(parser.SkipTo('<'), parser.begin + 2);
    EXPECT_EQ(parser.cursor, parser.begin + 2);
    EXPECT_EQ(parser.Expect('<'), parser.begin + 3);
    EXPECT_EQ(*parser.cursor, 'c');
}

TEST(ParserTest, ScanningWithoutAMatchRaisesPastEndWithTheCursorAtTheEnd) {
    const std::string text = "abc";
    Parser skip(text.data(), text.size());
    // The empty brackets show where the cursor stood: the quoted rest starts there, so nothing was
    // left.
    EXPECT_EQ(MessageOf([&] { skip.SkipTo('<'); }), "Parse past end of buffer: []");
    Parser scan(text.data(), text.size());
    EXPECT_EQ(MessageOf([&] { scan.ScanToAny("\t\r\n >"); }), "Parse past end of buffer: []");
}

TEST(ParserTest, ScanToAnyStopsAtTheFirstMember) {
    const std::string text = "name attr";
    Parser parser(text.data(), text.size());
    EXPECT_EQ(parser.ScanToAny("\t\r\n />"), parser.begin + 4);
    EXPECT_EQ(parser.cursor, parser.begin + 4);
}

// The scan takes several bytes a round: a member at any place in a longer
// text, and a text with none, whose scan must end at `end` and raise.
TEST(ParserTest, ScanToAnyFindsAMemberAtEveryPlace) {
    for (std::size_t length = 1; length <= 11; ++length) {
        // When at equals length, no member is placed and the scan has to raise.
        for (std::size_t at = 0; at <= length; ++at) {
            std::string text(length, 'x');
            if (at < length) text[at] = '>';
            SCOPED_TRACE("length " + std::to_string(length) + ", member at " + std::to_string(at));
            Parser parser(text.data(), text.size());
            // Starting one byte in shifts the rounds against the text, so members fall at other
            // places within a round. For at up to 2 the scan starts at 0, which keeps the member
            // from lying behind the cursor.
            parser.SetPosition(parser.begin + (at > 2 ? 1 : 0));
            if (at < length) {
                EXPECT_EQ(parser.ScanToAny("\t\r\n />"), parser.begin + at);
                EXPECT_EQ(parser.cursor, parser.begin + at);
            } else {
                EXPECT_EQ(MessageOf([&] { parser.ScanToAny("\t\r\n />"); }), "Parse past end of buffer: []");
                EXPECT_EQ(parser.cursor, parser.end);
            }
        }
    }
}

TEST(ParserTest, SkipAnyStopsAtTheEndWithoutRaising) {
    const std::string text = "a  ";
    Parser parser(text.data(), text.size());
    parser.SetPosition(parser.begin + 1);
    EXPECT_EQ(parser.SkipAny(" "), parser.end);
    parser.SetPosition(parser.begin);
    // The cursor stands on 'a', which is not in the set, so nothing is skipped.
    EXPECT_EQ(parser.SkipAny(" "), parser.begin);
}

// Runs of white space of every length up to three sixteen-byte rounds, of
// mixed members, ended by a control byte that is no member (the set's
// sixteen-byte test must not take it for white space), by an ordinary byte,
// or by the end of the text.
TEST(ParserTest, SkipAnyPassesRunsOfEveryLength) {
    const std::string members = " \t\r\n";
    // 0x0b lies between the members 0x0a and 0x0d, so a plain range test from tab to CR would
    // wrongly pass over it.
    for (const char stop : {'<', '\x0b', '\x01', '\0'}) {
        for (std::size_t run = 0; run <= 48; ++run) {
            for (const bool ended : {true, false}) {
                std::string text = "a";
                for (std::size_t i = 0; i < run; ++i) text += members[i % members.size()];
                // Twenty blanks after the stop byte fill more than one sixteen-byte round, so a
                // scan that misses the stop runs on and returns a later position.
                if (ended) text += std::string(1, stop) + std::string(20, ' ');
                SCOPED_TRACE("run " + std::to_string(run) + ", stop " + std::to_string(stop) +
                             (ended ? "" : ", at the end"));
                Parser parser(text.data(), text.size());
                parser.SetPosition(parser.begin + 1);
                // With a run of 0 the result is the starting position itself, one past the 'a'.
                EXPECT_EQ(parser.SkipAny("\t\r\n "), parser.begin + 1 + run);
                EXPECT_EQ(parser.cursor, parser.begin + 1 + run);
            }
        }
    }
}

TEST(ParserTest, ANulByteIsOrdinaryAndNeverInASet) {
    // The explicit length of 5 keeps both NULs; without it the string would end after 'a'.
    const std::string text("a\0b\0<", 5);
    Parser parser(text.data(), text.size());
    EXPECT_EQ(parser.ScanToAny("<"), parser.begin + 4);
    parser.SetPosition(parser.begin);
    EXPECT_EQ(parser.SkipTo('<'), parser.begin + 4);
    parser.SetPosition(parser.begin + 1);
    // The cursor is on the first NUL. The set is a C string, and its own terminator must not count
    // as a member.
    EXPECT_EQ(parser.SkipAny("b"), parser.begin + 1);
}

TEST(ParserTest, ExceptionsAreStandardExceptionsThatKeepTheirMessageWhenCopied) {
    const std::string text = "?";
    Parser parser(text.data(), text.size());
    try {
        parser.Expect('<');
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // The cast to a reference throws std::bad_cast if the fault is of another type, so the
        // test also fixes the type behind the std::exception.
        const Parser::Exception copy = dynamic_cast<const Parser::Exception&>(e);
        EXPECT_STREQ(copy.what(), "Skipping wrong character: [?]");
        EXPECT_EQ(copy.Message(), "Skipping wrong character: [?]");
    }
}

} // namespace
