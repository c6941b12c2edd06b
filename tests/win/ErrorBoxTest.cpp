/*
 * Pins down the texts of an error box: the message taken from an exception, the period added to
 * it, and the title made from an executable's path. Each test walks a table of inputs and expected
 * results, and no box is opened.
 */
#include "win/ErrorBox.h"
#include "crypto/CryptBase.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace vortelle {
namespace {

TEST(ErrorBox, TextEndsWithAPeriodOnlyAfterACharacterCodedAboveIt) {
    // Only the last character counts. The quote (0x22), the hyphen (0x2D) and the line feed (0x0A)
    // lie below the period (0x2E), while "/" is 0x2F.
    const struct {
        std::wstring Message;
        std::wstring Shown;
    } cases[] = {
        {L"", L""},
        {L"Stream read error", L"Stream read error."},
        {L"Ends with a period.", L"Ends with a period."},
        // Coded below ".": kept as they are.
        {L"Wrong!", L"Wrong!"},
        {L"(closed)", L"(closed)"},
        {L"dash-", L"dash-"},
        {L"line\n", L"line\n"},
        {L"File \"x.log\"", L"File \"x.log\""},
        // Coded above ".": "/" is the first.
        {L"C:/logs/", L"C:/logs/."},
        {L"caf\u00e9", L"caf\u00e9."},
        {L"0", L"0."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorBoxText(c.Message), c.Shown)
            << std::string(c.Message.begin(), c.Message.end());
    }
}

TEST(ErrorBox, TitleIsTheExecutableNameUpToItsFirstPeriodCapitalised) {
    // The name starts after the last slash, backslash or drive colon and ends at its first period,
    // so ".hidden.exe" leaves nothing. The first character keeps its case and the rest turns to
    // lower case.
    const struct {
        std::wstring Path;
        std::wstring Title;
    } cases[] = {
        {L"Vortelle.exe", L"Vortelle"},
        {L"MY.VIEWER.EXE", L"My"},
        {L"C:\\Program Files\\Vortelle\\VORTELLE.EXE", L"Vortelle"},
        {L"C:/tools/Viewer", L"Viewer"},
        {L"D:vortelle.exe", L"vortelle"},
        {L"\\\\server\\share\\.hidden.exe", L""},
        {L"\u00c9CLAIR.EXE", L"\u00c9clair"},
        {L"\u00e9CLAIR.EXE", L"\u00e9clair"},
        // A character of two units stays whole at the front.
        {L"\U0001D400ABC.exe", L"\U0001D400abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplicationTitle(c.Path), c.Title) << std::string(c.Path.begin(), c.Path.end());
    }
}

TEST(ErrorBox, MessageOfEachKindOfError) {
    // Exception texts are read as UTF-8: the four bytes F0 9D 90 80 become one character. A thrown
    // int carries no text and gets the fixed message.
    const struct {
        std::exception_ptr Error;
        std::wstring Message;
    } cases[] = {
        {std::make_exception_ptr(std::bad_alloc()), L"Out of memory"},
        {std::make_exception_ptr(Exception("Stream read error")), L"Stream read error"},
        {std::make_exception_ptr(
             Exception("Cannot open file \"C:\\\xC3\xA9t\xC3\xA9.log\". Access is denied")),
         L"Cannot open file \"C:\\\u00e9t\u00e9.log\". Access is denied"},
        {std::make_exception_ptr(std::runtime_error("\xF0\x9D\x90\x80")), L"\U0001D400"},
        {std::make_exception_ptr(42), L"Unknown error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorMessage(c.Error), c.Message);
    }
}

} // namespace
} // namespace vortelle
