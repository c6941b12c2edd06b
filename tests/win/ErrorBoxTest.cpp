/*
 * Runs a table of executable paths through the title function and compares each result exactly,
 * case included.
 */
#include "win/ErrorBox.h"

#include <gtest/gtest.h>

namespace vortelle {
namespace {

// The first character keeps its case and the rest are lowered: "MY.VIEWER.EXE" is cut to "MY" and
// gives "My".
TEST(ErrorBox, TitleIsTheExecutableNameUpToItsFirstPeriodCapitalised) {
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
        // Only the failure message narrows the path, unit by unit; the comparison stays wide.
        EXPECT_EQ(ApplicationTitle(c.Path), c.Title) << std::string(c.Path.begin(), c.Path.end());
    }
}

} // namespace
} // namespace vortelle
