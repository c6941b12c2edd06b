// The Windows memo (the rich edit control) in its real main window under the
// memo limits' worst inputs: for each log, the time from LoadFile until the
// memo shows the text with its first screen coloured, less the time of a
// two-byte log (the open and the decryption); the time to scroll to the end
// and paint that screen coloured, and back; a page far down coloured as it
// comes and shown again; the walk of the lines' levels that an edit costs
// (once per paint after it); a character typed at the top and a line
// marked there with marks far down, each until painted; for a screen and a
// keystroke, the time until its colouring, which runs in slices of the
// memo's kColourSlice on a timer, is done too; and the emptying
// that View does first. Every case runs without highlight rules and again
// with ten (of each kind, most of them matching every few lines). Each
// figure is printed as "name value" (milliseconds) on a line of its own;
// every case runs once, so the whole run takes about two minutes.
//
//   win_memo_bench [name part]
//
// With a name part, only the cases whose names hold it run.

#include "bench/BenchLogs.h"
#include "crypto/Encryption.h"
#include "sysutil/Settings.h"
#include "view/EditText.h"
#include "view/MemoLevels.h"
#include "win/uMain.h"

#include <richedit.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vortelle;
using TClock = std::chrono::steady_clock;

double Ms(TClock::duration Duration) {
    return std::chrono::duration<double, std::milli>(Duration).count();
}

void Report(const std::string& Name, double Value) {
    std::printf("%-32s %10.1f\n", Name.c_str(), Value);
    std::fflush(stdout);
}

void Pump(TfrmMain& Form) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!Form.PreTranslateMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    UpdateWindow(Form.memLog);
}

// The milliseconds from Start until the memo has nothing left to colour
// (its slices run on a timer).
double UntilColoured(TfrmMain& Form, TClock::time_point Start) {
    while (Form.Memo().Colouring()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        Pump(Form);
    }
    return Ms(TClock::now() - Start);
}

// Lines of Units units each, Count of them, entries of every level in turn
// with stack trace lines between.
std::string Lines(std::size_t Count, std::size_t Units, bool Spaces) {
    static const char* const kinds[] = {"INFO ", "ERROR", "WARN ", "DEBUG"};
    std::string text;
    for (std::size_t i = 0; i < Count; ++i) {
        std::string line =
            i % 5 == 2 ? std::string("\tat a.B.c(B.java:1)")
                       : std::string("2024-05-01 12:00:00,000 ") + kinds[i % 4] + " [main] a - ";
        while (line.size() < Units) {
            line +=
                Spaces && line.size() % 8 == 0 ? ' ' : static_cast<char>('a' + line.size() % 26);
        }
        line.resize(Units);
        text += line + "\n";
    }
    return text;
}

} // namespace

