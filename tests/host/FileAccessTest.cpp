// What a host meets when the files it names are not quiet documents: devices,
// pipes and FIFOs (the calls return at once, with nothing), files that other
// programs hold, replace, rename and delete, and deep folders.
//
// Under Wine: share modes are checked as on Windows (a handle without
// FILE_SHARE_DELETE locks renamers and deleters out), but Wine refuses to
// move a file over one that is open, whatever its share mode, so a replaced
// file there is replaced only between reads; devices and pipes open as on
// Windows, but CON and CONIN$ read no
// real keyboard here (the test console is a pipe) and COM1 may simply be
// missing; and Wine opens paths beyond MAX_PATH without the \\?\ form, so
// it shows that such paths open, not that they would fail on Windows without
// it.
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace HostTests {
namespace {

class FileAccessTest : public HostTest {};

// Runs `call` on a thread of its own and tells whether it finished within a
// second. A call that blocks is left behind (the process ends it).
bool ReturnsWithinASecond(std::function<void()> call) {
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread([call = std::move(call), finished] {
        call();
        finished->set_value();
    }).detach();
    return done.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

// The three exports that take a path give nothing for `path`, at once.
void ExpectNothingAtOnce(const Exports& api, const std::string& path) {
    SCOPED_TRACE(path);
    auto handle = std::make_shared<std::atomic<bool>>(false);
    auto version = std::make_shared<std::string>(8, kUntouched);
    auto names = std::make_shared<std::string>(16, kUntouched);
    const bool returned = ReturnsWithinASecond([&api, path, handle, version, names] {
        DocumentHandle document = api.OpenTuningFile(path.c_str());
        handle->store(document != nullptr);
        api.CloseTuningFile(document);
        api.GetFormatVersion(path.c_str(), &(*version)[0], 8);
        api.GetBrandAndModel(path.c_str(), &(*names)[0], 8, &(*names)[8], 8);
    });
    ASSERT_TRUE(returned) << "a call blocked";
    EXPECT_FALSE(handle->load());
    EXPECT_EQ(*version, std::string(8, kUntouched));
    EXPECT_EQ(*names, std::string(16, kUntouched));
}

constexpr char kFirst[] = "<device_data><setting><edition value=\"first\"/></setting></device_data>";
constexpr char kSecond[] = "<device_data><setting><edition value=\"second\"/></setting></device_data>";

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], units);
    wide.resize(static_cast<std::size_t>(units) - 1);
    return wide;
}

