#pragma once

// A fresh folder under the system's temporary folder, removed with everything
// in it when the test ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <random>
#endif

namespace vortelle::test {

class TTempDir {
public:
    TTempDir() {
#ifdef _WIN32
        // No mkdtemp: a random name, taken when creating it succeeds.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && fPath.empty(); ++attempt) {
            const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                               ("vortelle-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(path)) {
                fPath = path;
            }
        }
        if (fPath.empty()) {
            throw std::runtime_error("cannot make a temporary folder");
        }
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vortelle-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        fPath = pattern;
#endif
    }
    ~TTempDir() {
        std::error_code error;
        std::filesystem::remove_all(fPath, error);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const {
        return fPath;
    }

    // Writes Bytes to the file Name (folders made as needed) and gives its path.
    std::filesystem::path Write(const std::filesystem::path& Name, std::string_view Bytes) const {
        const std::filesystem::path path = fPath / Name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + path.string());
        }
        return path;
    }

private:
    std::filesystem::path fPath;
};

inline std::string ReadAll(const std::filesystem::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace vortelle::test