int main(int Argc, char** Argv) {
    const std::string only = Argc > 1 ? Argv[1] : "";
    try {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "vortelle-memo-bench";
        std::filesystem::create_directories(folder);
        const std::filesystem::path settings = folder / "vortelle-bench.conf";
        // The settings, with the ten rules or without; read again at each
        // View.
        const auto writeSettings = [&](bool Rules) {
            std::ofstream out(settings, std::ios::binary | std::ios::trunc);
            out << "[Decryption]\r\nDefaultPassphrase=" << bench::kPassphrase << "\r\n";
            if (Rules) {
                out << "[Highlight]\r\n"
                       "Rule.Gateway=orange: gateway\r\n"
                       "Rule.Timeout=purple line regex: timed out after \\d+ ms\r\n"
                       "Rule.Main=teal word: main\r\n"
                       "Rule.Trace=blue regex: B\\.java:\\d+\r\n"
                       "Rule.Letters=magenta: cdef\r\n"
                       "Rule.Debug=green line: DEBUG\r\n"
                       "Rule.Error=brown case: ERROR\r\n"
                       "Rule.Digits=red regex: [a-z]{3}[0-9]\r\n"
                       "Rule.At=grey word: at\r\n"
                       "Rule.More=black: mnop\r\n";
            }
        };
        writeSettings(false);
        testing_seam::SetSettingsSearchPaths({settings});
        TfrmMain form(GetModuleHandleW(nullptr));
        ShowWindow(form.Handle(), SW_SHOW);
        Pump(form);
        const auto load = [&](const std::string& Name, const std::string& Plain) {
            const std::filesystem::path path = folder / (Name + ".log");
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << EncryptData(Plain, bench::kPassphrase, ByteString(), "SHA1");
            }
            form.Model().Clear();
            Pump(form);
            const TClock::time_point start = TClock::now();
            form.LoadFile(path);
            // Until the memo holds the whole text (its last break aside).
            GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, 1200};
            const auto shown = [&] {
                return static_cast<std::size_t>(SendMessageW(
                           form.memLog, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0)) +
                           1 >=
                       Plain.size();
            };
            do {
                Pump(form);
                if (TClock::now() - start > std::chrono::seconds(60)) {
                    throw std::runtime_error("The memo did not show " + Name);
                }
            } while (!shown());
            return Ms(TClock::now() - start);
        };
        const double base = load("two-bytes", "a\n");
        Report("two-byte log", base);
        const struct {
            const char* Name;
            std::string Plain;
        } cases[] = {
            // Each limit at its worst: the text limit in lines of 80 units,
            // the line-count limit in lines as long as the text limit lets
            // them be and in empty lines, the line limit with no spaces to
            // wrap at, alone and as many as the text limit takes.
            {"text limit, 80-unit lines", Lines(TfrmMain::kMemoCapacity / 81, 80, true)},
            {"line-count limit, long lines",
             Lines(TfrmMain::kMemoLineCount - 1,
                   TfrmMain::kMemoCapacity / TfrmMain::kMemoLineCount - 1, true)},
            {"line-count limit, empty lines", std::string(TfrmMain::kMemoLineCount - 1, '\n')},
            {"line limit, no spaces", Lines(1, TfrmMain::kMemoLineLimit, false)},
            {"all limits, no spaces",
             Lines(TfrmMain::kMemoCapacity / (TfrmMain::kMemoLineLimit + 1),
                   TfrmMain::kMemoLineLimit, false)},
        };
        for (const bool rules : {false, true}) {
            writeSettings(rules);
            for (const auto& c : cases) {
                const std::string name = std::string(c.Name) + (rules ? ", 10 rules" : "");
                if (name.find(only) == std::string::npos) {
                    continue;
                }
                Report(name + " shown", load(c.Name, c.Plain) - base);
                TClock::time_point start = TClock::now();
                SendMessageW(form.memLog, WM_VSCROLL, SB_BOTTOM, 0);
                Pump(form);
                Report(name + " end", Ms(TClock::now() - start));
                SendMessageW(form.memLog, WM_VSCROLL, SB_TOP, 0);
                Pump(form);
                Report(name + " end and back", Ms(TClock::now() - start));
                // A screen far down coloured as it comes on screen, and the same
                // screen shown again (coloured already): their difference is
                // what the colouring of one screen costs.
                SendMessageW(form.memLog, WM_VSCROLL, SB_BOTTOM, 0);
                Pump(form);
                start = TClock::now();
                SendMessageW(form.memLog, WM_VSCROLL, SB_PAGEUP, 0);
                Pump(form);
                Report(name + " page up far down", Ms(TClock::now() - start));
                Report(name + " page up far down, coloured", UntilColoured(form, start));
                SendMessageW(form.memLog, WM_VSCROLL, SB_PAGEDOWN, 0);
                Pump(form);
                start = TClock::now();
                SendMessageW(form.memLog, WM_VSCROLL, SB_PAGEUP, 0);
                Pump(form);
                Report(name + " page up again", Ms(TClock::now() - start));
                const TWiped<std::u16string> text =
                    ForRichEdit(std::u16string(c.Plain.begin(), c.Plain.end()));
                TMemoLevels levels;
                start = TClock::now();
                levels.SetText(*text, false);
                Report(name + " walk", Ms(TClock::now() - start));
                // A character typed at the top with a mark far down (the marks
                // follow the edit), then the top line marked, each until the
                // screen is painted again.
                SendMessageW(form.memLog, WM_VSCROLL, SB_TOP, 0);
                form.Memo().SetMarked(std::vector<std::uint64_t>{40}, true);
                Pump(form);
                SendMessageW(form.memLog, EM_SETSEL, 1, 1);
                start = TClock::now();
                SendMessageW(form.memLog, WM_CHAR, 'x', 0);
                Pump(form);
                Report(name + " typed", Ms(TClock::now() - start));
                Report(name + " typed, coloured", UntilColoured(form, start));
                SendMessageW(form.memLog, EM_SETSEL, 0, 0);
                start = TClock::now();
                form.Model().ToggleMark();
                Pump(form);
                Report(name + " marked", Ms(TClock::now() - start));
                // The View command empties the memo before it asks for a log.
                start = TClock::now();
                form.Model().Clear();
                Pump(form);
                Report(name + " cleared", Ms(TClock::now() - start));
            }
        }
        testing_seam::ClearSettingsSearchPaths();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "win_memo_bench: %s\n", error.what());
        return 1;
    }
}