bool Replace(const std::string& from, const std::string& to) {
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
bool Remove(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

TEST_F(FileAccessTest, DevicesConsolesAndPipesGiveNothingAtOnce) {
    const std::string pipe = "\\\\.\\pipe\\orvane-silent-" + std::to_string(GetCurrentProcessId());
    // A server that never writes: each client connect takes an instance.
    HANDLE servers[4];
    for (HANDLE& server : servers) {
        server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 0, 0, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
    }
    for (const char* device : {"COM1", "CON", "NUL", "CONIN$", "\\\\.\\NUL"}) ExpectNothingAtOnce(api, device);
    ExpectNothingAtOnce(api, pipe);
    for (HANDLE server : servers) CloseHandle(server);
}

TEST_F(FileAccessTest, OpensWhileAnotherHandleHoldsTheFileWithDeleteAccess) {
    const ScratchFile file("held-for-delete.xml", kFirst);
    HANDLE holder = CreateFileW(Wide(file.path()).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_NE(Document(api.OpenTuningFile(file.path())), nullptr);
    std::string version(8, kUntouched);
    api.GetFormatVersion(file.path(), &version[0], 8);  // no xml_version: refused, but opened
    CloseHandle(holder);
}
#else
bool Replace(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }
bool Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

TEST_F(FileAccessTest, FifosAndDevicesGiveNothingAtOnce) {
    const std::string fifo = TempPath("silent.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ExpectNothingAtOnce(api, fifo);  // no writer: reading would wait for one
    ExpectNothingAtOnce(api, "/dev/zero");  // never ends
    ExpectNothingAtOnce(api, "/dev/null");
    Remove(fifo);
}
#endif

// An editor saves by writing a new file and moving it over the old one; a
// host that opens meanwhile gets the old document or the new one, never
// nothing.
TEST_F(FileAccessTest, OpensWhileAnotherThreadReplacesTheFileGetOneOfTheTwo) {
    const std::string path = TempPath("replaced.xml");
    const std::string next = TempPath("replaced.xml.new");
    ASSERT_TRUE(WriteFileBytes(path, kFirst));
    std::atomic<bool> stop{false};
    std::atomic<int> replacements{0};
    // A replacement may be refused while a read is under way (Wine refuses
    // to move over any open file, whatever its share mode); the editor then
    // tries again, as editors do.
    std::thread editor([&] {
        for (int round = 0; !stop.load(); ++round) {
            if (WriteFileBytes(next, round % 2 == 0 ? kSecond : kFirst) && Replace(next, path)) ++replacements;
        }
    });
    int failures = 0;
    int others = 0;
    for (int open = 0; open < 10000; ++open) {
        const Document document(api.OpenTuningFile(path.c_str()));
        if (document == nullptr) {
            ++failures;
            continue;
        }
        const auto settings = TakeText(api.ParseSettings(document.get()));
        if (!settings || (settings->find("edition=first") == std::string::npos &&
                          settings->find("edition=second") == std::string::npos)) {
            ++others;
        }
    }
    stop = true;
    editor.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(others, 0);
    EXPECT_GT(replacements.load(), 0);
    Remove(path);
    Remove(next);
}

// After each call, whatever it answered, the library holds the file no more.
TEST_F(FileAccessTest, AfterEveryCallTheFileRenamesAndDeletesAtOnce) {
    const std::string path = TempPath("let-go.xml");
    const std::string moved = TempPath("let-go-moved.xml");
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {{"good", kFirst}, {"broken", "<device_data/ >"}, {"empty", ""}};
    const std::function<void(const char*)> calls[] = {
        [&](const char* p) { api.CloseTuningFile(api.OpenTuningFile(p)); },
        [&](const char* p) {
            char buffer[8];
            api.GetFormatVersion(p, buffer, sizeof buffer);
        },
        [&](const char* p) {
            char brand[8];
            char model[8];
            api.GetBrandAndModel(p, brand, sizeof brand, model, sizeof model);
        },
    };
    for (const Case& c : cases) {
        for (std::size_t call = 0; call < std::size(calls); ++call) {
            SCOPED_TRACE(std::string(c.name) + ", call " + std::to_string(call));
            ASSERT_TRUE(WriteFileBytes(path, c.text));
            calls[call](path.c_str());
            EXPECT_TRUE(Replace(path, moved));
            EXPECT_TRUE(Remove(moved));
        }
    }
}

// Folders nested past 300 characters: the file opens by its absolute path
// with either slash (and, on Windows, as \\?\ given by the host), and by a
// relative path from a working folder deep inside.
TEST_F(FileAccessTest, FilesInDeepFoldersOpenByEveryFormOfTheirPath) {
    namespace fs = std::filesystem;
    const fs::path top = FileSystemPath(TempPath("deep"));
    fs::path folder = top;
    const std::string step(40, 'd');
    for (int level = 0; level < 8; ++level) folder /= step + std::to_string(level);
    std::error_code error;
    fs::create_directories(folder, error);
    ASSERT_FALSE(error) << error.message();
    const fs::path file = folder / "deep-device.xml";
    const std::string native = file.u8string();
    ASSERT_GE(native.size(), 300u);
    ASSERT_TRUE(WriteFileBytes(native, kFirst));

    std::string forward = native;
    for (char& c : forward) {
        if (c == '\\') c = '/';
    }
    std::string back = native;
    for (char& c : back) {
        if (c == '/') c = '\\';
    }
    std::vector<std::string> paths = {forward};
#ifdef _WIN32
    paths.push_back(back);
    paths.push_back("\\\\?\\" + back);
#endif
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_NE(Document(api.OpenTuningFile(path.c_str())), nullptr);
    }

    // Halfway down, so that the working folder itself stays below MAX_PATH
    // (Windows refuses longer ones) while the path it leads to is longer.
    fs::path middle = top;
    fs::path relativePath;
    for (int level = 0; level < 8; ++level) (level < 4 ? middle : relativePath) /= step + std::to_string(level);
    const std::string relative = (relativePath / "deep-device.xml").u8string();
    const fs::path before = fs::current_path();
    fs::current_path(middle, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_NE(Document(api.OpenTuningFile(relative.c_str())), nullptr) << relative;
    fs::current_path(before);
    RemoveFolderTree(top, error);
    EXPECT_FALSE(error) << error.message();
}

// Opens the file named by ORVANE_LOOKUP_PROBE once. tests/host/path-lookups.sh
// runs it under strace to count what one open does with the path.
TEST_F(FileAccessTest, LookupProbeOpensOnce) {
    const char* path = std::getenv("ORVANE_LOOKUP_PROBE");
    if (path == nullptr) GTEST_SKIP() << "run by tests/host/path-lookups.sh";
    EXPECT_NE(Document(api.OpenTuningFile(path)), nullptr);
}

} // namespace
} // namespace HostTests
