// The Windows front-end in its real main window on logs of 1 GiB, the cases
// of the Linux large_log_bench (the same files, written the same way, so
// that the figures stand side by side):
// - the large view on random bytes with a needle's line planted 1 MiB before
//   the end: the first screen, the whole log indexed, a find of the needle
//   from the start, the count of its matches ("Match 1 of 1"), and going to
//   the last line once indexed;
// - the filter on a text log of 10 million lines (code page 1252), a
//   literal that keeps 1 line in 10,000: from OK to the first row painted,
//   to a screen of rows, and to the whole log filtered.
// For each step, the worst gap of the message loop meanwhile. The logs are
// kept in the folder VORTELLE_BENCH_DIR names (the temporary folder when
// unset) and used again while their size is right. Each figure is printed
// as "name value" on a line of its own.
//
//   win_large_log_bench [size in MiB]

#include "crypto/CryptBase.h"
#include "crypto/Encryption.h"
#include "crypto/LogKey.h"
#include "crypto/Rijndael.h"
#include "sysutil/Settings.h"
#include "win/uMain.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vortelle;
using TClock = std::chrono::steady_clock;

// As the Linux bench has them.
const ByteString kPassphrase = "large log bench pass phrase";
constexpr char kNeedle[] = "VORTELLE-NEEDLE-7Q";

double Ms(TClock::duration Duration) {
    return std::chrono::duration<double, std::milli>(Duration).count();
}

void Report(const char* Name, double Value) {
    std::printf("%-28s %10.1f\n", Name, Value);
    std::fflush(stdout);
}

std::filesystem::path BenchFolder() {
    const char* folder = std::getenv("VORTELLE_BENCH_DIR");
    const std::filesystem::path dir =
        folder != nullptr ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(dir);
    return dir;
}

bool SizeIs(const std::filesystem::path& Path, std::uint64_t Size) {
    std::error_code error;
    return std::filesystem::file_size(Path, error) == Size && !error;
}

void WriteOrThrow(std::ofstream& Out, const void* Bytes, std::size_t Count) {
    Out.write(static_cast<const char*>(Bytes), static_cast<std::streamsize>(Count));
    if (!Out) {
        throw std::runtime_error("Cannot write the benchmark log");
    }
}

// Size random bytes (every byte string decrypts) with the needle's line
// planted 1 MiB before the end by encrypting just its two blocks in the
// chain: C[k] = E(P[k] xor C[k-1]), the blocks after it stay random.
std::filesystem::path MakeLog(std::uint64_t Size) {
    const std::filesystem::path path =
        BenchFolder() / ("vortelle-bench-" + std::to_string(Size) + ".log");
    if (SizeIs(path, Size)) {
        return path;
    }
    std::printf("writing %s\n", path.string().c_str());
    const std::uint64_t plant = Size - (1 << 20);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint8_t> piece(4 << 20);
    std::uint64_t state = 0x9E3779B97F4A7C15u ^ Size;
    for (std::uint64_t at = 0; at < Size; at += piece.size()) {
        for (std::size_t i = 0; i < piece.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(piece.data() + i, &state, 8);
        }
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), Size - at));
        if (plant >= at && plant < at + count) {
            const ByteString key = SHA1Digest(kPassphrase, false);
            TRijndael cipher;
            cipher.Init(key.data(), 160, nullptr);
            std::uint8_t plain[32];
            std::memset(plain, ' ', sizeof plain);
            std::memcpy(plain, "\r\n", 2);
            std::memcpy(plain + 2, kNeedle, sizeof kNeedle - 1);
            std::memcpy(plain + 30, "\r\n", 2);
            std::uint8_t* const blocks = piece.data() + (plant - at);
            for (int b = 0; b < 2; ++b) {
                for (int i = 0; i < 16; ++i) {
                    blocks[b * 16 + i] = plain[b * 16 + i] ^ blocks[b * 16 + i - 16];
                }
                cipher.EncryptECB(blocks + b * 16, blocks + b * 16);
            }
        }
        WriteOrThrow(out, piece.data(), count);
    }
    return path;
}

