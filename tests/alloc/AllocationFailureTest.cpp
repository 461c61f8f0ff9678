// Allocation failure at every allocation of every export: the k-th
// allocation fails (or every one from the k-th on), for k = 1, 2, ... until
// the call needs fewer than k and completes. Each answer is then the whole,
// correct one or the export's failure result, never part of one; nothing
// leaks (LeakSanitizer, in the sanitizer build, checks at exit); the
// constant table keeps whole values and a later call gives the usual answer.
#include "FailingAllocator.h"

#include "orvane.h"
#include "tuning/ConstantTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef ORVANE_FIXTURE_DIR
#error "ORVANE_FIXTURE_DIR must name the fixture folder"
#endif

namespace {

using AllocationFailure::Mode;

// A call's answer as text, or nullopt for its failure result.
using Outcome = std::optional<std::string>;

// A realistic document: prolog, comments, references, settings, constants
// with values longer than a short string holds in place, and two endpoints
// with two profiles each.
constexpr const char* kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- Studio monitor pair, both endpoints. -->
<device_data>
  <xml_version value="3.2"/>
  <setting>
    <volume value="7"/>
    <mode value="night &amp; quiet"/>
    <balance value="-1"/>
    <limiter value="on"/>
  </setting>
  <constant>
    <studio_rate fs_48000="48000"/>
    <studio_warm target="12,10,8,6,4,2,0,-2,-4,-6,-8,-10,-12"/>
    <studio_bright target="-12,-10,-8,-6,-4,-2,0,2,4,6,8,10,12"/>
    <studio_bass gain="-2.5,-2.0,-1.5,-1.0,-0.5,0.0"/>
    <studio_new gain="0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"/>
  </constant>
  <endpoint type="speaker" operating_mode="normal" brand="Norde&amp;Lund" model="SM-5">
    <profile type="voice">
      <tuning-cp><level value="3"/></tuning-cp>
    </profile>
    <profile type="music">
      <tuning-cp>
        <level value="5"/>
        <eq preset="studio_warm"/>
        <top preset="studio_bright"/>
      </tuning-cp>
      <tuning-vlldp>
        <bands>
          <lo preset="studio_bass"/>
          <mid value="0"/>
          <hi preset="studio_new"/>
        </bands>
        <gate value="-60"/>
      </tuning-vlldp>
    </profile>
  </endpoint>
  <endpoint type="headphone" operating_mode="normal" brand="Norde&amp;Lund" model="SM-5">
    <profile type="music"><tuning-cp><level value="2"/></tuning-cp></profile>
  </endpoint>
</device_data>
)";

// The constants the table holds before each tuning call: the same names with
// other values, and a name of its own; "studio_new" is not there yet.
constexpr const char* kEarlierConstants = R"(<device_data><constant>
  <studio_rate fs_48000="44100"/>
  <studio_warm target="9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9"/>
  <studio_bright target="1"/>
  <studio_bass gain="-2.5,-2.0,-1.5,-1.0,-0.5,0.0"/>
  <old_only gain="1,1,1,1,1,1,1,1,1,1,1,1,1,1"/>
</constant></device_data>)";
const char* const kConstantNames[] = {"frequency", "studio_warm", "studio_bright", "studio_bass", "studio_new",
                                      "old_only"};

std::string WriteTempFile(const char* name, const char* text) {
    const std::string path = ::testing::TempDir() + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out != nullptr) {
        std::fputs(text, out);
        std::fclose(out);
    }
    return path;
}

Outcome TakeText(char* text) {
    if (text == nullptr) return std::nullopt;
    std::string copy(text);
    FreeBuffer(text);
    return copy;
}

Outcome ConstantValue(const char* name) {
    const char* value = GetXmlConstantValue(name);
    return value != nullptr ? Outcome(value) : std::nullopt;
}

std::vector<Outcome> ConstantSnapshot() {
    std::vector<Outcome> values;
    for (const char* name : kConstantNames) values.push_back(ConstantValue(name));
    return values;
}

// A buffer filled with a byte no answer holds, and what a query left in it:
// nullopt while untouched.
constexpr char kUntouched = 'Z';
constexpr int kBufferSize = 64;

Outcome BufferText(const char (&buffer)[kBufferSize]) {
    for (const char c : buffer) {
        if (c != kUntouched) return std::string(buffer, strnlen(buffer, kBufferSize));
    }
    return std::nullopt;
}

// One export under test: `call` runs armed and keeps its raw result; `take`
// turns that result into an Outcome (and releases it) once disarmed.
// `before` and `after` run disarmed around each attempt.
struct Call {
    const char* name;
    std::function<void()> call;
    std::function<Outcome()> take;
    std::function<void()> before = [] {};
    std::function<void()> after = [] {};
};

class AllocationFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        documentPath_ = WriteTempFile("orvane-allocation-document.xml", kDocument);
        document_ = OpenTuningFile(documentPath_.c_str());
        ASSERT_NE(document_, nullptr) << documentPath_;
        const std::string earlierPath = WriteTempFile("orvane-allocation-earlier.xml", kEarlierConstants);
        earlier_ = OpenTuningFile(earlierPath.c_str());
        std::remove(earlierPath.c_str());
        ASSERT_NE(earlier_, nullptr);
    }
    void TearDown() override {
        CloseTuningFile(document_);
        CloseTuningFile(earlier_);
        std::remove(documentPath_.c_str());
    }

    // The tree behind a handle, told by what the queries read from it.
    Outcome Fingerprint(DocumentHandle handle) const {
        const Outcome settings = TakeText(ParseSettings(handle));
        const Outcome tuning = TakeText(ParseTuningData(handle, "speaker", "normal", "Norde&Lund", "SM-5", "music"));
        return settings.value_or("(null)") + "|" + tuning.value_or("(null)");
    }

    // A new table holding the earlier document's constants, so that each
    // attempt both adds entries and replaces values.
    void LoadEarlierConstants() const {
        Orvane::DestroyProcessConstantTable();
        Orvane::CreateProcessConstantTable();
        ParseTuningData(earlier_, "", "", "", "", "");
    }

    std::vector<Call> Calls() {
        return {
            {"OpenTuningFile", [this] { opened_ = OpenTuningFile(documentPath_.c_str()); },
             [this]() -> Outcome {
                 if (opened_ == nullptr) return std::nullopt;
                 const Outcome fingerprint = Fingerprint(opened_);
                 CloseTuningFile(opened_);
                 return fingerprint;
             }},
            {"ParseSettings", [this] { text_ = ParseSettings(document_); }, [this] { return TakeText(text_); }},
            {"ParseTuningData",
             [this] { text_ = ParseTuningData(document_, "speaker", "normal", "Norde&Lund", "SM-5", "music"); },
             [this] { return TakeText(text_); },
             [this] {
                 LoadEarlierConstants();
                 before_ = ConstantSnapshot();
             },
             [this] {
                 // Each constant holds its whole earlier value or its whole
                 // new one, whichever step the failure stopped at.
                 const std::vector<Outcome> now = ConstantSnapshot();
                 for (std::size_t i = 0; i < now.size(); ++i) {
                     EXPECT_TRUE(now[i] == before_[i] || now[i] == normalConstants_[i])
                         << kConstantNames[i] << " holds " << now[i].value_or("(none)");
                 }
             }},
            {"GetXmlConstantValue", [this] { constant_ = GetXmlConstantValue("studio_warm"); },
             [this] { return constant_ != nullptr ? Outcome(constant_) : std::nullopt; }},
            {"GetFormatVersion",
             [this] {
                 std::memset(version_, kUntouched, kBufferSize);
                 GetFormatVersion(documentPath_.c_str(), version_, kBufferSize);
             },
             [this] { return BufferText(version_); }},
            {"GetBrandAndModel",
             [this] {
                 std::memset(brand_, kUntouched, kBufferSize);
                 std::memset(model_, kUntouched, kBufferSize);
                 GetBrandAndModel(documentPath_.c_str(), brand_, kBufferSize, model_, kBufferSize);
             },
             [this]() -> Outcome {
                 const Outcome brand = BufferText(brand_);
                 const Outcome model = BufferText(model_);
                 if (!brand && !model) return std::nullopt;
                 return brand.value_or("(untouched)") + "/" + model.value_or("(untouched)");
             }},
        };
    }

    // Sweeps one call; returns the number of allocations it makes when none
    // fails (the allocation points swept).
    std::size_t Sweep(const Call& call, Mode mode) {
        call.before();
        call.call();
        const Outcome expected = call.take();
        if (std::strcmp(call.name, "ParseTuningData") == 0) normalConstants_ = ConstantSnapshot();
        call.after();

        constexpr std::size_t kGiveUp = 100000;
        for (std::size_t k = 1; k < kGiveUp; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            call.before();
            AllocationFailure::Arm(k, mode);
            call.call();
            const std::size_t attempts = AllocationFailure::Disarm();
            const Outcome outcome = call.take();
            call.after();
            if (attempts < k) {
                EXPECT_EQ(outcome, expected) << "a call in which no allocation failed";
                // A later call without failures gives the usual answer.
                call.before();
                call.call();
                EXPECT_EQ(call.take(), expected) << "a normal call after the sweep";
                call.after();
                return k - 1;
            }
            EXPECT_TRUE(!outcome || outcome == expected) << "half an answer: " << *outcome;
        }
        ADD_FAILURE() << "more than " << kGiveUp << " allocations";
        return kGiveUp;
    }

    void SweepAll(Mode mode, const char* modeName) {
        for (const Call& call : Calls()) {
            SCOPED_TRACE(call.name);
            const std::size_t points = Sweep(call, mode);
            std::printf("%-20s %-24s %zu allocation points\n", call.name, modeName, points);
            // Only the constant lookup answers without allocating; a count of
            // zero elsewhere means the allocator was not replaced.
            if (std::strcmp(call.name, "GetXmlConstantValue") != 0) {
                EXPECT_GT(points, 0u);
            }
        }
    }

    std::string documentPath_;
    DocumentHandle document_ = nullptr;
    DocumentHandle earlier_ = nullptr;
    DocumentHandle opened_ = nullptr;
    char* text_ = nullptr;
    const char* constant_ = nullptr;
    char version_[kBufferSize];
    char brand_[kBufferSize];
    char model_[kBufferSize];
    std::vector<Outcome> before_;
    std::vector<Outcome> normalConstants_;
};

TEST_F(AllocationFailureTest, OnlyTheKthAllocationFails) { SweepAll(Mode::OnlyTheKth, "only the k-th fails"); }

TEST_F(AllocationFailureTest, EveryAllocationFromTheKthOnFails) {
    SweepAll(Mode::FromTheKthOn, "the k-th on fail");
}

// The table is released before exit, so that LeakSanitizer sees only what a
// call left behind.
class ReleaseConstantTable : public ::testing::Environment {
public:
    void TearDown() override { Orvane::DestroyProcessConstantTable(); }
};
const auto* const releaseConstantTable = ::testing::AddGlobalTestEnvironment(new ReleaseConstantTable);

} // namespace
