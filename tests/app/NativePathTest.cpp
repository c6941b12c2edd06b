// The dialog's file names as the bytes the file system knows them by: made
// absolute and clean, and names with bytes that are not valid UTF-8 (shown by
// Qt as U+FFFD) found by their real bytes.

#include "app/NativePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vortelle {
namespace {

TEST(NativePath, GivesTheBytesOfTheFileTheDialogNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = QFile::encodeName(QDir(dir.path()).canonicalPath()).toStdString();
    // Two names that Qt shows alike, one alone; folders of either kind.
    const std::vector<std::string> names = {"odd \xff name \xc3.log", "twin \xfe.log",
                                            "twin \xfd.log",          "plain.log",
                                            "odd \xff folder",        "odd \xff folder/inner.log"};
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const int handle = name.find('.') == std::string::npos
                               ? ::mkdir(path.c_str(), 0700)
                               : ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(handle, 0) << path;
        if (name.find('.') != std::string::npos) {
            ::close(handle);
        }
    }
    const auto decoded = [&](const std::string& Name) {
        return QFile::decodeName(QByteArray::fromStdString(folder + "/" + Name));
    };
    const struct {
        QString Given;
        std::string Expected;
    } cases[] = {
        {decoded("odd \xff name \xc3.log"), folder + "/odd \xff name \xc3.log"},
        {decoded("odd \xff folder/inner.log"), folder + "/odd \xff folder/inner.log"},
        {decoded("plain.log"), folder + "/plain.log"},
        // Not one file: the name is kept as Qt encodes it, and fails to open.
        {decoded("twin \xfe.log"), folder + "/twin \xef\xbf\xbd.log"},
        {decoded("missing \xff.log"), folder + "/missing \xef\xbf\xbd.log"},
        // Relative and dotted names are made absolute and clean.
        {QDir(QDir::currentPath()).relativeFilePath(decoded("odd \xff folder/../plain.log")),
         folder + "/plain.log"},
        {QString(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Given.toStdString());
        EXPECT_EQ(NativePath(c.Given).string(), c.Expected);
    }
    // The temporary folder cannot remove names Qt cannot encode again.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        ::remove((folder + "/" + *name).c_str());
    }
}

} // namespace
} // namespace vortelle