// A log of Size bytes of lines of about 107 bytes (10 million in 1 GiB), CR
// LF after each, encrypted; every 10,000th is an ERROR. The last line is cut
// at Size.
std::filesystem::path MakeFilterLog(std::uint64_t Size) {
    const std::filesystem::path path =
        BenchFolder() / ("vortelle-bench-filter-" + std::to_string(Size) + ".log");
    if (SizeIs(path, Size)) {
        return path;
    }
    std::printf("writing %s\n", path.string().c_str());
    const auto line = [](std::uint64_t Number) {
        char text[160];
        const auto ms = static_cast<unsigned>(Number % 86400000);
        const auto worker = static_cast<unsigned>(Number % 16);
        const auto request = static_cast<unsigned long long>(Number);
        if (Number % 10000 == 5000) {
            std::snprintf(text, sizeof text,
                          "2026-12-15 %02u:%02u:%02u.%03u ERROR [worker-%02u] request %08llu "
                          "failed: upstream timeout=%05u ms\r\n",
                          ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, worker,
                          request, static_cast<unsigned>(10000 + Number % 90000));
        } else {
            std::snprintf(text, sizeof text,
                          "2026-12-15 %02u:%02u:%02u.%03u INFO  [worker-%02u] request %08llu "
                          "handled in %3u ms, status ok, bytes %6u\r\n",
                          ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, worker,
                          request, static_cast<unsigned>(Number % 997),
                          static_cast<unsigned>(Number % 999983));
        }
        return std::string(text);
    };
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    TRijndael cipher;
    DeriveLogKey(kPassphrase, ByteString(), "SHA1").InitCipher(cipher);
    std::string piece;
    std::vector<char> encrypted;
    std::uint64_t number = 0;
    for (std::uint64_t written = 0; written < Size;) {
        while (piece.size() < (4 << 20)) {
            piece += line(number++);
        }
        // Whole blocks for the chain; what is left goes on in the next piece.
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(Size - written, piece.size() - piece.size() % 16));
        encrypted.resize(count);
        cipher.Encrypt(piece.data(), encrypted.data(), static_cast<std::uint32_t>(count));
        WriteOrThrow(out, encrypted.data(), count);
        written += count;
        piece.erase(0, count);
    }
    return path;
}

// The settings file the window reads its pass phrase and code page from.
void UseBenchSettings(const std::filesystem::path& Folder) {
    const std::filesystem::path path = Folder / "vortelle-bench.conf";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string text =
        "[Decryption]\r\nDefaultPassphrase=" + kPassphrase + "\r\n[Display]\r\nCodePage=1252\r\n";
    WriteOrThrow(out, text.data(), text.size());
    out.close();
    testing_seam::SetSettingsSearchPaths({path});
}

