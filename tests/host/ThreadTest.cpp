// The exports from many threads at once, as the header allows: threads that
// open, query and close handles of their own, side by side with threads that
// share one handle for ParseSettings. Each thread's document differs, so an
// answer that crossed from one thread to another shows. ThreadSanitizer
// watches this test in the linux-tsan build.
#include "Exports.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace HostTests {
namespace {

class ThreadTest : public HostTest {};

std::string ThreadDocument(int thread) {
    const std::string n = std::to_string(thread);
    return "<device_data><xml_version value=\"" + n + ".0\"/><setting><owner value=\"thread-" + n +
           "\"/><volume value=\"" + n + "\"/></setting><endpoint type=\"speaker\" brand=\"brand-" + n +
           "\" model=\"model-" + n + "\"/></device_data>";
}

TEST_F(ThreadTest, OwnHandlesAndASharedHandleFromManyThreads) {
    constexpr int kOwnHandleThreads = 8;
    constexpr int kSharedHandleThreads = 4;
    constexpr int kRounds = 40;

    std::vector<std::unique_ptr<ScratchFile>> files;
    for (int t = 0; t < kOwnHandleThreads; ++t) {
        files.push_back(std::make_unique<ScratchFile>("thread-" + std::to_string(t) + ".xml", ThreadDocument(t)));
        ASSERT_TRUE(files.back()->written());
    }
    const Document shared = OpenText("thread-shared.xml", ThreadDocument(99));
    ASSERT_NE(shared, nullptr);

    std::atomic<int> wrong{0};
    std::atomic<bool> start{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kOwnHandleThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string n = std::to_string(t);
            const char* path = files[static_cast<std::size_t>(t)]->path();
            while (!start) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                const Document document(api.OpenTuningFile(path));
                if (document == nullptr ||
                    TakeText(api.ParseSettings(document.get())) != "owner=thread-" + n + "\r\nvolume=" + n) {
                    ++wrong;
                }
                char version[16] = {};
                char brand[16] = {};
                char model[16] = {};
                api.GetFormatVersion(path, version, sizeof version);
                api.GetBrandAndModel(path, brand, sizeof brand, model, sizeof model);
                if (version != n + ".0" || brand != "brand-" + n || model != "model-" + n) ++wrong;
            }
        });
    }
    for (int t = 0; t < kSharedHandleThreads; ++t) {
        threads.emplace_back([&] {
            while (!start) std::this_thread::yield();
            for (int round = 0; round < kRounds * 4; ++round) {
                if (TakeText(api.ParseSettings(shared.get())) != "owner=thread-99\r\nvolume=99") ++wrong;
            }
        });
    }
    start = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0) << "calls that did not give their thread's answer";
}

} // namespace
} // namespace HostTests
