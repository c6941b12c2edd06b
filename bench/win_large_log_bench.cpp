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

#include "bench/BenchLogs.h"
#include "crypto/CryptBase.h"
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

using bench::kNeedle;
using bench::kPassphrase;

double Ms(TClock::duration Duration) {
    return std::chrono::duration<double, std::milli>(Duration).count();
}

void Report(const char* Name, double Value) {
    std::printf("%-28s %10.1f\n", Name, Value);
    std::fflush(stdout);
}

// The settings file the window reads its pass phrase and code page from.
void UseBenchSettings(const std::filesystem::path& Folder) {
    const std::filesystem::path path = Folder / "vortelle-bench.conf";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "[Decryption]\r\nDefaultPassphrase=" << kPassphrase
        << "\r\n[Display]\r\nCodePage=1252\r\n";
    out.close();
    if (!out) {
        throw std::runtime_error("Cannot write the benchmark settings");
    }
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
    const std::filesystem::path path = bench::MakeNeedleLog(Size);
    TLargeViewModel& view = Form.Model().Large();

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
    const std::filesystem::path path = bench::MakeFilterLog(Size);
    Form.LoadFile(path);
    WorstGapWhile(Form, [&] { return Form.Model().Large().Indexing(); });
    TFilterViewModel& filtered = Form.Model().FilterView();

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