// Pumps the message loop as the window's own loop does, waking at least
// every millisecond, while Running holds, and gives the longest time between
// two turns of the loop.
double WorstGapWhile(TfrmMain& Form, const std::function<bool()>& Running) {
    TClock::time_point last = TClock::now();
    TClock::duration worst{};
    while (Running()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!Form.PreTranslateMessage(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        const TClock::time_point now = TClock::now();
        worst = std::max(worst, now - last);
        last = now;
    }
    return Ms(worst);
}

void Fail(const char* What) {
    throw std::runtime_error(What);
}

void RunLargeView(TfrmMain& Form, std::uint64_t Size) {
    const std::filesystem::path path = MakeLog(Size);
    TLargeViewModel& view = Form.lvwLog->Model();

    // The View dialog has just closed: the log opened (its key derived),
    // shown and painted, on the window's thread.
    const TClock::time_point start = TClock::now();
    Form.LoadFile(path);
    const double loaded = Ms(TClock::now() - start);
    UpdateWindow(Form.lvwLog->Handle());
    const double firstScreen = Ms(TClock::now() - start);
    if (Form.Model().Shown() != EPane::Large || !view.IsOpen()) {
        Fail("the log did not open in the large view");
    }
    Report("load_ms", loaded);
    Report("first_screen_ms", firstScreen);
    Report("index_worst_gap_ms", WorstGapWhile(Form, [&] { return view.Indexing(); }));
    Report("indexed_ms", Ms(TClock::now() - start));
    Report("lines", static_cast<double>(view.ParagraphCount()));

    // The needle found from the start, then its matches counted.
    view.ScrollToStart();
    view.SetSelection({}, {});
    const std::u16string needle(kNeedle, kNeedle + sizeof kNeedle - 1);
    const TClock::time_point findStart = TClock::now();
    Form.Model().Find({needle}, false);
    Report("find_worst_gap_ms", WorstGapWhile(Form, [&] { return view.Finding(); }));
    Report("find_ms", Ms(TClock::now() - findStart));
    if (*view.SelectedText() != needle) {
        Fail("the needle was not found");
    }
    Report("count_worst_gap_ms", WorstGapWhile(Form, [&] { return view.Counting(); }));
    UpdateWindow(Form.lvwLog->Handle());
    Report("count_ms", Ms(TClock::now() - findStart));
    if (view.FindBadge() != u"Match 1 of 1") {
        Fail("the count is not 1");
    }

    // Go to Line's OK for the last line, shown and painted.
    const std::uint64_t last = view.LineCount().value_or(0);
    const TClock::time_point goStart = TClock::now();
    Form.Model().GoToLine(last);
    UpdateWindow(Form.lvwLog->Handle());
    Report("goto_last_line_ms", Ms(TClock::now() - goStart));
    if (last == 0 || view.WaitingForLine()) {
        Fail("the last line was not shown at once");
    }
}

void RunFilter(TfrmMain& Form, std::uint64_t Size) {
    const std::filesystem::path path = MakeFilterLog(Size);
    Form.LoadFile(path);
    WorstGapWhile(Form, [&] { return Form.lvwLog->Model().Indexing(); });
    TFilterViewModel& filtered = Form.fvwFilter->Model();

    // The Filter dialog's OK: the filter starts, the view paints what it has
    // at each poll.
    const TClock::time_point start = TClock::now();
    Form.Model().Filter({u"ERROR", true, false, false}, false);
    double worst = WorstGapWhile(Form, [&] { return filtered.ShownCount() == 0; });
    UpdateWindow(Form.fvwFilter->Handle());
    Report("filter_first_row_ms", Ms(TClock::now() - start));
    worst = std::max(worst, WorstGapWhile(Form, [&] {
                         return filtered.ShownCount() < 40 && filtered.Filtering();
                     }));
    UpdateWindow(Form.fvwFilter->Handle());
    Report("filter_first_screen_ms", Ms(TClock::now() - start));
    worst = std::max(worst, WorstGapWhile(Form, [&] { return filtered.Filtering(); }));
    Report("filtered_ms", Ms(TClock::now() - start));
    Report("filter_worst_gap_ms", worst);
    Report("filter_kept", static_cast<double>(filtered.Count()));
    Form.Model().LeaveFilter();
}

int Run(std::uint64_t Size) {
    const std::filesystem::path settings = std::filesystem::temp_directory_path();
    UseBenchSettings(settings);
    TfrmMain form(GetModuleHandleW(nullptr));
    ShowWindow(form.Handle(), SW_SHOW);
    WorstGapWhile(form, [n = 0]() mutable { return ++n < 20; });

    RunLargeView(form, Size);
    RunFilter(form, Size);

    // The window stays up a while when asked, for a look at it.
    const char* hold = std::getenv("VORTELLE_BENCH_HOLD_MS");
    const auto until = TClock::now() + std::chrono::milliseconds(hold ? std::atoi(hold) : 0);
    WorstGapWhile(form, [&] { return TClock::now() < until; });
    form.Model().Clear();
    testing_seam::ClearSettingsSearchPaths();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    try {
        return Run(mebibytes << 20);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
