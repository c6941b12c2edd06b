// vortelle-cat with a read hook that cuts each file whose name ends in
// ".shrink" to half its size right after its first read: the file shrinks
// while it is read, at a known point, on every run.

#include "cli/Input.h"
#include "cli/LogCat.h"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    std::set<std::string> cut;
    vortelle::testing_seam::SetReadHook([&cut](const std::string& Path, std::uint64_t) {
        const std::string_view suffix = ".shrink";
        if (Path.ends_with(suffix) && cut.insert(Path).second) {
            std::error_code error;
            const auto size = std::filesystem::file_size(Path, error);
            if (!error) {
                std::filesystem::resize_file(Path, size / 2, error);
            }
        }
    });
    return vortelle::RunLogCat(argc, argv);
}
