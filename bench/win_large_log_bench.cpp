// The large-log view of the Windows front-end in a real window, on a log of
// 1 GiB: the first screen, the worst gap of the message loop while the log
// is indexed and while a string near its end is found, and the time both
// take. The log is random bytes (any bytes decrypt to a log), written once
// to the folder VORTELLE_BENCH_DIR names (the temporary folder when unset)
// and used again while its size is right.
//
//   win_large_log_bench [size in MiB]

#include "crypto/CryptBase.h"
#include "logcore/LogDocument.h"
#include "sysutil/File.h"
#include "win/LargeLogView.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vortelle;
using TClock = std::chrono::steady_clock;

const ByteString kPassphrase = "bench pass phrase";

double Ms(TClock::duration Duration) {
    return std::chrono::duration<double, std::milli>(Duration).count();
}

std::filesystem::path BenchLog(std::uint64_t Size) {
    const char* folder = std::getenv("VORTELLE_BENCH_DIR");
    const std::filesystem::path dir =
        folder != nullptr ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(dir);
    const std::filesystem::path path =
        dir / ("win-large-log-" + std::to_string(Size >> 20) + "MiB.log");
    std::error_code error;
    if (std::filesystem::file_size(path, error) == Size) {
        return path;
    }
    std::printf("writing %s\n", path.string().c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(2026);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t written = 0; written < Size;) {
        for (auto& word : block) {
            word = random();
        }
        const std::uint64_t count = std::min<std::uint64_t>(Size - written, block.size() * 8);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(count));
        written += count;
    }
    return path;
}

// Pumps the message loop until Done, waking at least every millisecond, and
// gives the longest time between two turns of the loop.
double WorstGapWhile(const std::function<bool()>& Running) {
    TClock::time_point last = TClock::now();
    TClock::duration worst{};
    while (Running()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const TClock::time_point now = TClock::now();
        worst = std::max(worst, now - last);
        last = now;
    }
    return Ms(worst);
}

int Run(std::uint64_t Size) {
    const std::filesystem::path path = BenchLog(Size);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VortelleBenchWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Vortelle large log bench",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 800, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    bool found = false;
    bool finding = false;
    TLargeLogView::THandlers handlers;
    handlers.FindFinished = [&](bool Found, const std::u16string&) {
        found = Found;
        finding = false;
    };
    handlers.FileChanged = [](const std::u16string&) { std::printf("the log changed\n"); };
    TLargeLogView view(window, 1, handlers);
    RECT client{};
    GetClientRect(window, &client);
    view.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    view.SetBounds(client);
    ShowWindow(view.Handle(), SW_SHOW);
    SetFocus(view.Handle());
    WorstGapWhile([n = 0]() mutable { return ++n < 20; });

    // The first screen: the log opened (its key derived), shown and painted.
    const TClock::time_point start = TClock::now();
    auto document =
        std::make_shared<TLogDocument>(std::make_unique<TFile>(path), 1252, kPassphrase);
    const TClock::time_point opened = TClock::now();
    view.Open(document);
    UpdateWindow(view.Handle());
    const TClock::time_point painted = TClock::now();
    std::printf("first screen painted     %8.1f ms (open %.1f ms, show and paint %.1f ms)\n",
                Ms(painted - start), Ms(opened - start), Ms(painted - opened));

    const double indexGap = WorstGapWhile([&] { return view.Model().Indexing(); });
    const TClock::time_point indexed = TClock::now();
    std::printf("indexed                  %8.1f ms (%llu paragraphs)\n", Ms(indexed - painted),
                static_cast<unsigned long long>(view.Model().ParagraphCount()));
    std::printf("worst loop gap, indexing %8.1f ms\n", indexGap);

    // A needle from a paragraph near the end, found from the start.
    const TParagraph tail = document->ReadParagraph(document->ParagraphStartAt(Size - 4096));
    std::u16string needle;
    for (const char16_t unit : tail.Text) {
        if (unit >= u' ' && unit < 0xD800 && needle.size() < 8) {
            needle += unit;
        }
    }
    view.Model().ScrollToStart();
    view.Model().SetSelection({}, {});
    finding = true;
    const TClock::time_point findStart = TClock::now();
    view.Find({needle, true}, false);
    const double findGap = WorstGapWhile([&] { return finding; });
    std::printf("find near the end        %8.1f ms (%s)\n", Ms(TClock::now() - findStart),
                found ? "found" : "not found");
    std::printf("worst loop gap, finding  %8.1f ms\n", findGap);
    // The window stays up a while when asked, for a look at it.
    const char* hold = std::getenv("VORTELLE_BENCH_HOLD_MS");
    const auto until = TClock::now() + std::chrono::milliseconds(hold ? std::atoi(hold) : 0);
    WorstGapWhile([&] { return TClock::now() < until; });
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
